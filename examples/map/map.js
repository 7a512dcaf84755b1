// Shows the places of locs.js, the marker script that geofold writes into
// this folder, on a Leaflet map: clustered by zoom level, with a search
// box, and with a note of the places whose coordinates are not on the map.
// A site that geofold-places publish wrote is shown the same way, from its
// cluster tiles; its start (site.html) has read site.js before this runs.
'use strict';
/* global L, entryTitle, entryLatLng, partitionEntries, boundsOfEntries, entryDayReader, buildClusterIndex,
   drawClusters, redrawFrom, labelPopup, openLabel, searchControl, titleFinder, siteClusters, siteFinder,
   loadPageLibraries, loadMarkerScript, loadSiteLibraries, addBasemap, hasDayInRange, yearOfDay, textOfDay,
   rangeFromAddress, keepRangeInAddress, dateRangeControl */

// The online map tiles: set another tile server's address here. They lie
// over the page's own basemap and cover it where they load; without a
// network, or on a site published with --no-online-tiles, the basemap shows.
const tileUrl = 'https://tile.openstreetmap.org/{z}/{x}/{y}.png';
const tileAttribution = '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors';
const closestZoom = 19;
// Indexing fewer places than this takes no time one could see.
const placesWorthAProgressMessage = 2000;
// Titles of left-out places named in the note; the command finds them all.
const leftOutTitlesNamed = 3;
// Longer than the animation of a fit of the view.
const fitMoveMilliseconds = 1000;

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

// The note on places left out, of which some titles are known; it covers
// a corner, not the map, and closes.
function showLeftOutNote(count, knownTitles) {
  const note = document.getElementById('note');
  const titles = knownTitles.map(String).filter((title) => title !== '');
  const named = titles.slice(0, leftOutTitlesNamed).map((title) => `"${title}"`).join(', ');
  const more = count > Math.min(titles.length, leftOutTitlesNamed) && named ? ' and others' : '';
  note.querySelector('.note-text').textContent = `${plural(count, 'place is', 'places are')} left out, `
    + `as their coordinates are not on the map or are 0,0, what coordinates that are no numbers give`
    + `${named ? `: ${named}${more}` : ''}.\n`
    + 'To find their lines, run: geofold-places check <photo folder>';
  note.querySelector('button').addEventListener('click', () => { note.hidden = true; });
  note.hidden = false;
  document.documentElement.dataset.mapLeftOut = String(count);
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
function flyToEntry(map, clusters, entry, entryIndex) {
  const zoom = clusters.aloneZoom(entryIndex, map.getZoom());
  const popup = labelPopup(entry);
  map.once('moveend', () => popup.openOn(map));
  map.flyTo(entryLatLng(entry), zoom, { duration: 1 });
}

// The same for a place of a site's search, { place, latitude, longitude,
// aloneZoom }, whose label is read when the flight ends.
function flyToSitePlace(map, clusters, target) {
  map.once('moveend', () => openLabel(map, clusters, target));
  map.flyTo([target.latitude, target.longitude], Math.min(target.aloneZoom, map.getMaxZoom()), { duration: 1 });
}

// Shows the box [[south, west], [north, east]] on the map, or the world
// when it is null.
function fitMapTo(map, bounds) {
  // A single place would otherwise be shown at the closest zoom; the pins
  // stand above their points, so the top needs more room.
  if (bounds) map.fitBounds(bounds, { paddingTopLeft: [40, 70], paddingBottomRight: [40, 30], maxZoom: 13 });
  else map.setView([20, 0], 2);
}

// The map showing the box, with the tile server's tiles when
// `onlineTiles`; the basemap comes after the first view.
function newMap(bounds, maxZoom, onlineTiles) {
  const map = L.map('map', { maxZoom });
  if (onlineTiles) L.tileLayer(tileUrl, { maxZoom, attribution: tileAttribution }).addTo(map);
  fitMapTo(map, bounds);
  return map;
}

// The date range's word to the page's root, for a watcher: the range
// drawn and the groups it shows.
function tellRangeDrawn(range, shownGroups) {
  document.documentElement.dataset.mapRange = range ? `${textOfDay(range.from)}/${textOfDay(range.to)}` : '';
  // A site does not add up a range's groups.
  document.documentElement.dataset.mapShownGroups = shownGroups === null ? '' : String(shownGroups);
}

// What the first view holds beside the markers: the button that shows all
// places (fitAll shows those of the range), the note, and the word that
// the map is ready; then what follows it (see addLaterParts).
function finishMap({ map, fitAll, groups, leftOutCount, leftOutTitles, range, shownGroups, pageFolder, later }) {
  // A site reads the range's box first; a watcher is told while it does.
  const root = document.documentElement.dataset;
  fitAllControl(async () => {
    root.mapFitting = 'yes';
    // Leaflet starts a zoom's animation at the next frame: the word stays
    // until the move has ended, when the drawing of the new view has begun.
    let ended;
    const moved = new Promise((resolve) => { ended = resolve; });
    map.once('moveend', ended);
    try {
      await fitAll();
      // A view already fitted does not move.
      setTimeout(ended, fitMoveMilliseconds);
      await moved;
    } finally {
      delete root.mapFitting;
    }
  }).addTo(map);
  if (leftOutCount > 0) showLeftOutNote(leftOutCount, leftOutTitles);
  hideProgress();
  tellRangeDrawn(range, shownGroups);
  root.mapGroups = String(groups);
  root.mapState = 'ready';
  return addLaterParts(map, range, pageFolder, later);
}

// What the first view does without, added once it is drawn, and so loaded
// only then on a site: the search box, the date range's control and the
// page's basemap (from `pageFolder`); then the word that the page is whole.
// later() gives { find, choose, yearCounts, chooseRange }: find and choose
// for the search box, yearCounts (or null for no control) and
// chooseRange(range or null), which draws another range's groups and
// resolves to how many they are, for the date range.
async function addLaterParts(map, range, pageFolder, later) {
  const root = document.documentElement.dataset;
  // Read while the controls' scripts are.
  const basemapDrawn = addBasemap(map, pageFolder);
  // A site loads their scripts now; the page on locs.js has them all.
  if (globalThis.geofoldLaterScripts && !(await globalThis.geofoldLaterScripts())) return;
  const { find, choose, yearCounts, chooseRange } = later();
  searchControl(find, choose).addTo(map);
  if (yearCounts) addRangeControl(map, yearCounts, range, chooseRange);
  const basemap = await basemapDrawn;
  root.mapBasemap = basemap ? 'drawn' : 'none';
  if (basemap) map.attributionControl.addAttribution('Natural Earth');
  root.mapComplete = 'yes';
}

function addRangeControl(map, yearCounts, range, chooseRange) {
  // Ranges drawn one after another, the last chosen last.
  let drawing = Promise.resolve();
  let chosen = 0;
  dateRangeControl(yearCounts, range, (newRange) => {
    keepRangeInAddress(newRange);
    chosen += 1;
    const mine = chosen;
    delete document.documentElement.dataset.mapRange;
    drawing = drawing.then(() => (mine === chosen ? chooseRange(newRange) : undefined)).then((shown) => {
      if (mine === chosen) tellRangeDrawn(newRange, shown);
    });
  }).addTo(map);
}

// [year, number of the groups with a place dated in it], by year, of the
// groups' sorted days.
function yearCountsOf(groupDays) {
  const counts = new Map();
  for (const days of groupDays) {
    let last = null;
    for (const day of days) {
      const year = yearOfDay(day);
      if (year === last) continue;
      last = year;
      counts.set(year, (counts.get(year) || 0) + 1);
    }
  }
  return [...counts].sort((a, b) => a[0] - b[0]);
}

// A source that draws nothing: a range that holds no place.
const emptySource = { inView: () => ({ items: [], loading: null }), aloneZoom: () => closestZoom };

async function showPlaces(entries) {
  const { drawn, leftOut } = partitionEntries(entries);
  const daysOf = entryDayReader(entries, drawn);
  const groupDays = drawn.map((index) => daysOf(entries[index]));
  const shownOf = (range) => (range ? drawn.filter((index, k) => hasDayInRange(groupDays[k], range)) : drawn);
  const range = rangeFromAddress();
  let shown = shownOf(range);
  const map = newMap(boundsOfEntries(entries, shown), closestZoom, true);
  // Sorts the places into clusters, and says so where that takes a moment.
  const indexOf = async (indices) => {
    if (indices.length >= placesWorthAProgressMessage) {
      showProgress('indexing', `Sorting ${plural(indices.length, 'place', 'places')} into clusters\u2026`);
      await afterNextPaint();
    }
    // An index of no places has nothing to tell.
    return indices.length > 0 ? buildClusterIndex(entries, indices, closestZoom) : emptySource;
  };
  // The index of every place, kept: clearing the range comes back to it.
  let everyPlace = range ? null : await indexOf(drawn);
  let clusters = everyPlace || await indexOf(shown);
  const layer = await drawClusters(map, clusters);
  await finishMap({
    map,
    fitAll: () => fitMapTo(map, boundsOfEntries(entries, shown)),
    groups: drawn.length,
    leftOutCount: leftOut.length,
    leftOutTitles: leftOut.map(entryTitle),
    range,
    shownGroups: shown.length,
    pageFolder: '',
    later: () => {
      let find = titleFinder(entries, shown);
      return {
        find: (text) => find(text),
        choose: (entryIndex) => flyToEntry(map, clusters, entries[entryIndex], entryIndex),
        yearCounts: yearCountsOf(groupDays),
        chooseRange: async (newRange) => {
          shown = shownOf(newRange);
          if (!newRange) everyPlace = everyPlace || await indexOf(drawn);
          clusters = newRange ? await indexOf(shown) : everyPlace;
          find = titleFinder(entries, shown);
          await redrawFrom(layer, clusters);
          hideProgress();
          return shown.length;
        },
      };
    },
  });
}

// A published site: the same map, its clusters read from the site's tiles.
async function showSite(site) {
  // The files of the publish this page began with are gone: reading on
  // would mix two publishes.
  const everyPlace = siteClusters(site, () => showMessage('published-again', 'This map has been published again '
    + 'since the page was opened.\nReload the page to see the new one.'));
  // A site published before it had dates has no range.
  const dated = Array.isArray(site.years) && site.groups > 0;
  const range = dated ? rangeFromAddress() : null;
  let clusters = everyPlace.forRange(range);
  const map = newMap(await clusters.boundsOfRange(), site.closestZoom, site.onlineTiles !== false);
  const layer = site.groups > 0 ? await drawClusters(map, clusters) : null;
  await finishMap({
    map,
    fitAll: async () => fitMapTo(map, await clusters.boundsOfRange()),
    groups: site.groups,
    leftOutCount: site.leftOut ? site.leftOut.count : 0,
    leftOutTitles: site.leftOut ? site.leftOut.titles : [],
    range,
    shownGroups: null,
    pageFolder: `${site.version}${site.page}`,
    later: () => ({
      find: siteFinder(everyPlace.files, () => clusters.range),
      choose: (target) => flyToSitePlace(map, clusters, target),
      yearCounts: dated ? site.years : null,
      chooseRange: async (newRange) => {
        clusters = everyPlace.forRange(newRange);
        await redrawFrom(layer, clusters);
        return null;
      },
    }),
  });
}

// Whether site.js holds what this page reads of it.
function isReadableSite(site) {
  return site && site.format === 2 && typeof site.version === 'string' && typeof site.regions === 'string'
    && Number.isInteger(site.groups) && Number.isInteger(site.allGroups) && Number.isInteger(site.closestZoom)
    && Number.isInteger(site.lastZoom) && Number.isInteger(site.regionOffset) && Number.isInteger(site.labelsPerFile);
}

async function startSite(site) {
  showProgress('loading', 'Loading the places\u2026');
  if (!isReadableSite(site)) {
    showMessage('broken', 'site.js could not be read: it does not describe a site this page can show.\n'
      + 'Run geofold-places publish again to write a new one.');
    return;
  }
  if (!(await loadSiteLibraries())) {
    showMessage('no-leaflet', 'Leaflet is missing from this site.\n'
      + 'Install Debian\'s libjs-leaflet, or npm\'s leaflet in the map page\'s folder, and run geofold-places publish again.');
    return;
  }
  if (site.allGroups === 0) {
    showMessage('empty', 'This site holds no places, so there is nothing to show.\n'
      + 'Put location.info files into your photo folders and run geofold-places publish again.');
    return;
  }
  await showSite(site);
}

async function start() {
  if (globalThis.geofoldSiteInfo !== undefined) {
    await startSite(globalThis.geofoldSiteInfo);
    return;
  }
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
