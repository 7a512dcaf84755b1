// Reads the files of a site that geofold-places publish wrote (the layout
// is in doc/site-format.md): its cluster tiles, its labels and its search
// index, each a script that calls one of the global functions below with
// its contents. The one file of the page that knows the site's layout.
// Scripts, not fetch(): a page opened from disk may load no other way.
'use strict';
/* exported geofoldTile, geofoldDates, geofoldLabels, geofoldSearchKeys, geofoldSearch, openSiteFiles */

// Scripts loading at once: a browser opens about six connections to a
// host, and a load waiting in our queue, unlike one in the browser's, can
// still be dropped when the view moves on.
const loadsAtOnce = 6;
// Files kept once read; a visit that roams the whole map drops the least
// recently used beyond this.
const filesKept = 2000;
// A tile that failed to load makes the page look whether the site was
// published again at most this often, as a tile of an empty region has no
// file; a label or search file that failed makes it look at once.
const publishCheckMilliseconds = 10000;

// What the data scripts have handed over, by the name of their contents,
// until the load of their script element is seen.
const arrivedFiles = new Map();

function geofoldTile(tile) {
  if (tile && typeof tile === 'object') arrivedFiles.set(`tile ${tile.z}/${tile.r}-${tile.x}-${tile.y}`, tile);
}

function geofoldDates(dates) {
  if (dates && typeof dates === 'object') arrivedFiles.set(`dates ${dates.z}/${dates.r}-${dates.x}-${dates.y}`, dates);
}

function geofoldLabels(first, entries) {
  arrivedFiles.set(`labels ${first}`, entries);
}

function geofoldSearchKeys(keys) {
  arrivedFiles.set('search keys', keys);
}

function geofoldSearch(key, part) {
  arrivedFiles.set(`search ${key}`, part);
}

// Loads one data script and resolves to what it handed over under `name`,
// or to null when it failed to load or handed over nothing of that name.
function loadDataScript(address, name) {
  return new Promise((resolve) => {
    const script = document.createElement('script');
    script.src = address;
    const done = () => {
      script.remove();
      const contents = arrivedFiles.get(name);
      arrivedFiles.delete(name);
      resolve(contents === undefined ? null : contents);
    };
    script.addEventListener('load', done);
    script.addEventListener('error', done);
    document.head.append(script);
  });
}

// The region tree of site.js, "1" a split region followed by its four
// quarters, "0" a leaf, as one array: for each region the index of its
// first quarter, or -1 for a leaf; the quarters of a region are not
// adjacent in preorder, so each split region keeps the four.
function parseRegionTree(text) {
  const quarters = [];
  let at = 0;
  function region() {
    const index = quarters.length;
    quarters.push(null);
    if (text[at++] === '1') {
      const four = [];
      for (let quarter = 0; quarter < 4; quarter += 1) four.push(region());
      quarters[index] = four;
    }
    return index;
  }
  if (typeof text === 'string' && text.length > 0) region();
  return quarters.length > 0 ? quarters : [null];
}

// The file that holds the view tile (z, x, y): the tile's region at the
// depth where the region tree ends, but no deeper than regionOffset
// levels above z.
function tileFileOf(site, tree, z, x, y) {
  const limit = Math.max(0, z - site.regionOffset);
  let region = 0;
  let depth = 0;
  while (depth < limit && tree[region]) {
    const shift = z - depth - 1;
    // North-west, north-east, south-west, south-east.
    region = tree[region][(((y >> shift) & 1) << 1) | ((x >> shift) & 1)];
    depth += 1;
  }
  const regionX = x >> (z - depth);
  const regionY = y >> (z - depth);
  return { z, r: depth, x: regionX, y: regionY, name: `tile ${z}/${depth}-${regionX}-${regionY}` };
}

function hexOfUtf8(text) {
  return [...new TextEncoder().encode(text)].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

// A queue of loads of which at most loadsAtOnce run; a load whose turn
// comes when it is no longer wanted is dropped (resolves to undefined).
function newLoadQueue() {
  const queue = { running: 0, waiting: [] };
  const next = () => {
    while (queue.running < loadsAtOnce && queue.waiting.length > 0) {
      const job = queue.waiting.shift();
      if (!job.wanted()) {
        job.resolve(undefined);
        continue;
      }
      queue.running += 1;
      loadDataScript(job.address, job.name).then((contents) => {
        queue.running -= 1;
        job.resolve(contents);
        next();
      });
    }
  };
  // urgent: ahead of the loads that wait, as a visitor waits for it.
  queue.load = (address, name, { wanted = () => true, urgent = false } = {}) => new Promise((resolve) => {
    const job = { address, name, wanted, resolve };
    if (urgent) queue.waiting.unshift(job);
    else queue.waiting.push(job);
    next();
  });
  return queue;
}

// Files read, by name, the most recently used last.
function keepFile(kept, name, contents) {
  kept.delete(name);
  kept.set(name, contents);
  if (kept.size > filesKept) kept.delete(kept.keys().next().value);
}

// Resolves to the version folder that site.js names now, or null. The
// script calls site.html's geofoldSite(), which keeps what it is given.
function currentVersion() {
  return new Promise((resolve) => {
    const script = document.createElement('script');
    script.src = `site.js?${Date.now()}`;
    const done = () => {
      script.remove();
      const site = globalThis.geofoldSiteInfo;
      resolve(site && typeof site.version === 'string' ? site.version : null);
    };
    script.addEventListener('load', done);
    script.addEventListener('error', done);
    document.head.append(script);
  });
}

// The files of the site that site.js describes. tilesOf(z, x0, y0, x1, y1)
// names the files of a block of view tiles; tile(file) gives a file's
// contents at once when read before, or else a promise of them, which is
// loaded only while wantedTiles(), a set of file names, holds it; labels of
// a group and the search parts are promises. A publish after the page was
// opened removes, at the next publish, the version folder the page reads:
// whenReplaced() is called once a failed load finds site.js naming another.
function openSiteFiles(site, wantedTiles, whenReplaced) {
  const tree = parseRegionTree(site.regions);
  const version = site.version;
  const queue = newLoadQueue();
  const kept = new Map();
  const loading = new Map();
  let lastCheck = -Infinity;
  let checking = false;
  let replaced = false;

  function checkPublish(mustExist) {
    if (replaced || checking || (!mustExist && performance.now() - lastCheck < publishCheckMilliseconds)) return;
    lastCheck = performance.now();
    checking = true;
    currentVersion().then((current) => {
      checking = false;
      if (current === null || current === version || replaced) return;
      replaced = true;
      whenReplaced();
    });
  }

  // One load for each file however many ask for it; a file that failed
  // to load holds nothing (a tile of an empty region has no file).
  function read(name, address, options) {
    if (kept.has(name)) {
      const contents = kept.get(name);
      keepFile(kept, name, contents);
      return contents;
    }
    if (!loading.has(name)) {
      loading.set(name, queue.load(address, name, options).then((contents) => {
        loading.delete(name);
        if (contents !== undefined) keepFile(kept, name, contents);
        if (contents === null) checkPublish(Boolean(options.mustExist));
        return contents;
      }));
    }
    return loading.get(name);
  }

  const tileZoom = (zoom) => Math.max(0, Math.min(Math.floor(zoom), site.lastZoom));

  return {
    tileZoom,
    tilesOf(z, x0, y0, x1, y1) {
      const side = 2 ** z;
      const files = new Map();
      for (let y = Math.max(0, y0); y <= Math.min(side - 1, y1); y += 1) {
        for (let x = x0; x <= x1; x += 1) {
          // A view wider than the world shows each tile once.
          const file = tileFileOf(site, tree, z, ((x % side) + side) % side, y);
          files.set(file.name, file);
          if (x - x0 >= side) break;
        }
      }
      return [...files.values()];
    },
    // null: read, holding nothing; an object: read; a promise: not yet.
    // Loaded even out of view when `always`.
    tile(file, always = false) {
      return read(file.name, `${version}tiles/${file.z}/${file.r}-${file.x}-${file.y}.js`,
        { wanted: () => always || wantedTiles().has(file.name), mustExist: false });
    },
    // The dates of the tile file's clusters and groups, read as tile() is.
    dates(file, always = false) {
      return read(`dates ${file.z}/${file.r}-${file.x}-${file.y}`, `${version}dates/${file.z}/${file.r}-${file.x}-${file.y}.js`,
        { wanted: () => always || wantedTiles().has(file.name), mustExist: false });
    },
    // The file of the whole world at zoom 0.
    worldFile() {
      return tileFileOf(site, tree, 0, 0, 0);
    },
    // Resolves to the group's entry as in locs.js, or null.
    async entryOf(group) {
      const first = group - (group % site.labelsPerFile);
      const name = `labels ${first}`;
      const entries = await read(name, `${version}labels/${first / site.labelsPerFile}.js`, { urgent: true, mustExist: true });
      return Array.isArray(entries) ? entries[group - first] || null : null;
    },
    // Resolves to the listed search keys, or null.
    async searchKeys() {
      const keys = await read('search keys', `${version}search/keys.js`, { urgent: true, mustExist: true });
      return Array.isArray(keys) ? keys : null;
    },
    // Resolves to the search part of the key: { total, split, hits }, or null.
    async searchPart(key) {
      const part = await read(`search ${key}`, `${version}search/${hexOfUtf8(key)}.js`, { urgent: true, mustExist: true });
      return part && Array.isArray(part.hits) ? part : null;
    },
  };
}
