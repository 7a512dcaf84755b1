// Finds the libraries the page runs on and loads them, and locs.js, as
// plain script elements: a page opened from disk may run scripts from any
// folder of the disk, but browsers let it fetch nothing.
'use strict';
/* global L, Supercluster */
/* exported loadScript, loadPageLibraries, loadMarkerScript, loadSiteLibraries */

// Debian's packages of JavaScript libraries, by absolute address so that the
// page finds them wherever it was copied to. A web server with Debian's
// javascript-common serves the same folder as /javascript.
const systemScriptFolder = location.protocol === 'file:' ? 'file:///usr/share/javascript' : '/javascript';

// Where each library may be, first choice first: the npm folder beside the
// page (the source tree, or a copy after "npm install"), then the copy
// installed with the page or Debian's.
const leafletPlaces = [
  { folder: 'node_modules/leaflet/dist', script: 'leaflet.js', stylesheet: 'leaflet.css' },
  { folder: `${systemScriptFolder}/leaflet`, script: 'leaflet.js', stylesheet: 'leaflet.css' },
];
// Debian has no supercluster: its package carries a copy in the page's folder.
const superclusterPlaces = [
  { folder: 'node_modules/supercluster/dist', script: 'supercluster.min.js' },
  { folder: 'supercluster', script: 'supercluster.min.js' },
];

// Resolves to whether the script loaded; a script that loads but throws
// still counts as loaded, and its error reaches the page's error handlers.
function loadScript(address) {
  return new Promise((resolve) => {
    const script = document.createElement('script');
    script.src = address;
    script.addEventListener('load', () => resolve(true));
    script.addEventListener('error', () => {
      script.remove();
      resolve(false);
    });
    document.body.append(script);
  });
}

// Resolves either way: a page without a library's stylesheet is misdrawn,
// not broken, and the script tells whether the library is there.
function loadStylesheet(address) {
  return new Promise((resolve) => {
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = address;
    link.addEventListener('load', resolve);
    link.addEventListener('error', resolve);
    document.head.append(link);
  });
}

// Loads the library from the first of its places that has it and resolves
// to the address of that folder, or to null when none has it.
async function loadFirstFound(places, isLoaded) {
  for (const place of places) {
    if (await loadScript(`${place.folder}/${place.script}`) && isLoaded()) {
      // The stylesheet from the same folder, as Leaflet finds its marker
      // pictures through its stylesheet.
      if (place.stylesheet) await loadStylesheet(`${place.folder}/${place.stylesheet}`);
      return place.folder;
    }
  }
  return null;
}

// Resolves to { leaflet, supercluster }: the folder each was loaded from, or null.
async function loadPageLibraries() {
  const leaflet = await loadFirstFound(leafletPlaces, () => typeof L === 'object' && typeof L.map === 'function');
  const supercluster = await loadFirstFound(superclusterPlaces, () => typeof Supercluster === 'function');
  return { leaflet, supercluster };
}

// Resolves to whether locs.js, the marker script next to the page, could be read.
function loadMarkerScript() {
  return loadScript('locs.js');
}

// Resolves to whether the copy of Leaflet that a published site carries
// in its version folder is loaded (the site needs no supercluster), once
// the stylesheets are: site.html loads all of them with the page's scripts,
// so that they come at once, and a map must not measure itself before its
// stylesheet holds.
async function loadSiteLibraries() {
  await globalThis.geofoldSiteStylesheets;
  return typeof L === 'object' && typeof L.map === 'function';
}
