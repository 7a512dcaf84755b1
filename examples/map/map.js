// Shows the places of locs.js, the marker script that geofold writes into
// this folder, on a Leaflet map: clustered by zoom level, with a search
// box, and with a note of the places whose coordinates are not on the map.
'use strict';
/* global L, entryTitle, entryLatLng, partitionEntries, buildClusterIndex, drawClusters, labelPopup,
   searchControl, loadPageLibraries, loadMarkerScript */

// The map tiles: set another tile server's address here. Without a network
// the tiles stay blank and the markers and their popups still work.
const tileUrl = 'https://tile.openstreetmap.org/{z}/{x}/{y}.png';
const tileAttribution = '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors';
const closestZoom = 19;
// Indexing fewer places than this takes no time one could see.
const placesWorthAProgressMessage = 2000;
// Titles of left-out places named in the note; the command finds them all.
const leftOutTitlesNamed = 3;

function showMessage(state, text) {
  hideProgress();
  const box = document.getElementById('message');
  // Text, never HTML: the message may quote the browser's error text.
  box.textContent = text;
  box.hidden = false;
  document.documentElement.dataset.mapState = state;
}

function showProgress(step, text) {
  const box = document.getElementById('progress');
  box.textContent = text;
  box.dataset.step = step;
  box.hidden = false;
}

function hideProgress() {
  document.getElementById('progress').hidden = true;
}

// Resolves once the browser has drawn what the page shows now, so that a
// message is seen before a long piece of work holds the page.
function afterNextPaint() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

function plural(count, one, many) {
  return `${count.toLocaleString('en')} ${count === 1 ? one : many}`;
}

// The note on places left out; it covers a corner, not the map, and closes.
function showLeftOutNote(leftOut) {
  const note = document.getElementById('note');
  const titles = leftOut.map(entryTitle).filter((title) => title !== '');
  const named = titles.slice(0, leftOutTitlesNamed).map((title) => `"${title}"`).join(', ');
  const more = titles.length > leftOutTitlesNamed ? ' and others' : '';
  note.querySelector('.note-text').textContent = `${plural(leftOut.length, 'place is', 'places are')} left out, `
    + `as their coordinates are not on the map or are 0,0, what coordinates that are no numbers give`
    + `${named ? `: ${named}${more}` : ''}.\n`
    + 'To find their lines, run: geofold-places check <photo folder>';
  note.querySelector('button').addEventListener('click', () => { note.hidden = true; });
  note.hidden = false;
  document.documentElement.dataset.mapLeftOut = String(leftOut.length);
}

function fitAllControl(fitAll) {
  const Control = L.Control.extend({
    options: { position: 'topleft' },
    onAdd() {
      const bar = L.DomUtil.create('div', 'leaflet-bar fit-all');
      const button = L.DomUtil.create('button', '', bar);
      button.type = 'button';
      button.title = 'Show all places';
      button.setAttribute('aria-label', 'Show all places');
      button.textContent = '\u2922';
      L.DomEvent.disableClickPropagation(bar);
      L.DomEvent.on(button, 'click', fitAll);
      return bar;
    },
  });
  return new Control();
}

// Moves the map to the entry at a zoom where it stands alone, then opens
// its label there.
function flyToEntry(map, entries, drawing, entryIndex) {
  const entry = entries[entryIndex];
  const zoom = drawing.placeAlone(entryIndex);
  const popup = labelPopup(entry);
  map.once('moveend', () => popup.openOn(map));
  map.flyTo(entryLatLng(entry), zoom, { duration: 1 });
}

async function showPlaces(entries) {
  const { drawn, leftOut, bounds } = partitionEntries(entries);
  const map = L.map('map', { maxZoom: closestZoom });
  L.tileLayer(tileUrl, { maxZoom: closestZoom, attribution: tileAttribution }).addTo(map);
  // A single place would otherwise be shown at the closest zoom; the pins
  // stand above their points, so the top needs more room.
  const fitAll = () => {
    if (bounds) map.fitBounds(bounds, { paddingTopLeft: [40, 70], paddingBottomRight: [40, 30], maxZoom: 13 });
    else map.setView([20, 0], 2);
  };
  fitAll();

  if (drawn.length >= placesWorthAProgressMessage) {
    showProgress('indexing', `Sorting ${plural(drawn.length, 'place', 'places')} into clusters\u2026`);
    await afterNextPaint();
  }
  // An index of no places has nothing to tell.
  const clusters = drawn.length > 0 ? buildClusterIndex(entries, drawn, closestZoom) : null;
  const drawing = clusters ? drawClusters(map, entries, clusters) : null;
  if (drawing) await drawing.firstDrawn;
  fitAllControl(fitAll).addTo(map);
  searchControl(entries, drawn, (entryIndex) => flyToEntry(map, entries, drawing, entryIndex)).addTo(map);
  if (leftOut.length > 0) showLeftOutNote(leftOut);
  hideProgress();
  document.documentElement.dataset.mapGroups = String(drawn.length);
  document.documentElement.dataset.mapState = 'ready';
}

async function start() {
  showProgress('loading', 'Loading the places\u2026');
  const [libraries, markerScriptRead] = await Promise.all([loadPageLibraries(), loadMarkerScript()]);
  if (!libraries.leaflet) {
    showMessage('no-leaflet', 'Leaflet is not installed next to this page, nor as Debian\'s libjs-leaflet.\n'
      + 'Run "npm install" in this folder, then reload the page.');
    return;
  }
  if (!libraries.supercluster) {
    showMessage('no-supercluster', 'supercluster, which sorts the places into clusters, is not installed next to this page.\n'
      + 'Run "npm install" in this folder, then reload the page.');
    return;
  }
  if (!markerScriptRead) {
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
  if (globalThis.mymarkers.length === 0) {
    showMessage('empty', 'locs.js holds no places, so there is nothing to show.\n'
      + 'Put location.info files into your photo folders and run geofold again.');
    return;
  }
  await showPlaces(globalThis.mymarkers);
}

start();
