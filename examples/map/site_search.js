// Finds the places of a published site by the words of their titles and
// folder names, through its search index: each query loads the one part
// of the index that its first word's beginning names.
'use strict';
/* global listedMatches, dayOfText */
/* exported siteFinder */

// The first run of letters and digits, as the index cuts words.
function firstWord(text) {
  const word = /[\p{L}\p{N}]+/u.exec(text);
  return word ? word[0] : '';
}

// The last part of a folder's path below the photo tree.
function folderName(folder) {
  return folder === '.' ? '' : folder.slice(folder.lastIndexOf('/') + 1);
}

// The longest listed key that begins the word, or null when there is
// none: a word shorter than the keys needs more letters first.
function keyOfWord(keys, word) {
  const letters = [...word];
  for (let length = letters.length; length > 0; length -= 1) {
    const key = letters.slice(0, length).join('');
    if (keys.has(key)) return key;
  }
  return null;
}

// The hits that hold the whole query, as matches for the search box:
// titles that begin with it first, then titles that hold it, then folder
// names that hold it, each in the order of the index. Equal titles, and
// places found by their folder, say their date and folder.
function matchesOfHits(hits, query) {
  const ranked = [[], [], []];
  for (const hit of hits) {
    const [, title, , folder] = hit;
    const at = String(title).toLowerCase().indexOf(query);
    const rank = at === 0 ? 0 : at > 0 ? 1 : folderName(String(folder)).toLowerCase().includes(query) ? 2 : -1;
    if (rank >= 0 && ranked[rank].length < listedMatches) ranked[rank].push(hit);
  }
  const listed = ranked.flat().slice(0, listedMatches);
  const titleCounts = new Map();
  for (const [, title] of listed) titleCounts.set(title, (titleCounts.get(title) || 0) + 1);
  return listed.map(([group, title, date, folder, latitude, longitude, aloneZoom]) => {
    const byFolder = !String(title).toLowerCase().includes(query);
    const detail = titleCounts.get(title) > 1 || byFolder ? [date, folder].filter((part) => part !== '').join(' \u00b7 ') : '';
    return { title: String(title), detail, value: { place: group, latitude, longitude, aloneZoom } };
  });
}

// Whether the hit's place is dated in the range (any hit without one).
function hitInRange(hit, range) {
  if (!range) return true;
  const day = dayOfText(hit[2]);
  return day >= range.from && day <= range.to;
}

// A finder for searchControl over the site's files; under a date range,
// rangeNow(), it finds the places dated in it.
function siteFinder(files, rangeNow = () => null) {
  let keys = null;
  return async (text) => {
    const query = text.trim().toLowerCase();
    const word = firstWord(query);
    if (word === '') return [];
    // Read at the first search, not at load: most visits search nothing.
    if (!keys) keys = files.searchKeys().then((listed) => new Set(listed || []));
    const key = keyOfWord(await keys, word);
    if (!key) return [];
    const part = await files.searchPart(key);
    const range = rangeNow();
    return part ? matchesOfHits(part.hits.filter((hit) => hitInRange(hit, range)), query) : [];
  };
}
