// Loads a published site's files as the page would, each in a fresh context
// that holds only the function the file is meant to call, so that a file
// holding anything but that one call of literals fails. Prints, as JSON:
// the site's figures, every tile file with the region the documented rule
// gives for each of its items, every date file, every label entry by group number, the search
// keys and each key's file, and, given
// a page address, every link and picture address of the labels resolved
// against it, with the path it names on disk.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { fileURLToPath } = require('url');

const [sitePath, pageAddress] = process.argv.slice(2);

// Runs the file and gives the arguments of its one call of `name`.
function callOf(file, name) {
  const calls = [];
  const context = vm.createContext({ [name]: (...args) => calls.push(args) });
  vm.runInContext(fs.readFileSync(file, 'utf8'), context, { filename: file });
  if (calls.length !== 1) throw new Error(`${file} calls ${name} ${calls.length} times`);
  // Through JSON, so that only data crosses from the file's context.
  return JSON.parse(JSON.stringify(calls[0]));
}

// Leaflet's projection: the world 1 wide, from the north-west corner.
function tileOf(latitude, longitude, zoom) {
  const side = 2 ** zoom;
  const sine = Math.sin((latitude * Math.PI) / 180);
  let y = 0.5 - (0.25 * Math.log((1 + sine) / (1 - sine))) / Math.PI;
  y = Math.min(Math.max(Number.isNaN(y) ? 0 : y, 0), 1);
  const x = longitude / 360 + 0.5;
  const clamp = (value) => Math.min(Math.max(Math.floor(value * side), 0), side - 1);
  return [clamp(x), clamp(y)];
}

// The region tree as the site describes it, walked toward a tile.
function regionTree(encoded) {
  let at = 0;
  function node() {
    const split = encoded[at] === '1';
    at += 1;
    return split ? { quarters: [node(), node(), node(), node()] } : { quarters: null };
  }
  const root = node();
  if (at !== encoded.length) throw new Error('the region tree has characters after its end');
  return root;
}

function regionOf(tree, site, zoom, tileX, tileY) {
  const limit = Math.max(0, zoom - site.regionOffset);
  let node = tree;
  let depth = 0;
  while (depth < limit && node.quarters) {
    depth += 1;
    const x = (tileX >> (zoom - depth)) & 1;
    const y = (tileY >> (zoom - depth)) & 1;
    node = node.quarters[y * 2 + x];
  }
  return [depth, tileX >> (zoom - depth), tileY >> (zoom - depth)];
}

const [site] = callOf(path.join(sitePath, 'site.js'), 'geofoldSite');
const version = path.join(sitePath, site.version);
const tree = regionTree(site.regions);

const tiles = [];
const tilesFolder = path.join(version, 'tiles');
for (const zoomName of fs.existsSync(tilesFolder) ? fs.readdirSync(tilesFolder) : []) {
  for (const name of fs.readdirSync(path.join(tilesFolder, zoomName))) {
    const [tile] = callOf(path.join(tilesFolder, zoomName, name), 'geofoldTile');
    const itemRegions = [...tile.clusters, ...tile.groups].map((item) => {
      const [latitude, longitude] = [item[1], item[2]];
      const [tileX, tileY] = tileOf(latitude, longitude, tile.z);
      return regionOf(tree, site, tile.z, tileX, tileY).join('-');
    });
    tiles.push({ folder: zoomName, file: name, ...tile, itemRegions });
  }
}

// The date files, each beside the tile file of its name.
const dates = [];
const datesFolder = path.join(version, 'dates');
for (const zoomName of fs.existsSync(datesFolder) ? fs.readdirSync(datesFolder) : []) {
  for (const name of fs.readdirSync(path.join(datesFolder, zoomName))) {
    const [dated] = callOf(path.join(datesFolder, zoomName, name), 'geofoldDates');
    if (name !== `${dated.r}-${dated.x}-${dated.y}.js` || zoomName !== String(dated.z)) throw new Error(`${zoomName}/${name} names another tile`);
    dates.push({ folder: zoomName, file: name, ...dated });
  }
}

const labels = [];
const labelsFolder = path.join(version, 'labels');
const labelFiles = fs.existsSync(labelsFolder) ? fs.readdirSync(labelsFolder) : [];
for (const name of labelFiles) {
  const [first, entries] = callOf(path.join(labelsFolder, name), 'geofoldLabels');
  if (name !== `${first / site.labelsPerFile}.js`) throw new Error(`${name} begins at group ${first}`);
  entries.forEach((entry, offset) => { labels[first + offset] = entry; });
}

const search = { keys: [], files: {} };
const searchFolder = path.join(version, 'search');
if (fs.existsSync(searchFolder)) {
  [search.keys] = callOf(path.join(searchFolder, 'keys.js'), 'geofoldSearchKeys');
  for (const key of search.keys) {
    const name = `${Buffer.from(key, 'utf8').toString('hex')}.js`;
    const [named, part] = callOf(path.join(searchFolder, name), 'geofoldSearch');
    if (named !== key) throw new Error(`${name} holds the key ${named}`);
    search.files[key] = part;
  }
  const listed = search.keys.length + 1;
  if (fs.readdirSync(searchFolder).length !== listed) throw new Error('search files that keys.js does not list');
}

let addresses = null;
if (pageAddress) {
  let parse5;
  try {
    parse5 = require('parse5');
  } catch (error) {
    console.error(`parse5 is not installed in ${__dirname}: ${error.message}`);
    process.exit(1);
  }
  addresses = [];
  const collect = (node) => {
    for (const attr of node.attrs || []) {
      if ((node.tagName === 'a' && attr.name === 'href') || (node.tagName === 'img' && attr.name === 'src')) {
        const url = new URL(attr.value, pageAddress);
        addresses.push({ address: attr.value, url: url.href, path: url.protocol === 'file:' ? fileURLToPath(url) : null });
      }
    }
    for (const child of node.childNodes || []) collect(child);
  };
  for (const entry of labels) if (entry) collect(parse5.parseFragment(entry[4]));
}

process.stdout.write(JSON.stringify({ site, tiles, dates, labels, search, addresses }));
