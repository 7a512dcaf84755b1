// The search box: finds places as one types, lists the first matches, and
// hands the chosen one to the map. What it finds comes from a finder:
// titleFinder here for locs.js, siteFinder (site_search.js) for a
// published site.
'use strict';
/* global L, entryTitle */
/* exported searchControl, titleFinder, listedMatches */

const listedMatches = 8;

// The indices of the first drawn entries whose title holds the text, in any
// case: titles that begin with it first, then the others, each in the
// order of locs.js.
function findTitles(lowerTitles, drawn, text) {
  const wanted = text.trim().toLowerCase();
  if (wanted === '') return [];
  const beginning = [];
  const holding = [];
  for (let k = 0; k < drawn.length && beginning.length < listedMatches; k += 1) {
    const at = lowerTitles[k].indexOf(wanted);
    if (at === 0) beginning.push(drawn[k]);
    else if (at > 0 && holding.length < listedMatches) holding.push(drawn[k]);
  }
  return beginning.concat(holding).slice(0, listedMatches);
}

// The finder of the groups of locs.js by title: matches as { title,
// detail, value } with the entry index as value.
function titleFinder(entries, drawn) {
  // Built at the first search, not at load: most visits search nothing.
  let lowerTitles = null;
  return (text) => {
    if (!lowerTitles) lowerTitles = drawn.map((index) => entryTitle(entries[index]).toLowerCase());
    return findTitles(lowerTitles, drawn, text).map((entryIndex) => ({ title: entryTitle(entries[entryIndex]), detail: '', value: entryIndex }));
  };
}

// A Leaflet control holding the box and its list of matches. find(text)
// gives the matches, { title, detail (text that tells equal titles apart,
// or ''), value }, or a promise of them; choose(value) is called with the
// chosen one's value.
function searchControl(find, choose) {
  let matches = [];
  let active = -1;

  const container = L.DomUtil.create('div', 'place-search');
  const box = L.DomUtil.create('input', '', container);
  box.type = 'search';
  box.placeholder = 'Find a place';
  box.setAttribute('aria-label', 'Find a place by its title');
  box.setAttribute('role', 'combobox');
  box.setAttribute('aria-autocomplete', 'list');
  box.setAttribute('aria-expanded', 'false');
  const list = L.DomUtil.create('ul', '', container);
  list.id = 'place-search-matches';
  list.setAttribute('role', 'listbox');
  list.hidden = true;
  box.setAttribute('aria-controls', list.id);

  function showMatches() {
    list.replaceChildren(...matches.map((match, k) => {
      const option = document.createElement('li');
      option.setAttribute('role', 'option');
      option.id = `place-search-match-${k}`;
      // Text, never HTML: titles come from the photo folders.
      option.textContent = match.title;
      if (match.detail) {
        const detail = document.createElement('span');
        detail.className = 'match-detail';
        detail.textContent = match.detail;
        option.append(detail);
      }
      option.setAttribute('aria-selected', String(k === active));
      // Before the box loses its focus, which would close the list.
      option.addEventListener('mousedown', (event) => {
        event.preventDefault();
        pick(k);
      });
      return option;
    }));
    list.hidden = matches.length === 0;
    box.setAttribute('aria-expanded', String(!list.hidden));
    if (active >= 0) box.setAttribute('aria-activedescendant', `place-search-match-${active}`);
    else box.removeAttribute('aria-activedescendant');
  }

  function pick(k) {
    const match = matches[k];
    matches = [];
    active = -1;
    showMatches();
    box.value = match.title;
    choose(match.value);
  }

  box.addEventListener('input', () => {
    const text = box.value;
    const show = (found) => {
      // Matches read for a text typed over since are not shown.
      if (box.value !== text) return;
      matches = found;
      active = matches.length > 0 ? 0 : -1;
      showMatches();
      // For a watcher: the text whose matches are listed.
      box.dataset.matchesOf = text;
    };
    const found = find(text);
    if (found instanceof Promise) found.then(show);
    else show(found);
  });
  box.addEventListener('keydown', (event) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      if (matches.length === 0) return;
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      active = (active + step + matches.length) % matches.length;
      showMatches();
    } else if (event.key === 'Enter' && active >= 0) {
      event.preventDefault();
      pick(active);
    } else if (event.key === 'Escape') {
      matches = [];
      active = -1;
      showMatches();
    }
  });
  box.addEventListener('blur', () => {
    matches = [];
    active = -1;
    showMatches();
  });

  const Control = L.Control.extend({
    options: { position: 'topright' },
    onAdd() {
      // Typing, clicks and the wheel in the box are not meant for the map.
      L.DomEvent.disableClickPropagation(container);
      L.DomEvent.disableScrollPropagation(container);
      return container;
    },
  });
  return new Control();
}
