// Evaluates a marker script, parses each marker's label as an HTML fragment
// the way a browser would, and prints for every marker the label's node tree
// (elements with their attributes in order, texts, anything else) and the
// parse errors, as JSON.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

let parse5;
try {
  parse5 = require('parse5');
} catch (error) {
  console.error('parse5 is not installed in ' + __dirname +
    ' (tools/run-tests installs it, or by hand: tools/install-npm-packages tests/js): ' + error.message);
  process.exit(1);
}

function describe(node) {
  if (node.nodeName === '#text')
    return { text: node.value };
  if (!node.tagName)
    return { other: node.nodeName };
  const described = { tag: node.tagName, attrs: node.attrs.map((attr) => [attr.name, attr.value]) };
  const children = node.tagName === 'template' ? node.content.childNodes : node.childNodes;
  described.children = children.map(describe);
  return described;
}

const scriptPath = process.argv[2];
const context = vm.createContext({});
vm.runInContext(fs.readFileSync(scriptPath, 'utf8'), context, { filename: path.basename(scriptPath) });
if (!Array.isArray(context.mymarkers)) {
  console.error('mymarkers is not an array');
  process.exit(1);
}

const report = context.mymarkers.map((marker) => {
  if (!Array.isArray(marker) || typeof marker[4] !== 'string')
    return { error: 'marker without a label text' };
  const errors = [];
  const fragment = parse5.parseFragment(marker[4], { onParseError: (error) => errors.push(error.code) });
  return { nodes: fragment.childNodes.map(describe), errors };
});
process.stdout.write(JSON.stringify(report));
