// Evaluates a marker script, parses each marker's label as an HTML fragment
// the way a browser would, and prints for every marker the label's node tree
// (elements with their attributes in order, texts, anything else) and the
// parse errors, as JSON.
'use strict';
const { loadMarkers, requireParse5 } = require('./marker_script');

const parse5 = requireParse5();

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

const report = loadMarkers(process.argv[2]).map((marker) => {
  if (!Array.isArray(marker) || typeof marker[4] !== 'string')
    return { error: 'marker without a label text' };
  const errors = [];
  const fragment = parse5.parseFragment(marker[4], { onParseError: (error) => errors.push(error.code) });
  return { nodes: fragment.childNodes.map(describe), errors };
});
process.stdout.write(JSON.stringify(report));
