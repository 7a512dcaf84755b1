// Reads the entries of locs.js, [title, latitude, longitude, 2, label HTML],
// into the places the map can draw and the ones it has to leave out.
'use strict';

function isOnTheMap(latitude, longitude) {
  return Number.isFinite(latitude) && Number.isFinite(longitude)
    && latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180;
}

// Returns { drawn, leftOut, bounds }: the indices of the entries to draw,
// the entries left out, and [[south, west], [north, east]] of the drawn
// ones (null when there are none).
function sortEntries(entries) {
  const drawn = [];
  const leftOut = [];
  let south = Infinity;
  let west = Infinity;
  let north = -Infinity;
  let east = -Infinity;
  for (let index = 0; index < entries.length; index += 1) {
    const entry = entries[index];
    if (!Array.isArray(entry) || entry.length < 5 || !isOnTheMap(entry[1], entry[2])) {
      leftOut.push(entry);
      continue;
    }
    drawn.push(index);
    south = Math.min(south, entry[1]);
    north = Math.max(north, entry[1]);
    west = Math.min(west, entry[2]);
    east = Math.max(east, entry[2]);
  }
  const bounds = drawn.length > 0 ? [[south, west], [north, east]] : null;
  return { drawn, leftOut, bounds };
}

// The title of an entry as text, whatever locs.js holds there.
function entryTitle(entry) {
  return Array.isArray(entry) && entry.length > 0 ? String(entry[0]) : '';
}
