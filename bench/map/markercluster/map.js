// The map page as it would be on leaflet.markercluster, for the map bench's
// choice of a clustering library: the same map, one L.marker a group added
// to one cluster group in one call (its fastest way), tooltips and popups
// bound when first wanted.
'use strict';

const map = L.map('map', { maxZoom: 19 });
const entries = globalThis.mymarkers.filter((entry) => Number.isFinite(entry[1]) && Number.isFinite(entry[2]));
const group = L.markerClusterGroup({ maxClusterRadius: 60 }).addTo(map);
group.on('mouseover', (event) => {
  if (!event.layer.getTooltip()) event.layer.bindTooltip(String(event.layer.entry[0])).openTooltip();
});
group.on('click', (event) => {
  if (!event.layer.getPopup()) event.layer.bindPopup(String(event.layer.entry[4]), { maxHeight: 320 }).openPopup();
});
const bounds = L.latLngBounds(entries.map((entry) => [entry[1], entry[2]]));
map.fitBounds(bounds);
group.addLayers(entries.map((entry) => {
  const marker = L.marker([entry[1], entry[2]]);
  marker.entry = entry;
  return marker;
}));
document.documentElement.dataset.mapState = 'ready';
