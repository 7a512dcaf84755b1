// The clusters of the places of locs.js by zoom level, on supercluster: the
// one file of the page that calls it. What it relies on (supercluster 8
// and 9): the options radius, extent, minZoom and maxZoom; load() of
// GeoJSON points whose properties come back as given; getClusters(),
// getLeaves() and getClusterExpansionZoom().
'use strict';
/* global entryTitle, entryLatitude, entryLongitude, Supercluster */
/* exported buildClusterIndex */

// In pixels of Leaflet's 256-pixel tiles: a cluster takes in what lies
// within about two icon widths of it.
const clusterRadius = 60;
// Clusters this large zoom to the place where they part rather than to the
// box of all their places, which would take long to gather.
const largestClusterMeasured = 20000;

// Indexes the drawn entries (indices into entries). The result answers
// in screen-sized pieces, whatever the number of places, in the shape
// that cluster_layer.js draws: places as { place (the entry index),
// latitude, longitude, title }, clusters as { cluster, count, latitude,
// longitude }.
function buildClusterIndex(entries, drawn, maxZoom) {
  const points = new Array(drawn.length);
  for (let k = 0; k < drawn.length; k += 1) {
    const entry = entries[drawn[k]];
    points[k] = { type: 'Feature', properties: drawn[k], geometry: { type: 'Point', coordinates: [entryLongitude(entry), entryLatitude(entry)] } };
  }
  // Clusters up to the map's closest zoom, so that places no zoom can part
  // stay one cluster there, to be spread apart.
  const index = new Supercluster({ radius: clusterRadius, extent: 256, minZoom: 0, maxZoom });
  index.load(points);

  const placeItem = (entryIndex) => {
    const entry = entries[entryIndex];
    return { place: entryIndex, latitude: entryLatitude(entry), longitude: entryLongitude(entry), title: entryTitle(entry) };
  };
  const inBox = (west, south, east, north, zoom) => index.getClusters([west, south, east, north], zoom).map((feature) => {
    const { properties } = feature;
    if (properties && properties.cluster) {
      const [longitude, latitude] = feature.geometry.coordinates;
      return { cluster: properties.cluster_id, count: properties.point_count, latitude, longitude };
    }
    return placeItem(properties);
  });

  return {
    // What lies in the box at the zoom; all of it is at hand at once.
    inView(west, south, east, north, zoom) {
      return { items: inBox(west, south, east, north, zoom), loading: null };
    },
    // The first zoom at which the cluster parts; above maxZoom when none does.
    partingZoom(item) {
      return index.getClusterExpansionZoom(item.cluster);
    },
    placesOf(item) {
      return index.getLeaves(item.cluster, Infinity).map((feature) => placeItem(feature.properties));
    },
    // [[south, west], [north, east]] of the cluster's places, or null when
    // it is too large to gather.
    boundsOf(item) {
      if (item.count > largestClusterMeasured) return null;
      const places = this.placesOf(item);
      return [[Math.min(...places.map((place) => place.latitude)), Math.min(...places.map((place) => place.longitude))],
        [Math.max(...places.map((place) => place.latitude)), Math.max(...places.map((place) => place.longitude))]];
    },
    entryOf(place) {
      return entries[place.place];
    },
    // The first zoom from fromZoom on at which the entry stands alone, or
    // maxZoom when it never does.
    aloneZoom(entryIndex, fromZoom) {
      const latitude = entryLatitude(entries[entryIndex]);
      const longitude = entryLongitude(entries[entryIndex]);
      const tiny = 1e-9;
      for (let zoom = fromZoom; zoom < maxZoom; zoom += 1) {
        const items = inBox(longitude - tiny, latitude - tiny, longitude + tiny, latitude + tiny, zoom);
        if (items.some((item) => item.place === entryIndex)) return zoom;
      }
      return maxZoom;
    },
  };
}
