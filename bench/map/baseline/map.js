// Draws the places of locs.js, the marker script that geofold writes into
// this folder, on a Leaflet map. Each entry of `mymarkers` is
// [title, latitude, longitude, 2, label HTML].
'use strict';

// The map tiles: set another tile server's address here. Without a network
// the tiles stay blank and the markers and their popups still work.
const tileUrl = 'https://tile.openstreetmap.org/{z}/{x}/{y}.png';
const tileAttribution = '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors';

// Whether locs.js failed to load, seen while it loads (this script runs
// before it), so that a damaged file is not reported as a missing one.
let markerScriptMissing = false;

// Capturing, because load errors of script elements do not bubble.
window.addEventListener('error', (event) => {
  if (event.target instanceof HTMLScriptElement && /(^|\/)locs\.js$/.test(event.target.src)) {
    markerScriptMissing = true;
  }
}, true);

function showMessage(state, text) {
  const box = document.getElementById('message');
  // Text, never HTML: the message may quote the browser's error text.
  box.textContent = text;
  box.hidden = false;
  document.documentElement.dataset.mapState = state;
}

function usableEntry(entry) {
  return Array.isArray(entry) && entry.length >= 5
    && Number.isFinite(entry[1]) && Number.isFinite(entry[2]);
}

function tooltipContent(title) {
  // Titles reach locs.js escaped for JavaScript only, so they must be shown as text.
  const span = document.createElement('span');
  span.textContent = String(title);
  return span;
}

function drawMarkers(entries) {
  const map = L.map('map');
  L.tileLayer(tileUrl, { maxZoom: 19, attribution: tileAttribution }).addTo(map);

  const points = [];
  for (const [title, latitude, longitude, , label] of entries) {
    const point = [latitude, longitude];
    L.marker(point, { alt: String(title) })
      .bindTooltip(tooltipContent(title), { direction: 'top', offset: [-15, -28] })
      // The labels are HTML that geofold built with every place text escaped.
      .bindPopup(String(label), { maxWidth: 360, maxHeight: 320 })
      .addTo(map);
    points.push(point);
  }
  // A single place would otherwise be shown at the closest zoom. The pins
  // stand above their points, so the top needs more room.
  map.fitBounds(points, { paddingTopLeft: [40, 70], paddingBottomRight: [40, 30], maxZoom: 13 });
  document.documentElement.dataset.mapState = 'ready';
}

function showMap() {
  if (typeof L === 'undefined') {
    showMessage('no-leaflet', 'Leaflet is not installed next to this page.\n'
      + 'Run "npm install" in this folder, then reload the page.');
    return;
  }
  if (markerScriptMissing) {
    showMessage('missing', 'There is no locs.js next to this page.\n'
      + 'Run "geofold <photo folder>" in this folder to write it, then reload the page.');
    return;
  }
  if (!Array.isArray(globalThis.mymarkers)) {
    // The browser does not tell a file page why another file's script failed.
    showMessage('broken', 'locs.js could not be read: it defines no list of markers.\n'
      + 'Run geofold again in this folder to write a new one.');
    return;
  }
  const entries = globalThis.mymarkers.filter(usableEntry);
  if (entries.length === 0) {
    showMessage('empty', 'locs.js holds no places, so there is nothing to show.\n'
      + 'Put location.info files into your photo folders and run geofold again.');
    return;
  }
  drawMarkers(entries);
}

document.addEventListener('DOMContentLoaded', showMap);
