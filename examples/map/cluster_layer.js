// Draws the part of the world in view: a marker for each place standing
// alone, a numbered icon for each cluster, and the places of a cluster that
// no zoom can part spread around it. Only what is in view is in the
// document, and a marker's tooltip and popup are built when first shown.
// The clusters come from a source: the index of locs.js (cluster_index.js)
// or a published site's tiles (site_clusters.js), which answer alike:
// inView(west, south, east, north, zoom) gives { items, loading }, the
// items at hand and a promise while more are being read; places are
// { place, latitude, longitude, title }, clusters { cluster, count,
// latitude, longitude }, either with the address of the `picture` its icon
// shows, if any; partingZoom(cluster), placesOf(cluster) and
// boundsOf(cluster) (null: zoom to where it parts) tell how it opens, and
// entryOf(place) gives the place's entry, or a promise of it.
'use strict';
/* global L, entryLatLng, entryLabel */
/* exported drawClusters, redrawFrom, labelPopup, openLabel */

// The share of the view's size drawn beyond each of its edges, so that a
// short pan shows markers at once.
const viewMargin = 0.15;
// The time one frame may spend adding markers.
const sliceMilliseconds = 12;

// Every label's popup, whether its pin's or one opened by itself: labels
// scroll when a group has many places.
const labelPopupOptions = { maxWidth: 360, maxHeight: 320 };
// Where a pin's own popup stands, above the pin, for a label opened without
// its pin.
const labelPopupOffset = [1, -27];

// Pictures that browsers do not draw: HEIC, TIFF and raw camera files.
// Their labels show a placeholder that says so.
const unshownPictureTypes = new Set(['heic', 'heif', 'hif', 'tif', 'tiff', 'dng', 'cr2', 'crw', 'nef', 'nrw', 'arw',
  'sr2', 'srf', 'orf', 'rw2', 'pef', 'raf', 'srw', 'mrw']);

function pictureType(address) {
  const path = address.split(/[?#]/)[0];
  const dot = path.lastIndexOf('.');
  return dot < path.lastIndexOf('/') + 1 ? '' : path.slice(dot + 1).toLowerCase();
}

function picturePlaceholder(why) {
  const placeholder = document.createElement('span');
  placeholder.className = 'nothumb';
  placeholder.textContent = `${why} geofold-places publish makes thumbnails.`;
  return placeholder;
}

// The label as elements, each picture a browser cannot draw in place of a
// broken image: by its type before it loads, or once it failed to load. A
// template's content loads nothing and runs nothing until it is shown.
function labelContent(entry) {
  const template = document.createElement('template');
  template.innerHTML = entryLabel(entry);
  for (const image of template.content.querySelectorAll('img')) {
    const type = pictureType(image.getAttribute('src') || '');
    if (unshownPictureTypes.has(type)) {
      image.replaceWith(picturePlaceholder(`${type.toUpperCase()}: browsers cannot show it.`));
    } else {
      image.addEventListener('error', () => image.replaceWith(picturePlaceholder('Not found, or no picture browsers show.')),
        { once: true });
    }
  }
  const content = document.createElement('div');
  content.append(template.content);
  return content;
}

function titleText(title) {
  // Titles reach locs.js escaped for JavaScript only, so they must be shown as text.
  const span = document.createElement('span');
  span.textContent = title;
  return span;
}

// One for all places, made once Leaflet is there. Drawn by the stylesheet:
// a picture icon costs the browser a few times more to add, and a zoom may
// add hundreds.
let placeIcon = null;

// A thumbnail on a pin or cluster, of a fixed size at every zoom: loaded
// when in view and decoded off the drawing's path, so that a zoom draws
// its markers at once and the pictures follow. `address` is a site's
// thumbnail (site_clusters.js lets only hex names through).
function thumbnailHtml(address) {
  return `<img class="marker-photo" src="${address}" alt="" loading="lazy" decoding="async" draggable="false">`;
}

// A pin with a picture: the group's newest thumbnail in a frame whose
// point stands on the place.
function picturePinIcon(address) {
  return L.divIcon({ className: 'place-pin with-photo', html: thumbnailHtml(address), iconSize: [38, 38],
    iconAnchor: [19, 46], tooltipAnchor: [0, -40], popupAnchor: [0, -44] });
}

function placeMarker(place, latlng) {
  placeIcon = placeIcon || L.divIcon({ className: 'place-pin', iconSize: [26, 38], iconAnchor: [13, 38],
    tooltipAnchor: [0, -32], popupAnchor: [0, -36] });
  const icon = place.picture ? picturePinIcon(place.picture) : placeIcon;
  const marker = L.marker(latlng, { icon, riseOnHover: true });
  marker.placeItem = place;
  return marker;
}

// The tooltip and the popup of a place, bound when first wanted; Leaflet's
// own handlers show them from then on.
function showTitle(marker) {
  if (marker.getTooltip()) return;
  const { title } = marker.placeItem;
  marker.bindTooltip(() => titleText(title), { direction: 'top' }).openTooltip();
}

// What a label shows when its file cannot be read: text, as the label is.
function unreadLabel() {
  const text = document.createElement('p');
  text.className = 'label-unread';
  text.textContent = 'The label of this place could not be read. Reload the page to try again.';
  return text;
}

// Calls show with the entry of the place, or with null, at once when the
// source has it at hand and once read otherwise; one read at a time.
function withEntry(source, place, show) {
  const entry = source.entryOf(place);
  if (!(entry instanceof Promise)) {
    show(entry);
    return;
  }
  if (place.entryPending) return;
  place.entryPending = true;
  entry.then((read) => {
    place.entryPending = false;
    show(read);
  });
}

function showLabel(layer, marker) {
  if (marker.getPopup()) return;
  withEntry(layer.source, marker.placeItem, (entry) => {
    if (marker.getPopup()) return;
    marker.bindPopup(() => (entry ? labelContent(entry) : unreadLabel()), labelPopupOptions);
    // A marker that has left the view since has no popup to open.
    if (layer.map.hasLayer(marker) || (layer.spread && layer.spread.markers.hasLayer(marker))) marker.openPopup();
  });
}

// The label of an entry as a popup of its own, for the map to open.
function labelPopup(entry) {
  return L.popup({ ...labelPopupOptions, offset: labelPopupOffset })
    .setLatLng(entryLatLng(entry))
    .setContent(labelContent(entry));
}

// Opens the label of the place (a search's choice) on the map, standing
// where the place's pin stands, once its entry is at hand.
function openLabel(map, source, place) {
  withEntry(source, place, (entry) => {
    const popup = L.popup({ ...labelPopupOptions, offset: labelPopupOffset }).setLatLng([place.latitude, place.longitude]);
    popup.setContent(entry ? labelContent(entry) : unreadLabel()).openOn(map);
  });
}

// Icons are shared, as many clusters show the same number.
const clusterIcons = new Map();

// The colour class and the text of a cluster's count.
function countShown(count) {
  const size = count < 100 ? 'small' : count < 10000 ? 'medium' : 'large';
  return { size, shortCount: count < 10000 ? String(count) : `${Math.round(count / 1000)}k` };
}

function clusterIcon(count) {
  const { size, shortCount } = countShown(count);
  if (!clusterIcons.has(shortCount)) {
    // Only digits and a letter: the icon's HTML holds nothing from locs.js.
    clusterIcons.set(shortCount, L.divIcon({
      html: `<span>${shortCount}</span>`,
      className: `place-cluster place-cluster-${size}`,
      iconSize: size === 'small' ? [34, 34] : size === 'medium' ? [40, 40] : [48, 48],
    }));
  }
  return clusterIcons.get(shortCount);
}

// A cluster with a picture: its newest thumbnail, the count on a badge of
// its own colour at the corner, so that it reads over any picture.
function pictureClusterIcon(count, address) {
  const { size, shortCount } = countShown(count);
  return L.divIcon({
    html: `${thumbnailHtml(address)}<span class="photo-count place-cluster-${size}">${shortCount}</span>`,
    className: 'place-cluster with-photo',
    iconSize: [48, 48],
  });
}

const countFormat = new Intl.NumberFormat('en');

function clusterMarker(item, latlng) {
  const icon = item.picture ? pictureClusterIcon(item.count, item.picture) : clusterIcon(item.count);
  // Under a date range a cluster may hold a single group.
  const marker = L.marker(latlng, { icon, title: `${countFormat.format(item.count)} ${item.count === 1 ? 'place' : 'places'}` });
  marker.clusterItem = item;
  return marker;
}

// Offsets in pixels for spreading that many pins around a point: a ring for
// a few, a spiral for many, with pins never closer than a pin's height, and
// none over the cluster, whose place the pointer still holds.
function spreadOffsets(count) {
  const spacing = 40;
  const innerRadius = 50;
  const offsets = [];
  if (count <= 8) {
    const radius = Math.max(innerRadius, spacing * count / (2 * Math.PI));
    for (let k = 0; k < count; k += 1) {
      const angle = Math.PI * 2 * k / count - Math.PI / 2;
      offsets.push([radius * Math.cos(angle), radius * Math.sin(angle)]);
    }
    return offsets;
  }
  let angle = 0;
  let radius = innerRadius;
  for (let k = 0; k < count; k += 1) {
    offsets.push([radius * Math.cos(angle), radius * Math.sin(angle)]);
    // One spacing along the spiral, whose turns lie one spacing apart.
    angle += spacing / radius;
    radius += spacing * spacing / (2 * Math.PI * radius);
  }
  return offsets;
}

// The longitude of the world's copy nearest to the view's centre, so that
// places across the antimeridian from the centre show beside it.
function nearestCopy(longitude, centreLongitude) {
  return longitude + 360 * Math.round((centreLongitude - longitude) / 360);
}

// What the drawing of one map keeps from view to view, shared by the steps
// below: the markers shown, by the key of what they show (so that a place
// or cluster that stays in view keeps its marker, and so its open tooltip
// or popup), the cluster spread apart, and the frame of a drawing not yet
// done.
function newClusterLayer(map, source) {
  return {
    map,
    source,
    // A feature group, so that the events of every marker reach one handler.
    markers: L.featureGroup().addTo(map),
    shown: new Map(),
    spread: null,
    pendingFrame: null,
    // Counts the drawings, so that a read that ends after the view has
    // moved on does not draw the old view.
    drawings: 0,
    // Called when a drawing ends, whichever it is: a move during the
    // first drawing replaces that drawing.
    whenDrawn: [],
  };
}

function closeSpread(layer) {
  if (!layer.spread) return;
  layer.map.removeLayer(layer.spread.markers);
  layer.spread.cluster.setOpacity(1);
  layer.spread = null;
}

function spreadApart(layer, marker) {
  closeSpread(layer);
  const { map } = layer;
  const centre = map.latLngToLayerPoint(marker.getLatLng());
  const members = layer.source.placesOf(marker.clusterItem);
  const markers = L.featureGroup().addTo(map);
  listenToMarkers(layer, markers);
  spreadOffsets(members.length).forEach(([dx, dy], k) => {
    const latlng = map.layerPointToLatLng(centre.add([dx, dy]));
    L.polyline([marker.getLatLng(), latlng], { className: 'spread-leg', interactive: false }).addTo(markers);
    placeMarker(members[k], latlng).addTo(markers);
  });
  marker.setOpacity(0.4);
  layer.spread = { cluster: marker, markers };
}

function zoomIntoCluster(layer, marker) {
  const { map, source } = layer;
  const item = marker.clusterItem;
  const partingZoom = source.partingZoom(item);
  if (partingZoom > map.getMaxZoom()) {
    spreadApart(layer, marker);
    return;
  }
  const box = source.boundsOf(item);
  if (!box) {
    map.setView(marker.getLatLng(), partingZoom);
    return;
  }
  const bounds = L.latLngBounds(box);
  // At least the zoom that parts it, or a second click would change nothing.
  const zoom = Math.max(partingZoom, map.getBoundsZoom(bounds, false, L.point(120, 140)));
  // The box's centre on the copy of the world the cluster was shown on.
  const centre = bounds.getCenter();
  map.setView([centre.lat, nearestCopy(centre.lng, marker.getLatLng().lng)], Math.min(zoom, map.getMaxZoom()));
}

// What a screen reader says of a marker: its title, or the cluster's
// size; a button, as Enter opens it (Leaflet 1.7 does not say so).
function nameMarker(layer, marker) {
  const element = marker.getElement && marker.getElement();
  // A spread's legs are layers of the group too.
  if (!element || !(marker.clusterItem || marker.placeItem)) return;
  element.setAttribute('aria-label', marker.clusterItem ? marker.options.title : marker.placeItem.title);
  element.setAttribute('role', 'button');
}

// A pointer resting on a pin shows its title; a click or Enter opens its
// label, or zooms into a cluster.
function onMarkerEvent(layer, event) {
  const marker = event.layer;
  if (event.type === 'keypress' && event.originalEvent.key !== 'Enter') return;
  if (marker.clusterItem) {
    if (event.type !== 'mouseover') zoomIntoCluster(layer, marker);
  } else if (event.type === 'mouseover') {
    showTitle(marker);
  } else {
    showLabel(layer, marker);
  }
}

function listenToMarkers(layer, markers) {
  markers.on('mouseover click keypress', (event) => onMarkerEvent(layer, event))
    .on('layeradd', (event) => nameMarker(layer, event.layer));
}

// What is to be in view, each with the key of what it shows, nearest to
// the centre first; and the promise of the source while it reads more.
function wantedInView(layer) {
  const { map } = layer;
  const box = map.getBounds().pad(viewMargin);
  const centre = map.getCenter();
  const wholeWorld = box.getEast() - box.getWest() >= 360;
  const { items, loading } = layer.source.inView(wholeWorld ? -180 : box.getWest(), box.getSouth(),
    wholeWorld ? 180 : box.getEast(), box.getNorth(), map.getZoom());
  const wanted = items.map((item) => {
    const longitude = nearestCopy(item.longitude, centre.lng);
    // A cluster's count is in its key: under another date range the same
    // cluster may hold fewer places.
    const key = `${item.place !== undefined ? `p${item.place}` : `c${item.cluster}:${item.count}`}@${longitude}`;
    const distance = (item.latitude - centre.lat) ** 2 + (longitude - centre.lng) ** 2;
    return { item, latitude: item.latitude, longitude, key, distance };
  });
  return { wanted: wanted.sort((a, b) => a.distance - b.distance), loading };
}

function markerFor({ item, latitude, longitude }) {
  if (item.place !== undefined) return placeMarker(item, [latitude, longitude]);
  return clusterMarker(item, [latitude, longitude]);
}

// Adds the markers of what is wanted and not shown yet, in slices of a
// few milliseconds, one a frame, so that the map stays fluid while a zoom
// brings hundreds of markers; then calls whenAdded.
function addInSlices(layer, wanted, whenAdded) {
  let next = 0;
  const slice = () => {
    const sliceEnd = performance.now() + sliceMilliseconds;
    for (; next < wanted.length && performance.now() < sliceEnd; next += 1) {
      const { key } = wanted[next];
      if (!layer.shown.has(key)) layer.shown.set(key, markerFor(wanted[next]).addTo(layer.markers));
    }
    if (next < wanted.length) {
      layer.pendingFrame = requestAnimationFrame(slice);
      return;
    }
    layer.pendingFrame = null;
    whenAdded();
  };
  slice();
}

// Takes away the markers whose key is no longer wanted, and a spread whose
// cluster goes with them.
function removeLeftView(layer, wantedKeys) {
  for (const [key, marker] of layer.shown) {
    if (wantedKeys.has(key)) continue;
    if (layer.spread && layer.spread.cluster === marker) closeSpread(layer);
    layer.markers.removeLayer(marker);
    layer.shown.delete(key);
  }
}

// Adds what has come into view and then takes away what has left it; the
// page's root tells a watcher whether a drawing is under way and, once
// done, at which zoom. While the source reads what the view needs, the
// markers of the view before stay, so that the map never shows two zoom
// levels' clusters at once.
function redraw(layer) {
  if (layer.pendingFrame) cancelAnimationFrame(layer.pendingFrame);
  layer.drawings += 1;
  const drawing = layer.drawings;
  const { wanted, loading } = wantedInView(layer);
  document.documentElement.dataset.mapDrawing = 'yes';
  if (loading) {
    loading.then(() => {
      if (drawing === layer.drawings) redraw(layer);
    });
    return;
  }
  const wantedKeys = new Set(wanted.map((want) => want.key));
  addInSlices(layer, wanted, () => {
    removeLeftView(layer, wantedKeys);
    document.documentElement.dataset.mapDrawnZoom = String(layer.map.getZoom());
    delete document.documentElement.dataset.mapDrawing;
    for (const done of layer.whenDrawn.splice(0)) done();
  });
}

// Draws the source's clusters on the map, and keeps them drawn as the view
// changes. Resolves to the layer, for redrawFrom, once the first view is
// drawn.
async function drawClusters(map, source) {
  const layer = newClusterLayer(map, source);
  // A thumbnail that cannot be read (a publish since removed it) leaves
  // its frame's own colour, with the count, in place of a broken image.
  map.getPane('markerPane').addEventListener('error', (event) => {
    if (event.target.classList && event.target.classList.contains('marker-photo')) event.target.remove();
  }, true);
  listenToMarkers(layer, layer.markers);
  map.on('moveend', () => redraw(layer));
  map.on('zoomstart click', () => closeSpread(layer));
  const firstDrawn = new Promise((resolve) => layer.whenDrawn.push(resolve));
  redraw(layer);
  await firstDrawn;
  return layer;
}

// Draws the layer from another source from now on (the places of another
// date range); the markers stay until the view is drawn anew. Resolves
// once it is.
function redrawFrom(layer, source) {
  closeSpread(layer);
  layer.source = source;
  const drawn = new Promise((resolve) => layer.whenDrawn.push(resolve));
  redraw(layer);
  return drawn;
}
