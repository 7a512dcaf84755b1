// What the node checks of a written marker script share: evaluating the
// script as a page would and loading the HTML parser.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

// Evaluates the marker script at `scriptPath` in an empty context and gives
// its `mymarkers`; ends the process when that is not an array.
function loadMarkers(scriptPath) {
  const context = vm.createContext({});
  // "var" at the top of a script becomes a property of the context.
  vm.runInContext(fs.readFileSync(scriptPath, 'utf8'), context, { filename: path.basename(scriptPath) });
  if (!Array.isArray(context.mymarkers)) {
    console.error('mymarkers is not an array');
    process.exit(1);
  }
  return context.mymarkers;
}

// parse5, or the process ends saying how to install it.
function requireParse5() {
  try {
    return require('parse5');
  } catch (error) {
    console.error('parse5 is not installed in ' + __dirname +
      ' (tools/run-tests installs it, or by hand: tools/install-npm-packages tests/js): ' + error.message);
    process.exit(1);
  }
}

module.exports = { loadMarkers, requireParse5 };
