// What the browser tests of the page share: finding Chromium and
// playwright-core, and skipping the whole test (exit 77, which CTest counts
// as skipped) with a reason when something they need is not installed.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const skipExitCode = 77;

function findOnPath(name) {
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(folder, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  return null;
}

function skipWhole(reason) {
  console.log(`SKIP: ${reason} (tools/run-tests installs it)`);
  process.exit(skipExitCode);
}

// playwright-core's chromium and the path of Debian's Chromium, with every
// library the page needs from its own node_modules; skips without them.
function browserOrSkip(pageSource, libraries) {
  let chromium;
  try {
    ({ chromium } = require('playwright-core'));
  } catch {
    skipWhole('playwright-core is not installed in tests/map');
  }
  const chromiumPath = findOnPath('chromium');
  if (!chromiumPath) skipWhole('chromium is not on PATH');
  for (const library of libraries) {
    if (!fs.existsSync(path.join(pageSource, 'node_modules', library))) {
      skipWhole(`${library} is not installed in examples/map/node_modules`);
    }
  }
  // Launched on demand, with the background connections that this closed
  // network would refuse turned off.
  const launch = () =>
    chromium.launch({
      executablePath: chromiumPath,
      args: ['--disable-background-networking', '--disable-component-update', '--no-first-run'],
    });
  return { chromium, chromiumPath, launch };
}

module.exports = { skipExitCode, findOnPath, skipWhole, browserOrSkip };
