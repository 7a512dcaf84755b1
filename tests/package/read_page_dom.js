// Reads the DOM that headless Chromium dumped of the map page and prints,
// as JSON, the page's state (data-map-state), its message text and the
// number of markers it draws: one for each plain marker icon, and for a
// cluster icon the number of markers the cluster shows on its face.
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
const result = { state: null, message: null, markers: 0, clusters: 0 };
for (const element of elements(document)) {
  if (element.tagName === 'html') result.state = attribute(element, 'data-map-state') ?? null;
  if (attribute(element, 'id') === 'message' && attribute(element, 'hidden') === undefined) {
    result.message = textOf(element).trim();
  }
  const classes = (attribute(element, 'class') || '').split(/\s+/);
  if (!classes.includes('leaflet-marker-icon')) continue;
  if (classes.includes('marker-cluster')) {
    const shown = Number.parseInt(textOf(element).trim(), 10);
    if (!Number.isInteger(shown)) throw new Error(`a cluster icon shows no count: ${textOf(element)}`);
    result.markers += shown;
    result.clusters += 1;
  } else {
    result.markers += 1;
  }
}
process.stdout.write(JSON.stringify(result) + '\n');
