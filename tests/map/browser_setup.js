// What the browser tests of the page share: finding Chromium and
// playwright-core, and skipping the whole test (exit 77, which CTest counts
// as skipped) with a reason when something they need is not installed;
// the browser started before a test's cases and closed after them, with
// its temporary folders; the photo trees, copies of the page and runs of
// the real programs the cases look at; and a page opened and waited for.
'use strict';

const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const vm = require('node:vm');

const skipExitCode = 77;
// Long enough for a first view on a loaded machine.
const firstViewTimeoutMs = 30000;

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

// The variables the programs run with: a UTF-8 locale and no language, so
// that their messages and the labels' month names are the same everywhere.
function environment() {
  const variables = { ...process.env, LC_ALL: 'C.UTF-8' };
  delete variables.LANG;
  delete variables.LANGUAGE;
  return variables;
}

// Runs a program to its end, which must be a success; gives its result.
function runProgram(binary, argumentList, { cwd } = {}) {
  const result = spawnSync(binary, argumentList, { cwd, env: environment(), encoding: 'utf8', maxBuffer: 1 << 26 });
  assert.equal(result.status, 0, `${path.basename(binary)} ${argumentList.join(' ')} failed: ${result.stderr}${result.stdout}`);
  return result;
}

// A photo tree at `root`, made anew, from { 'relative/path': bytes or text }.
function writeTree(root, files) {
  fs.rmSync(root, { recursive: true, force: true });
  for (const [relative, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, relative)), { recursive: true });
    fs.writeFileSync(path.join(root, relative), content);
  }
}

// The entries of a locs.js, as this realm's arrays, so that deepEqual
// compares them by value.
function loadMarkers(scriptPath) {
  const context = vm.createContext({});
  vm.runInContext(fs.readFileSync(scriptPath, 'utf8'), context, { filename: scriptPath });
  assert.ok(vm.runInContext('Array.isArray(mymarkers)', context), `${scriptPath} defines no mymarkers array`);
  return JSON.parse(JSON.stringify(context.mymarkers));
}

// The page's files of `pageSource` in `folder`, without a locs.js, and its
// npm packages through a link.
function copyPage(pageSource, folder) {
  fs.mkdirSync(folder, { recursive: true });
  for (const file of fs.readdirSync(pageSource)) {
    if (/\.(html|js|css)$/.test(file) && file !== 'locs.js') fs.copyFileSync(path.join(pageSource, file), path.join(folder, file));
  }
  fs.symlinkSync(path.join(pageSource, 'node_modules'), path.join(folder, 'node_modules'));
}

function seededRandom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

// Opens the page at `address` in a 1280 x 800 view, every request that
// leaves the machine aborted at once (the online map tiles among them), and
// waits for its first view or its message; after a first view, for what
// follows it as well (data-map-complete). `beforeOpening(page)` may add to
// the page first. Gives the page; `problems`, its script and console
// errors (a failed load is none: a tile of an empty region has no file);
// `requests`, every address it asked for; `offMachine`, those aborted. The
// page's `readAtFirstView` lists the scripts and stylesheets loaded when it
// first said its state.
async function openPage(browser, address, { beforeOpening } = {}) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const problems = [];
  const requests = [];
  const offMachine = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) {
      problems.push(`console error: ${message.text()}`);
    }
  });
  page.on('request', (request) => requests.push(request.url()));
  await page.route(() => true, (route) => {
    const url = new URL(route.request().url());
    if (url.protocol === 'file:' || url.hostname === '127.0.0.1') return route.continue();
    offMachine.push(url.href);
    return route.abort('internetdisconnected');
  });
  await page.addInitScript(() => {
    const loaded = [];
    // Loads do not bubble, but pass the document on their way down.
    document.addEventListener('load', (event) => loaded.push(event.target.src || event.target.href), true);
    new MutationObserver((changes, observer) => {
      if (document.documentElement.dataset.mapState === undefined) return;
      window.readAtFirstView = loaded.filter(Boolean);
      observer.disconnect();
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-map-state'] });
  });
  if (beforeOpening) await beforeOpening(page);
  await page.goto(address);
  await page.waitForFunction(() => document.documentElement.dataset.mapState !== undefined, null,
    { timeout: firstViewTimeoutMs });
  if (await page.evaluate(() => document.documentElement.dataset.mapState) === 'ready') {
    await page.waitForFunction(() => document.documentElement.dataset.mapComplete !== undefined, null,
      { timeout: firstViewTimeoutMs });
  }
  return { page, problems, requests, offMachine };
}

// The set-up of a browser test of the page in `pageSource`, which needs
// its npm `libraries`: skips the test without them, starts Chromium before
// the test's cases and closes it after them, then removes every folder
// made by temporaryFolder(name) (named after `prefix`). `browser` is the
// running browser; openPage(address, options) opens a page in it.
function browserTest({ pageSource, libraries, prefix }) {
  const { launch } = browserOrSkip(pageSource, libraries);
  const folders = [];
  const setup = {
    browser: null,
    temporaryFolder(name) {
      const folder = fs.mkdtempSync(path.join(os.tmpdir(), `${prefix}-${name}-`));
      folders.push(folder);
      return folder;
    },
    openPage: (address, options) => openPage(setup.browser, address, options),
  };
  before(async () => {
    setup.browser = await launch();
  });
  after(async () => {
    if (setup.browser) await setup.browser.close();
    for (const folder of folders) fs.rmSync(folder, { recursive: true, force: true });
  });
  return setup;
}

module.exports = {
  skipExitCode, findOnPath, skipWhole, browserOrSkip, browserTest, environment, runProgram, writeTree, loadMarkers,
  copyPage, seededRandom,
};
