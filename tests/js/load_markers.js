// Evaluates a marker script in an empty context and prints `mymarkers` as JSON.
'use strict';
const fs = require('fs');
const vm = require('vm');

const source = fs.readFileSync(process.argv[2], 'utf8');
const context = vm.createContext({});
// "var" at the top of a script becomes a property of the context.
vm.runInContext(source, context, { filename: process.argv[2] });
if (!Array.isArray(context.mymarkers)) {
  console.error('mymarkers is not an array');
  process.exit(1);
}
process.stdout.write(JSON.stringify(context.mymarkers));
