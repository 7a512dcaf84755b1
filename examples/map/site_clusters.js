// The clusters of a published site by zoom level, read from its cluster
// tiles as the view needs them, in the shape that cluster_layer.js draws
// (see there). The clustering was done when the site was published, and
// so was the choice of the picture each item shows when the site has
// thumbnails (its `picture`). Under a date range the tiles' date files,
// read only then, tell how many of each cluster's groups have a place
// dated in the range.
'use strict';
/* global openSiteFiles, hasDayInRange */
/* exported siteClusters */

// The tile that holds a point at zoom z, as Leaflet numbers its tiles
// (Web Mercator, x from the west, y from the north).
function tileColumn(longitude, z) {
  return Math.floor((longitude + 180) / 360 * 2 ** z);
}

function tileRow(latitude, z) {
  const limit = 85.0511287798;
  const radians = Math.max(-limit, Math.min(limit, latitude)) * Math.PI / 180;
  const row = (1 - Math.log(Math.tan(radians) + 1 / Math.cos(radians)) / Math.PI) / 2;
  return Math.min(2 ** z - 1, Math.floor(row * 2 ** z));
}

// Whether a copy of the longitude lies between west and east.
function withinLongitudes(longitude, west, east) {
  const copy = longitude + 360 * Math.round(((west + east) / 2 - longitude) / 360);
  return copy >= west && copy <= east;
}

function placeOf([group, latitude, longitude, title], picture) {
  return { place: group, latitude, longitude, title: String(title), picture };
}

// A tile names its thumbnails in one string, each by the 128 bits of its
// file's hex name in 22 base64url digits.
const thumbnailNameLength = 22;
const thumbnailNames = /^(?:[A-Za-z0-9_-]{22})*$/;

function hexOfName(name) {
  const bytes = atob(`${name.replace(/-/g, '+').replace(/_/g, '/')}==`);
  return [...bytes].map((byte) => byte.charCodeAt(0).toString(16).padStart(2, '0')).join('');
}

// The tile's pictures, their names as thumbnail addresses relative to
// the site's start page; none when the tile has none.
function picturesOfTile(tile) {
  const pictures = tile.pictures && typeof tile.pictures === 'object' ? tile.pictures : {};
  const names = typeof pictures.names === 'string' && thumbnailNames.test(pictures.names) ? pictures.names : '';
  const addresses = [];
  for (let at = 0; at < names.length; at += thumbnailNameLength) {
    addresses.push(`thumbnails/${hexOfName(names.slice(at, at + thumbnailNameLength))}.jpg`);
  }
  return { ...pictures, addresses };
}

// The address of the thumbnail that the tile's pictures give an item at
// `index` of `list`; undefined for none.
function pictureOf(pictures, list, index) {
  const number = Array.isArray(list) ? list[index] : -1;
  return Number.isInteger(number) && number >= 0 ? pictures.addresses[number] : undefined;
}

// The clusters of one tile file at zoom z. A cluster's key is where it
// stands, which no other cluster of its zoom shares; `dated` is its place
// among the file's clusters, where its dates stand in the date file.
function clustersOfTile(tile, z) {
  const pictures = picturesOfTile(tile);
  let spread = 0;
  return (tile.clusters || []).map(([count, latitude, longitude, partingZoom, members], index) => {
    const memberPictures = members ? (pictures.members || [])[spread++] : null;
    return { cluster: `${z}:${latitude}:${longitude}`, count, latitude, longitude, partingZoom, dated: index,
      picture: pictureOf(pictures, pictures.clusters, index),
      members: (members || []).map((member, k) => placeOf(member, pictureOf(pictures, memberPictures, k))) };
  });
}

function groupsOfTile(tile) {
  const pictures = picturesOfTile(tile);
  return (tile.groups || []).map((group, index) => placeOf(group, pictureOf(pictures, pictures.groups, index)));
}

// The steps written in a date file, added up.
function summed(steps, from, stride) {
  const values = [];
  let value = 0;
  for (let at = from; at < steps.length; at += stride) {
    value += steps[at];
    values.push(value);
  }
  return values;
}

// A date file read into sorted arrays: each cluster's days with the running
// sum of their counts, and its pairs of consecutive days; each group's days
// by group number.
function readDates(dates) {
  const clusters = (dates.clusters || []).map(([histogram, pairs, box]) => {
    const days = summed(histogram, 0, 2);
    const before = [0];
    for (let at = 1; at < histogram.length; at += 2) before.push(before[before.length - 1] + histogram[at]);
    const firsts = summed(pairs, 0, 3);
    const seconds = firsts.map((first, k) => first + pairs[3 * k + 1]);
    const pairCounts = firsts.map((first, k) => pairs[3 * k + 2]);
    return { days, before, firsts, seconds, pairCounts, box: box || null };
  });
  const groups = new Map();
  for (const [group, ...steps] of dates.groups || []) groups.set(group, summed(steps, 0, 1));
  return { clusters, groups };
}

// The first index at which the sorted values reach `value`.
function firstAtLeast(values, value) {
  let low = 0;
  let high = values.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (values[middle] < value) low = middle + 1;
    else high = middle;
  }
  return low;
}

// How many of the cluster's groups have a day in the range: a group's days
// in a range follow each other, so it has one more day there than pairs of
// consecutive days.
function countInRange(dated, range) {
  const first = firstAtLeast(dated.days, range.from);
  const last = firstAtLeast(dated.days, range.to + 1);
  if (first === last) return 0;
  let count = dated.before[last] - dated.before[first];
  for (let k = firstAtLeast(dated.firsts, range.from); k < dated.firsts.length && dated.firsts[k] <= range.to; k += 1) {
    if (dated.seconds[k] <= range.to) count -= dated.pairCounts[k];
  }
  return count;
}

// A tile file's clusters and groups under the range, from its own and its
// date file's: { clusters, groups }.
function tileInRange(tile, dates, range) {
  const groupInRange = (group) => {
    const days = dates.groups.get(group);
    return Boolean(days) && hasDayInRange(days, range);
  };
  const clusters = [];
  for (const item of tile.pageClusters) {
    const dated = dates.clusters[item.dated];
    const count = dated ? countInRange(dated, range) : 0;
    if (count === 0) continue;
    const members = item.members.filter((member) => groupInRange(member.place));
    clusters.push({ ...item, count, members, box: dated.box });
  }
  return { clusters, groups: tile.pageGroups.filter((item) => groupInRange(item.place)) };
}

// What a tile file of zoom z shows under the range (all of it without
// one): { clusters, groups }; a promise while its files are read; null for
// a file that holds nothing. Kept with the files, and so dropped with them.
function tileItems(files, file, z, range, always = false) {
  const tile = files.tile(file, always);
  const dates = range ? files.dates(file, always) : null;
  if (tile instanceof Promise || dates instanceof Promise) return Promise.all([tile, dates]);
  if (!tile) return null;
  if (!tile.pageGroups) tile.pageGroups = groupsOfTile(tile);
  if (!tile.pageClusters) tile.pageClusters = clustersOfTile(tile, z);
  if (!range) return { clusters: tile.pageClusters, groups: tile.pageGroups };
  // A date file that cannot be read dates nothing.
  const read = dates || { clusters: [], groups: [] };
  if (!read.pageDates) read.pageDates = readDates(read);
  const key = `${range.from}-${range.to}`;
  if (!tile.inRange || tile.inRange.key !== key) tile.inRange = { key, ...tileInRange(tile, read.pageDates, range) };
  return tile.inRange;
}


// The source of the site that site.js describes; whenReplaced() as in
// openSiteFiles. forRange(range or null) gives the source of another date
// range over the same files.
function siteClusters(site, whenReplaced) {
  let wantedFiles = new Set();
  const files = openSiteFiles(site, () => wantedFiles, whenReplaced);
  const sourceOf = (range) => ({
    files,
    range,
    forRange: sourceOf,
    // At zoom z the view shows the clusters of z's files and the groups of
    // the files of every zoom up to z: a file lists a group only at the zoom
    // from which it stands alone.
    inView(west, south, east, north, zoom) {
      const z = files.tileZoom(zoom);
      const byZoom = [];
      for (let tileZoom = 0; tileZoom <= z; tileZoom += 1) {
        byZoom.push(files.tilesOf(tileZoom, tileColumn(west, tileZoom), tileRow(north, tileZoom),
          tileColumn(east, tileZoom), tileRow(south, tileZoom)));
      }
      wantedFiles = new Set(byZoom.flat().map((file) => file.name));
      const items = [];
      const reading = [];
      const inBox = (item) => item.latitude >= south && item.latitude <= north
        && withinLongitudes(item.longitude, west, east);
      byZoom.forEach((tiles, tileZoom) => {
        for (const file of tiles) {
          const shown = tileItems(files, file, tileZoom, range);
          if (shown instanceof Promise) {
            reading.push(shown);
            continue;
          }
          if (!shown) continue;
          if (tileZoom === z) for (const item of shown.clusters) if (inBox(item)) items.push(item);
          for (const item of shown.groups) if (inBox(item)) items.push(item);
        }
      });
      // The view waits for all its files, so that it is drawn whole.
      return { items, loading: reading.length > 0 ? Promise.all(reading) : null };
    },
    // Resolves to the box [[south, west], [north, east]] of the range's
    // groups (site.js's box without a range), from the whole world's file at zoom 0 (each cluster's box and
    // each lone group's pin: every group stands in one of them there), or
    // null when it holds none.
    async boundsOfRange() {
      if (!range) return site.bounds;
      const file = files.worldFile();
      let shown = tileItems(files, file, 0, range, true);
      if (shown instanceof Promise) {
        await shown;
        shown = tileItems(files, file, 0, range, true);
      }
      if (!shown || shown instanceof Promise) return null;
      const boxes = [...shown.clusters.map((item) => item.box),
        ...shown.groups.map((item) => [item.latitude, item.longitude, item.latitude, item.longitude])];
      if (boxes.length === 0) return null;
      return [[Math.min(...boxes.map((box) => box[0])), Math.min(...boxes.map((box) => box[1]))],
        [Math.max(...boxes.map((box) => box[2])), Math.max(...boxes.map((box) => box[3]))]];
    },
    partingZoom(item) {
      return item.partingZoom;
    },
    placesOf(item) {
      return item.members;
    },
    // A click zooms to where the cluster parts, around where it stands.
    boundsOf() {
      return null;
    },
    entryOf(place) {
      return files.entryOf(place.place);
    },
  });
  return sourceOf(null);
}
