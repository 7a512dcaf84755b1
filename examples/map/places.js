// The entries of locs.js and the one file that knows their layout: every
// other file of the page reads an entry's fields through the accessors
// here. It also parts the entries into the places the map can draw and the
// ones it has to leave out: off the map, or at exactly 0,0.
'use strict';
/* global dayOfDate */
/* exported entryTitle, entryLatitude, entryLongitude, entryLatLng, entryLabel, partitionEntries, boundsOfEntries,
   entryDayReader */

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

// [[south, west], [north, east]] of the entries at the indices, or null.
function boundsOfEntries(entries, indices) {
  if (indices.length === 0) return null;
  let south = Infinity;
  let west = Infinity;
  let north = -Infinity;
  let east = -Infinity;
  for (const index of indices) {
    const entry = entries[index];
    south = Math.min(south, entryLatitude(entry));
    north = Math.max(north, entryLatitude(entry));
    west = Math.min(west, entryLongitude(entry));
    east = Math.max(east, entryLongitude(entry));
  }
  return [[south, west], [north, east]];
}

// Each place's date stands in its block of the label between its title
// and the end of its folder's link, as "yyyy MMMM dd", the month's name in
// the language geofold ran in; a place without a date has nothing there.
const labelDatePattern = /<\/h2>([^<]*)<\/a>/g;
const dateTextPattern = /^(\d{4}) (.+) (\d{2})$/;
// The languages whose month names are tried, after the browser's own.
const monthLanguages = ['en', 'de', 'fr', 'es', 'it', 'nl', 'pt', 'pl', 'cs', 'sk', 'hu', 'ro', 'sv', 'da', 'nb', 'nn',
  'fi', 'et', 'lv', 'lt', 'el', 'ru', 'uk', 'be', 'bg', 'sr', 'hr', 'bs', 'sl', 'mk', 'sq', 'tr', 'ca', 'eu', 'gl', 'is',
  'ga', 'cy', 'ka', 'hy', 'az', 'kk', 'he', 'ar', 'fa', 'hi', 'ja', 'zh', 'ko', 'vi', 'th', 'id', 'ms'];

function unescapedHtml(text) {
  return text.replace(/&(amp|lt|gt|quot|#39);/g, (whole, name) => ({ amp: '&', lt: '<', gt: '>', quot: '"', '#39': "'" })[name]);
}

// The names of the twelve months in a language, as written beside a day
// and alone, in lower case: the month's number by name.
function monthNumbers(language) {
  const numbers = new Map();
  for (const options of [{ day: 'numeric', month: 'long' }, { month: 'long' }]) {
    const format = new Intl.DateTimeFormat(language, { ...options, timeZone: 'UTC' });
    for (let month = 1; month <= 12; month += 1) {
      const part = format.formatToParts(new Date(Date.UTC(2001, month - 1, 15))).find((piece) => piece.type === 'month');
      if (part) numbers.set(part.value.toLowerCase(), month);
    }
  }
  return numbers;
}

// The month names of the label dates, read in the first language that
// names them all (else the one that names most).
function monthReader(names) {
  let best = new Map();
  let bestNamed = -1;
  const languages = [...new Set([...(navigator.languages || []), ...monthLanguages])];
  for (const language of Intl.DateTimeFormat.supportedLocalesOf(languages)) {
    const numbers = monthNumbers(language);
    const named = names.filter((name) => numbers.has(name)).length;
    if (named > bestNamed) {
      best = numbers;
      bestNamed = named;
    }
    if (named === names.length) break;
  }
  return best;
}

// A reader of the entries' dates: days(entry) gives the day numbers
// (date_range.js) of the places of the entry, sorted, each once; places
// without a date, or with one that cannot be read, give none. Each
// distinct date text is read once.
function entryDayReader(entries, indices) {
  const dayOfText = new Map();
  const monthNames = new Set();
  for (const index of indices) {
    for (const [, text] of entryLabel(entries[index]).matchAll(labelDatePattern)) {
      if (dayOfText.has(text)) continue;
      dayOfText.set(text, 0);
      const parts = dateTextPattern.exec(text);
      if (parts) monthNames.add(unescapedHtml(parts[2]).toLowerCase());
    }
  }
  const months = monthReader([...monthNames]);
  for (const text of dayOfText.keys()) {
    const parts = dateTextPattern.exec(text);
    const month = parts ? months.get(unescapedHtml(parts[2]).toLowerCase()) : undefined;
    if (month) dayOfText.set(text, dayOfDate(Number(parts[1]), month, Number(parts[3])));
  }
  return (entry) => {
    const days = [];
    for (const [, text] of entryLabel(entry).matchAll(labelDatePattern)) {
      const day = dayOfText.get(text);
      if (day) days.push(day);
    }
    days.sort((a, b) => a - b);
    return days.filter((day, k) => k === 0 || day !== days[k - 1]);
  };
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
