// The clusters of places by zoom level, on supercluster: the one file of
// the page that calls it. What it relies on (supercluster 8 and 9): the
// options radius, extent, minZoom and maxZoom; load() of GeoJSON points
// whose properties come back as given; getClusters(), getLeaves() and
// getClusterExpansionZoom().
'use strict';
/* global entryLatitude, entryLongitude, Supercluster */
/* exported buildClusterIndex */

// In pixels of Leaflet's 256-pixel tiles: a cluster takes in what lies
// within about two icon widths of it.
const clusterRadius = 60;

// Indexes the drawn entries (indices into entries). The result answers
// in screen-sized pieces, whatever the number of places.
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

  return {
    // What lies in the box at the zoom: clusters as { clusterId, count,
    // latitude, longitude }, single places as { place } (an entry index).
    inBox(west, south, east, north, zoom) {
      return index.getClusters([west, south, east, north], zoom).map((feature) => {
        const { properties } = feature;
        if (properties && properties.cluster) {
          const [longitude, latitude] = feature.geometry.coordinates;
          return { clusterId: properties.cluster_id, count: properties.point_count, latitude, longitude };
        }
        return { place: properties };
      });
    },
    // The first zoom at which the cluster parts; above maxZoom when none does.
    partingZoom(clusterId) {
      return index.getClusterExpansionZoom(clusterId);
    },
    // The entry indices of the cluster's places, at most limit of them.
    placesOf(clusterId, limit = Infinity) {
      return index.getLeaves(clusterId, limit).map((feature) => feature.properties);
    },
  };
}
