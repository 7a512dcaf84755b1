// Reads the DOM that headless Chromium dumped of the map page and prints,
// as JSON, the page's state (data-map-state), its message text, the
// addresses of the scripts and stylesheets it loaded, and the
// number of markers it draws: one for each marker icon of a single place,
// and for a cluster's icon the number of places it shows on its face.
// Usage: node read_page_dom.js DOM.html
'use strict';
const fs = require('fs');
const path = require('path');
const { createRequire } = require('module');

// parse5 is the one tests/js pins (tools/install-npm-packages tests/js).
const parse5 = createRequire(path.join(__dirname, '..', 'js', 'package.json'))('parse5');

function attribute(node, name) {
  const found = (node.attrs || []).find((attr) => attr.name === name);
  return found ? found.value : undefined;
}

function textOf(node) {
  if (node.nodeName === '#text') return node.value;
  return (node.childNodes || []).map(textOf).join('');
}

function* elements(node) {
  if (node.tagName) yield node;
  for (const child of node.childNodes || []) yield* elements(child);
}

const document = parse5.parse(fs.readFileSync(process.argv[2], 'utf8'));
const result = { state: null, message: null, loaded: [], markers: 0, clusters: 0 };
for (const element of elements(document)) {
  if (element.tagName === 'html') result.state = attribute(element, 'data-map-state') ?? null;
  if (attribute(element, 'id') === 'message' && attribute(element, 'hidden') === undefined) {
    result.message = textOf(element).trim();
  }
  if (element.tagName === 'script' && attribute(element, 'src')) result.loaded.push(attribute(element, 'src'));
  if (element.tagName === 'link' && attribute(element, 'rel') === 'stylesheet') result.loaded.push(attribute(element, 'href'));
  const classes = (attribute(element, 'class') || '').split(/\s+/);
  if (!classes.includes('leaflet-marker-icon')) continue;
  // A place's icon is a picture or an empty box; a cluster's shows its count.
  const shown = textOf(element).trim();
  if (/^[0-9]+$/.test(shown)) {
    result.markers += Number(shown);
    result.clusters += 1;
  } else if (shown === '') {
    result.markers += 1;
  } else {
    throw new Error(`a marker icon shows neither nothing nor a count: ${shown}`);
  }
}
process.stdout.write(JSON.stringify(result) + '\n');
