// Lints the scripts of the map page with ESLint (the rules are in
// eslint.config.js beside this file) and checks what ESLint cannot see
// across plain scripts: that every name a file takes from the others in
// its global comment is given by another file's exported comment, and
// that every given name is declared where it is given. Fails on any
// finding; skips (exit 77) when ESLint is not installed in tests/map.
// Environment: GEOFOLD_MAP_PAGE (examples/map).
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const { skipWhole } = require('./browser_setup');

// The libraries' globals, which no file of the page gives.
const libraryGlobals = new Set(['L', 'Supercluster']);

let ESLint;
try {
  ({ ESLint } = require('eslint'));
} catch {
  skipWhole('eslint is not installed in tests/map');
}

const pageFolder = process.env.GEOFOLD_MAP_PAGE;

// The scripts of the page, as index.html loads them.
function pageScripts() {
  const html = fs.readFileSync(path.join(pageFolder, 'index.html'), 'utf8');
  return [...html.matchAll(/<script src="([^"]+)"/g)].map((match) => match[1]);
}

// The names listed in the file's block comments that begin with the word.
function commentNames(source, word) {
  const names = [];
  for (const match of source.matchAll(new RegExp(`/\\*\\s*${word}\\s([^*]*)\\*/`, 'g'))) {
    names.push(...match[1].split(/[\s,]+/).filter((name) => name !== ''));
  }
  return names;
}

function declaresAtTop(source, name) {
  return new RegExp(`^(?:async\\s+)?(?:function|const|let|class)\\s+${name}\\b`, 'm').test(source);
}

// Findings on the globals the files take and give, one line each.
function sharedNameFindings(scripts) {
  const sources = new Map(scripts.map((script) => [script, fs.readFileSync(path.join(pageFolder, script), 'utf8')]));
  const givers = new Map();
  const findings = [];
  for (const [script, source] of sources) {
    for (const name of commentNames(source, 'exported')) {
      if (!declaresAtTop(source, name)) findings.push(`${script}: gives ${name}, which it does not declare`);
      if (givers.has(name)) findings.push(`${script}: gives ${name}, which ${givers.get(name)} gives too`);
      givers.set(name, script);
    }
  }
  for (const [script, source] of sources) {
    for (const name of commentNames(source, 'global')) {
      if (libraryGlobals.has(name)) continue;
      if (!givers.has(name)) findings.push(`${script}: takes ${name}, which no file of the page gives`);
      else if (givers.get(name) === script) findings.push(`${script}: takes ${name}, which it gives itself`);
    }
  }
  return findings;
}

async function main() {
  const scripts = pageScripts();
  const eslint = new ESLint({ cwd: pageFolder, overrideConfigFile: path.join(__dirname, 'eslint.config.js') });
  const results = await eslint.lintFiles(['.']);
  const linted = new Set(results.map((result) => path.relative(pageFolder, result.filePath)));
  const unlinted = scripts.filter((script) => !linted.has(script));
  const formatted = (await eslint.loadFormatter('stylish')).format(results);
  if (formatted) console.log(formatted);
  const problems = results.reduce((sum, result) => sum + result.errorCount + result.warningCount, 0);
  const findings = sharedNameFindings(scripts);
  for (const finding of findings) console.log(finding);
  for (const script of unlinted) console.log(`${script}: loaded by index.html but not linted`);
  console.log(`${linted.size} files linted, ${problems} problems, ${findings.length} findings on shared names`);
  process.exit(problems === 0 && findings.length === 0 && unlinted.length === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
