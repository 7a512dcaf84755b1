// The entries of locs.js and the one file that knows their layout: every
// other file of the page reads an entry's fields through the accessors
// here. It also parts the entries into the places the map can draw and the
// ones it has to leave out: off the map, or at exactly 0,0.
'use strict';
/* exported entryTitle, entryLatitude, entryLongitude, entryLatLng, entryLabel, partitionEntries */

// Where each field stands in an entry, as geofold writes it:
// [title, latitude, longitude, 2, label HTML]. The fixed 2 in fourth place
// (entryFixedField, written in src/script/entry_bytes.cpp) is the same in
// every entry, and the page has no use for it: it reads past it to the label.
const entryField = Object.freeze({ title: 0, latitude: 1, longitude: 2, fixedTwo: 3, label: 4 });

// Whether the value is an array long enough to hold every field; each field
// may still hold anything.
function hasEntryShape(entry) {
  return Array.isArray(entry) && entry.length > entryField.label;
}

// The title of an entry as text, whatever locs.js holds there.
function entryTitle(entry) {
  return Array.isArray(entry) && entry.length > entryField.title ? String(entry[entryField.title]) : '';
}

function entryLatitude(entry) {
  return entry[entryField.latitude];
}

function entryLongitude(entry) {
  return entry[entryField.longitude];
}

// [latitude, longitude], as Leaflet takes a point.
function entryLatLng(entry) {
  return [entryLatitude(entry), entryLongitude(entry)];
}

// The label as HTML: geofold built it with every place text escaped.
function entryLabel(entry) {
  return String(entry[entryField.label]);
}

function isOnTheMap(latitude, longitude) {
  return Number.isFinite(latitude) && Number.isFinite(longitude)
    && latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180;
}

// geofold writes 0,0 for coordinates that are no numbers (47°30'N, say),
// as its format requires; no one's pictures are taken there.
function isUnreadPosition(latitude, longitude) {
  return latitude === 0 && longitude === 0;
}

// Returns { drawn, leftOut, bounds }: the indices of the entries to draw,
// in the order of locs.js, the entries left out, and [[south, west],
// [north, east]] of the drawn ones (null when there are none).
function partitionEntries(entries) {
  const drawn = [];
  const leftOut = [];
  let south = Infinity;
  let west = Infinity;
  let north = -Infinity;
  let east = -Infinity;
  for (let index = 0; index < entries.length; index += 1) {
    const entry = entries[index];
    if (!hasEntryShape(entry) || !isOnTheMap(entryLatitude(entry), entryLongitude(entry))
      || isUnreadPosition(entryLatitude(entry), entryLongitude(entry))) {
      leftOut.push(entry);
      continue;
    }
    drawn.push(index);
    south = Math.min(south, entryLatitude(entry));
    north = Math.max(north, entryLatitude(entry));
    west = Math.min(west, entryLongitude(entry));
    east = Math.max(east, entryLongitude(entry));
  }
  const bounds = drawn.length > 0 ? [[south, west], [north, east]] : null;
  return { drawn, leftOut, bounds };
}
