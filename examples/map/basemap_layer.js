// The page's own light basemap beneath the markers: the land and the
// borders between countries from basemap.js, which make_basemap.cjs writes
// from Natural Earth's data, so that the map means something offline, from
// disk, and wherever no tile server should learn which places are looked
// at. Online tiles, where allowed, lie above it and cover it once they load.
'use strict';
/* global L, loadScript */
/* exported addBasemap */

const basemapPane = 'basemap';
// Above the map's own background (the sea), below the tiles' pane (200).
const basemapPaneLevel = 150;

// Resolves to whether the basemap was drawn: not when the folder has no
// basemap.js (its npm packages were not installed).
async function addBasemap(map, folder) {
  if (globalThis.geofoldBasemapData === undefined && !(await loadScript(`${folder}basemap.js`))) return false;
  const data = globalThis.geofoldBasemapData;
  if (!data || !data.land || !data.borders) return false;
  map.createPane(basemapPane).style.zIndex = String(basemapPaneLevel);
  // One renderer for both layers, in the basemap's pane; nothing in it
  // takes clicks, which belong to the markers. The shapes are clipped to
  // the view: unclipped, the continents' paths at a close zoom are tens of
  // thousands of pixels wide, and the browser repaints them on every zoom
  // and pan (a frame came ~0.5 s late at zoom 8 beside many markers).
  const renderer = L.svg({ pane: basemapPane });
  const drawn = { pane: basemapPane, renderer, interactive: false };
  L.geoJSON(data.land, { ...drawn, style: { className: 'basemap-land', weight: 1 } }).addTo(map);
  L.geoJSON(data.borders, { ...drawn, style: { className: 'basemap-border', weight: 0.8, fill: false } }).addTo(map);
  return true;
}
