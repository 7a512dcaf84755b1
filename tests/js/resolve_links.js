// Evaluates a marker script, parses each label as a browser would and
// resolves every link and picture address in it against a page address, as
// a browser does (WHATWG URL). Prints, as JSON, one object an address: the
// element, the address as written, the URL it resolves to and, for a file
// URL without a host, the path it names on disk.
'use strict';
const { fileURLToPath } = require('url');
const { loadMarkers, requireParse5 } = require('./marker_script');

const parse5 = requireParse5();

const [scriptPath, pageAddress] = process.argv.slice(2);

const addresses = [];
function collect(node) {
  for (const attr of node.attrs || []) {
    if ((node.tagName === 'a' && attr.name === 'href') || (node.tagName === 'img' && attr.name === 'src')) {
      const url = new URL(attr.value, pageAddress);
      let onDisk = null;
      try {
        if (url.protocol === 'file:') onDisk = fileURLToPath(url);
      } catch {
        // a file URL with a host names no local path
      }
      addresses.push({ element: node.tagName, address: attr.value, url: url.href, path: onDisk });
    }
  }
  for (const child of node.childNodes || []) collect(child);
}
for (const marker of loadMarkers(scriptPath)) collect(parse5.parseFragment(marker[4]));
process.stdout.write(JSON.stringify(addresses));
