// The map page at archive scale: for trees of places spread over the
// world, runs geofold -q -d=0.01 and opens the page from disk in headless
// Chromium (1280 x 800, no network), and reports the time until the page is
// ready, the longest wait for a frame during one wheel zoom in and during
// one pan (until the map has settled), and the page's JavaScript heap.
// Beside each page, in the same run: the baseline page, which binds one
// plain Leaflet marker per group.
// Usage: node measure_map.js BUILD_FOLDER [PLACES...] [--page NAME=FOLDER...]
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { chromium } = require('playwright-core');

const sourceRoot = path.resolve(__dirname, '../..');
const defaultSizes = [1000, 10000, 100000, 1000000];
// What a user would wait at most before giving up on the page (the
// page's aim at a million places) or on a zoom.
const readyTimeoutMs = 60000;
const settleTimeoutMs = 60000;

// A page busy drawing answers no call, of the browser's protocol either:
// every call after the page's start is bounded, and so is a page's close.
function bounded(promise, what, ms = settleTimeoutMs) {
  let timer;
  const timeout = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer after ${ms / 1000} s`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

function parseArguments(argv) {
  const [build, ...rest] = argv;
  if (!build) {
    console.error('usage: node measure_map.js BUILD_FOLDER [PLACES...] [--page NAME=FOLDER...]');
    process.exit(2);
  }
  const sizes = [];
  const pages = [];
  for (let k = 0; k < rest.length; k += 1) {
    if (rest[k] === '--page') {
      const [name, folder] = rest[k + 1].split('=');
      pages.push({ name, folder: path.resolve(folder) });
      k += 1;
    } else {
      sizes.push(Number(rest[k]));
    }
  }
  if (pages.length === 0) {
    pages.push({ name: 'page', folder: path.join(sourceRoot, 'examples/map') },
      { name: 'baseline', folder: path.join(__dirname, 'baseline') });
  }
  return { build: path.resolve(build), sizes: sizes.length ? sizes : defaultSizes, pages };
}

function run(command, args, options) {
  const result = spawnSync(command, args, { encoding: 'utf8', ...options });
  if (result.status !== 0) throw new Error(`${command} failed: ${result.stderr}${result.stdout}`);
}

// The tree and its locs.js, written once for all pages.
function markerScriptOf(size, build, work) {
  const tree = path.join(work, `tree-${size}`);
  const out = path.join(work, `out-${size}`);
  run(process.execPath, [path.join(__dirname, 'generate_world_tree.js'), String(size), tree]);
  fs.mkdirSync(out);
  run(path.join(build, 'src/geofold'), ['-q', '-d=0.01', tree], { cwd: out });
  fs.rmSync(tree, { recursive: true, force: true });
  const script = path.join(out, 'locs.js');
  const groups = (fs.readFileSync(script, 'latin1').match(/^\[/gm) || []).length;
  return { script, groups, bytes: fs.statSync(script).size };
}

// The page's files beside the marker script, with the page's own
// node_modules when it has them and the source tree's otherwise.
function pageCopy(page, markerScript, work) {
  const folder = fs.mkdtempSync(path.join(work, `${page.name}-`));
  for (const name of fs.readdirSync(page.folder)) {
    if (name === 'node_modules' || name === 'locs.js') continue;
    const source = path.join(page.folder, name);
    if (fs.statSync(source).isFile()) fs.copyFileSync(source, path.join(folder, name));
  }
  const ownModules = path.join(page.folder, 'node_modules');
  fs.symlinkSync(fs.existsSync(ownModules) ? ownModules : path.join(sourceRoot, 'examples/map/node_modules'),
    path.join(folder, 'node_modules'));
  fs.symlinkSync(markerScript, path.join(folder, 'locs.js'));
  return folder;
}

// Records in the page when it first reports a state, and every frame.
function pageProbes() {
  window.benchFrames = [];
  const tick = () => {
    window.benchFrames.push(performance.now());
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  new MutationObserver(() => {
    const { mapState } = document.documentElement.dataset;
    if (mapState && window.benchState === undefined) {
      window.benchState = mapState;
      window.benchStateAt = performance.now();
    }
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-map-state'] });
}

// Waits until the map has settled after an input given at `since`: no
// animation, no drawing left, and a second of frames without a long wait;
// returns the longest wait for a frame from the input on.
async function longestFrameAfter(page, since) {
  await bounded(page.waitForFunction((start) => {
    const frames = window.benchFrames;
    const now = performance.now();
    if (now - start < 1500 || document.documentElement.dataset.mapDrawing !== undefined
      || document.querySelector('.leaflet-zoom-anim, .leaflet-pan-anim')) return false;
    for (let k = frames.length - 1; k > 0 && frames[k] > now - 1000; k -= 1) {
      if (frames[k] - frames[k - 1] > 50) return false;
    }
    return frames.length > 0 && frames[frames.length - 1] > now - 100;
  }, since, { timeout: settleTimeoutMs, polling: 100 }), 'settling', settleTimeoutMs + 1000);
  return bounded(page.evaluate((start) => {
    const frames = window.benchFrames;
    let longest = 0;
    let previous = start;
    for (const frame of frames) {
      if (frame < start) continue;
      longest = Math.max(longest, frame - previous);
      previous = frame;
    }
    return longest;
  }, since), 'the frames');
}

// A browser of its own for each page, whose processes can be killed: a
// page given up on while busy answers nothing, not even a close.
async function launchBrowser() {
  const server = await chromium.launchServer({
    executablePath: '/usr/bin/chromium',
    args: ['--disable-background-networking', '--disable-component-update', '--no-first-run'],
  });
  const browser = await chromium.connect(server.wsEndpoint());
  return { server, browser };
}

// What the bench is doing, on standard error, as a large page takes minutes.
function step(text) {
  if (process.env.MAP_BENCH_VERBOSE) console.error(`${new Date().toISOString().slice(11, 19)} ${text}`);
}

async function measurePage(folder) {
  step(`opening ${folder}`);
  const { server, browser } = await launchBrowser();
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.route(/^https?:/, (route) => route.abort('internetdisconnected'));
  await page.addInitScript(pageProbes);
  const result = { ready: null, zoom: null, pan: null, heap: null, note: '' };
  try {
    await bounded(page.goto(pathToFileURL(path.join(folder, 'index.html')).href, { waitUntil: 'commit' }), 'opening');
    try {
      await bounded(page.waitForFunction(() => window.benchState !== undefined, null,
        { timeout: readyTimeoutMs, polling: 200 }), 'ready', readyTimeoutMs + 1000);
    } catch {
      result.note = `not ready after ${readyTimeoutMs / 1000} s`;
      return result;
    }
    const state = await bounded(page.evaluate(() => window.benchState), 'the state');
    if (state !== 'ready') {
      result.note = `state ${state}`;
      return result;
    }
    // Ready once the first frame after it is drawn.
    result.ready = await bounded(page.evaluate(() => new Promise((resolve) => {
      requestAnimationFrame(() => resolve(Math.max(performance.now(), window.benchStateAt)));
    })), 'the first frame after ready');
    step(`ready after ${result.ready.toFixed(0)} ms`);
    const cdp = await page.context().newCDPSession(page);
    await bounded(cdp.send('HeapProfiler.collectGarbage'), 'the garbage collection');
    result.heap = (await bounded(cdp.send('Runtime.getHeapUsage'), 'the heap')).usedSize;
    const now = () => bounded(page.evaluate(() => performance.now()), 'the time');
    step('heap measured');
    await longestFrameAfter(page, await now());
    step('settled');

    await bounded(page.mouse.move(640, 400), 'a mouse move');
    const zoomStart = await now();
    await bounded(page.mouse.wheel(0, -100), 'the wheel');
    try {
      result.zoom = await longestFrameAfter(page, zoomStart);
    } catch {
      result.note = `the zoom has not settled after ${settleTimeoutMs / 1000} s`;
      return result;
    }

    step('zoomed');
    const panStart = await now();
    await bounded((async () => {
      await page.mouse.down();
      for (let step = 1; step <= 10; step += 1) await page.mouse.move(640 - step * 30, 400 - step * 20);
      await page.mouse.up();
    })(), 'the drag');
    result.pan = await longestFrameAfter(page, panStart);
  } catch (error) {
    result.note = error.message.split('\n')[0];
  } finally {
    if (errors.length) result.note += ` script errors: ${errors.join('; ')}`;
    await bounded(browser.close(), 'closing the browser', 10000).catch(() => {});
    await server.kill();
  }
  return result;
}

function seconds(ms) {
  return ms === null ? '-' : `${(ms / 1000).toFixed(2)} s`;
}

function ratio(value, baseline) {
  return value === null || baseline === null || value === 0 ? '' : ` (${(baseline / value).toFixed(1)}x)`;
}

async function main() {
  const { build, sizes, pages } = parseArguments(process.argv.slice(2));
  const work = fs.mkdtempSync(path.join(process.env.TMPDIR || os.tmpdir(), 'geofold-map-bench-'));
  const versionProbe = await launchBrowser();
  const version = versionProbe.browser.version();
  await versionProbe.browser.close();
  await versionProbe.server.close();
  try {
    console.log(`cores: ${os.cpus().length}; Chromium ${version}; 1280 x 800; ratios: the last page against this one`);
    console.log('| page | groups | locs.js | ready | one zoom: longest frame | one pan: longest frame | JS heap | |');
    console.log('| --- | --- | --- | --- | --- | --- | --- | --- |');
    for (const size of sizes) {
      const script = markerScriptOf(size, build, work);
      const results = [];
      for (const page of pages) {
        const folder = pageCopy(page, script.script, work);
        results.push({ page: page.name, ...(await measurePage(folder)) });
        fs.rmSync(folder, { recursive: true, force: true });
      }
      const baseline = results[results.length - 1];
      for (const result of results) {
        const row = `| ${result.page} | ${script.groups.toLocaleString('en')} | ${(script.bytes / 1048576).toFixed(1)} MB`
          + ` | ${seconds(result.ready)}${result === baseline ? '' : ratio(result.ready, baseline.ready)}`
          + ` | ${seconds(result.zoom)}${result === baseline ? '' : ratio(result.zoom, baseline.zoom)}`
          + ` | ${seconds(result.pan)}${result === baseline ? '' : ratio(result.pan, baseline.pan)}`
          + ` | ${result.heap === null ? '-' : `${(result.heap / 1048576).toFixed(0)} MB`} | ${result.note} |`;
        console.log(row);
      }
      fs.rmSync(path.dirname(script.script), { recursive: true, force: true });
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// bench/publish measures its pages with the same probes.
// The bytes and the number of files below a folder.
function folderSize(folder) {
  let bytes = 0;
  let files = 0;
  for (const entry of fs.readdirSync(folder, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    files += 1;
    bytes += fs.statSync(path.join(entry.parentPath || entry.path, entry.name)).size;
  }
  return { bytes, files };
}

module.exports = { chromium, bounded, pageProbes, longestFrameAfter, launchBrowser, folderSize };

if (require.main === module) {
  main().catch((error) => {
    console.error(`map bench: ${error.message}`);
    process.exit(1);
  });
}
