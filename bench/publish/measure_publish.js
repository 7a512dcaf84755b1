// The published map site at archive scale. For each tree: the time and
// peak memory of `geofold-places publish -d=0.01` beside `geofold -q
// -d=0.01` on the same tree; the site's bytes and files; then, in headless
// Chromium (1280 x 800), the site and today's page on locs.js side by side:
// served from 127.0.0.1 by a server without Range support through an
// emulated link (20 Mbit/s, 40 ms round trip), and opened from disk, the
// bytes and time to the first view, to the view four zoom levels into the
// densest cluster of the first view, and to an opened popup; and the
// longest wait for a frame during a wheel zoom and a pan, beside the same
// gestures on the site of a single group.
// Usage: node measure_publish.js BUILD_FOLDER [--publish-only] [--no-thumbnails] [--rounds=N] [TREE...]
// TREE: world:N (N places evenly over the globe, bench/map's generator) or
// trips:N (bench/places' generator, half in city clusters); the default is
// world:100000 world:1000000 trips:1000000. --publish-only measures publish
// against geofold -q alone, without the browser; --no-thumbnails publishes
// without the thumbnail pass; --rounds=N takes the best of N runs of each
// (2 unless given), in turn.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const { chromium, bounded, pageProbes, longestFrameAfter, folderSize } = require('../map/measure_map');
const { startStaticServer } = require('../../tests/map/static_server');

const sourceRoot = path.resolve(__dirname, '../..');
const defaultTrees = ['world:100000', 'world:1000000', 'trips:1000000'];
const meldDistance = '-d=0.01';
// The link of a visitor on a good home line.
const link = { latency: 40, bitsPerSecond: 20e6 };
// How long a visitor is given for each step before the step is reported as not reached.
const stepTimeoutMs = 60000;
const zoomLevelsIn = 4;

function usage() {
  console.error('usage: node measure_publish.js BUILD_FOLDER [--publish-only] [--no-thumbnails] [--rounds=N] '
    + '[world:N | trips:N]...');
  process.exit(2);
}

function parseArguments(argv) {
  const [build, ...rest] = argv;
  if (!build) usage();
  const options = { publishOnly: false, thumbnails: true, rounds: 2 };
  const trees = [];
  for (const text of rest) {
    if (text === '--publish-only') options.publishOnly = true;
    else if (text === '--no-thumbnails') options.thumbnails = false;
    else if (text.startsWith('--rounds=')) {
      options.rounds = Number(text.slice('--rounds='.length));
      if (!Number.isInteger(options.rounds) || options.rounds < 1) usage();
    } else if (text.startsWith('--')) usage();
    else trees.push(text);
  }
  const parsed = (trees.length ? trees : defaultTrees).map((text) => {
    const [kind, count] = text.split(':');
    if (!['world', 'trips'].includes(kind) || !(Number(count) > 0)) usage();
    return { kind, count: Number(count) };
  });
  return { build: path.resolve(build), trees: parsed, options };
}

function step(text) {
  if (process.env.PUBLISH_BENCH_VERBOSE) console.error(`${new Date().toISOString().slice(11, 19)} ${text}`);
}

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 1 << 26, ...options });
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')} failed: ${result.stderr}${result.stdout}`);
  return result;
}

function makeTree({ kind, count }, build, work) {
  const tree = path.join(work, `tree-${kind}-${count}`);
  if (kind === 'world') run(process.execPath, [path.join(sourceRoot, 'bench/map/generate_world_tree.js'), String(count), tree]);
  else run(path.join(build, 'bench/places/generate_place_tree'), [String(count), tree]);
  // The new tree's write-back would otherwise run during the measurements.
  run('sync', []);
  return tree;
}

// One run under /usr/bin/time: wall seconds and peak resident kilobytes.
function timedRun(command, args, cwd, work) {
  const report = path.join(work, 'time.txt');
  const start = process.hrtime.bigint();
  run('/usr/bin/time', ['-v', '-o', report, command, ...args], { cwd });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const peak = Number(/Maximum resident set size \(kbytes\): (\d+)/.exec(fs.readFileSync(report, 'utf8'))[1]);
  return { seconds, peakKb: peak };
}

// The fastest of the rounds' runs of each, taken in turn, so that both
// meet the same state of the machine; the peak is the largest of the runs'.
function compareRuns(build, tree, work, options) {
  const out = path.join(work, 'locs');
  const site = path.join(work, 'site');
  const geofold = [];
  const publish = [];
  const publishArguments = ['publish', meldDistance, ...(options.thumbnails ? [] : ['--no-thumbnails']), tree, site];
  for (let round = 0; round < options.rounds; round += 1) {
    fs.rmSync(out, { recursive: true, force: true });
    fs.mkdirSync(out);
    geofold.push(timedRun(path.join(build, 'src/geofold'), ['-q', meldDistance, tree], out, work));
    fs.rmSync(site, { recursive: true, force: true });
    publish.push(timedRun(path.join(build, 'src/places/geofold-places'), publishArguments, work, work));
  }
  const best = (runs) => ({
    seconds: Math.min(...runs.map((one) => one.seconds)),
    peakKb: Math.max(...runs.map((one) => one.peakKb)),
  });
  return { geofold: best(geofold), publish: best(publish), locs: path.join(out, 'locs.js'), site };
}

// Today's page beside locs.js, with the source tree's npm libraries.
function oldPage(locs, work) {
  const folder = path.join(work, 'old');
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder);
  const page = path.join(sourceRoot, 'examples/map');
  for (const name of fs.readdirSync(page)) {
    if (name !== 'node_modules' && fs.statSync(path.join(page, name)).isFile()) {
      fs.copyFileSync(path.join(page, name), path.join(folder, name));
    }
  }
  fs.symlinkSync(path.join(page, 'node_modules'), path.join(folder, 'node_modules'));
  fs.renameSync(locs, path.join(folder, 'locs.js'));
  return folder;
}

// Every name but 127.0.0.1 fails at once: the map's tile server is out of
// reach here, and a request left hanging would hold the page's loads.
async function launch() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--disable-background-networking', '--disable-component-update', '--no-first-run',
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'],
  });
}

// The page's Leaflet map, caught as Leaflet defines itself, so that the
// bench can move it as a visitor's gestures would; and the moment the
// page last finished drawing a view.
function mapProbes() {
  let leaflet;
  Object.defineProperty(window, 'L', {
    configurable: true,
    get() { return leaflet; },
    set(value) {
      leaflet = value;
      if (value && value.Map && value.Map.addInitHook) {
        value.Map.addInitHook(function catchMap() { window.benchMap = this; });
      }
    },
  });
  new MutationObserver(() => {
    const { mapDrawing, mapDrawnZoom } = document.documentElement.dataset;
    // Keyed by the move, as two moves may end at one zoom.
    const drawn = `${mapDrawnZoom}/${window.benchMoves}`;
    if (mapDrawing === undefined && mapDrawnZoom !== undefined && window.benchDrawnZoom !== drawn) {
      window.benchDrawnAt = performance.now();
      window.benchDrawnZoom = drawn;
    }
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-map-drawing', 'data-map-drawn-zoom'] });
  window.benchMoves = 0;
}

// Bytes received by the page, headers included, counted as they arrive.
async function countBytes(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');
  let finished = 0;
  const arriving = new Map();
  cdp.on('Network.dataReceived', (event) => {
    arriving.set(event.requestId, (arriving.get(event.requestId) || 0) + event.encodedDataLength);
  });
  cdp.on('Network.loadingFinished', (event) => {
    finished += event.encodedDataLength;
    arriving.delete(event.requestId);
  });
  cdp.on('Network.loadingFailed', (event) => arriving.delete(event.requestId));
  return {
    cdp,
    received: () => finished + [...arriving.values()].reduce((sum, bytes) => sum + bytes, 0),
  };
}

function now(page) {
  return bounded(page.evaluate(() => performance.now()), 'the time');
}

// Waits for the view of the given move to be drawn, with nothing left to
// load or draw for a moment; resolves to when it was drawn.
async function drawnAfterMove(page, moves, zoom) {
  await bounded(page.waitForFunction(([wanted, since]) => {
    const { mapDrawing } = document.documentElement.dataset;
    return mapDrawing === undefined && window.benchDrawnZoom === wanted && performance.now() - window.benchDrawnAt > since;
  }, [`${zoom}/${moves}`, 300], { timeout: stepTimeoutMs, polling: 50 }), 'drawing the view', stepTimeoutMs + 1000);
  return bounded(page.evaluate(() => window.benchDrawnAt), 'the drawing time');
}

// The marker of the densest cluster in the viewport, by its screen centre.
function densestCluster(page) {
  return page.evaluate(() => {
    let best = null;
    for (const element of document.querySelectorAll('.place-cluster')) {
      const box = element.getBoundingClientRect();
      const x = box.left + box.width / 2;
      const y = box.top + box.height / 2;
      if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) continue;
      const count = Number((element.getAttribute('aria-label') || '').replace(/[^0-9]/g, ''));
      if (!best || count > best.count) best = { x, y, count };
    }
    return best;
  });
}

function nearestToCentre(page, selector) {
  return page.evaluate((wanted) => {
    let best = null;
    for (const element of document.querySelectorAll(wanted)) {
      const box = element.getBoundingClientRect();
      const x = box.left + box.width / 2;
      const y = box.top + box.height / 2;
      if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) continue;
      const distance = (x - innerWidth / 2) ** 2 + (y - innerHeight / 2) ** 2;
      if (!best || distance < best.distance) best = { x, y, distance };
    }
    return best;
  }, selector);
}

// One visit: opens the page, and times the first view, the view four
// levels into the densest cluster, and a popup opened on a place near the
// centre. Times are from the navigation's start (first view) or from the
// gesture; bytes are those received until then. Over the link when `overLink`.
async function visit(browser, address, overLink) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.addInitScript(pageProbes);
  await page.addInitScript(mapProbes);
  const bytes = await countBytes(page);
  if (overLink) {
    const bytesPerSecond = link.bitsPerSecond / 8;
    await bytes.cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: link.latency, downloadThroughput: bytesPerSecond, uploadThroughput: bytesPerSecond,
    });
  }
  const result = { first: null, zoom: null, popup: null, note: '' };
  try {
    await bounded(page.goto(address, { waitUntil: 'commit' }), 'opening');
    try {
      await bounded(page.waitForFunction(() => window.benchState !== undefined, null,
        { timeout: stepTimeoutMs, polling: 100 }), 'the first view', stepTimeoutMs + 1000);
    } catch {
      // The counts of a load still under way are not to be trusted.
      result.note = `no first view after ${stepTimeoutMs / 1000} s`;
      return result;
    }
    const state = await bounded(page.evaluate(() => window.benchState), 'the state');
    if (state !== 'ready') {
      result.note = `state ${state}`;
      return result;
    }
    const firstAt = await bounded(page.evaluate(() => new Promise((resolve) => {
      requestAnimationFrame(() => resolve(Math.max(performance.now(), window.benchStateAt)));
    })), 'the first frame');
    result.first = { ms: firstAt, bytes: bytes.received() };
    step(`first view after ${firstAt.toFixed(0)} ms`);
    const zoom = await bounded(page.evaluate(() => window.benchMap.getZoom()), 'the zoom');
    await drawnAfterMove(page, 0, zoom);
    // What the page loads after its first view, the basemap last, is in
    // before the next step is timed.
    await bounded(page.waitForFunction(() => document.documentElement.dataset.mapBasemap !== undefined, null,
      { timeout: stepTimeoutMs, polling: 50 }), 'the basemap', stepTimeoutMs + 1000);

    const dense = await densestCluster(page);
    if (!dense) {
      result.note = 'no cluster in the first view';
      return result;
    }
    const zoomBytes = bytes.received();
    const zoomStart = await now(page);
    await bounded(page.evaluate(([x, y, levels]) => {
      const map = window.benchMap;
      window.benchMoves += 1;
      map.setView(map.containerPointToLatLng([x, y]), map.getZoom() + levels, { animate: false });
    }, [dense.x, dense.y, zoomLevelsIn]), 'the zoom');
    const zoomDrawn = await drawnAfterMove(page, 1, zoom + zoomLevelsIn);
    result.zoom = { ms: zoomDrawn - zoomStart, bytes: bytes.received() - zoomBytes };
    step(`zoomed in after ${result.zoom.ms.toFixed(0)} ms`);

    // Towards the cluster nearest the centre, two levels a step, until a
    // place stands alone there; at the closest zoom a click spreads it.
    let moves = 1;
    for (let tries = 0; tries < 12 && !(await nearestToCentre(page, '.place-pin')); tries += 1) {
      const cluster = await nearestToCentre(page, '.place-cluster');
      if (!cluster) break;
      const target = await bounded(page.evaluate(([x, y]) => {
        const map = window.benchMap;
        const zoomIn = Math.min(map.getZoom() + 2, map.getMaxZoom());
        if (zoomIn === map.getZoom()) return null;
        window.benchMoves += 1;
        map.setView(map.containerPointToLatLng([x, y]), zoomIn, { animate: false });
        return zoomIn;
      }, [cluster.x, cluster.y]), 'a zoom towards a place');
      if (target === null) {
        await bounded(page.mouse.click(cluster.x, cluster.y), 'the click on a cluster');
        await bounded(page.waitForFunction(() => document.querySelectorAll('.place-pin').length > 0, null,
          { timeout: 15000 }), 'the spread', 16000);
        break;
      }
      moves += 1;
      await drawnAfterMove(page, moves, target);
    }
    const pin = await nearestToCentre(page, '.place-pin');
    if (!pin) {
      result.note = 'no place stands alone near the centre';
      return result;
    }
    const popupBytes = bytes.received();
    const popupStart = await now(page);
    await bounded(page.mouse.click(pin.x, pin.y), 'the click on a place');
    await bounded(page.locator('.leaflet-popup-content .maplabel').first().waitFor({ timeout: stepTimeoutMs }),
      'the popup', stepTimeoutMs + 1000);
    const popupAt = await now(page);
    result.popup = { ms: popupAt - popupStart, bytes: bytes.received() - popupBytes };
  } catch (error) {
    result.note = error.message.split('\n')[0];
  } finally {
    if (errors.length) result.note += ` script errors: ${errors.join('; ')}`;
    await bounded(context.close(), 'closing the page', 10000).catch(() => {});
  }
  return result;
}

// The longest wait for a frame during a wheel zoom and during a pan of the
// page opened from disk, as bench/map measures them.
async function gestures(browser, address) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.addInitScript(pageProbes);
  const result = { zoom: null, pan: null, note: '' };
  try {
    await bounded(page.goto(address, { waitUntil: 'commit' }), 'opening');
    await bounded(page.waitForFunction(() => window.benchState === 'ready', null,
      { timeout: stepTimeoutMs, polling: 100 }), 'the first view', stepTimeoutMs + 1000);
    await longestFrameAfter(page, await now(page));
    await page.mouse.move(640, 400);
    const zoomStart = await now(page);
    await page.mouse.wheel(0, -100);
    result.zoom = await longestFrameAfter(page, zoomStart);
    const panStart = await now(page);
    await page.mouse.down();
    for (let k = 1; k <= 10; k += 1) await page.mouse.move(640 - k * 30, 400 - k * 20);
    await page.mouse.up();
    result.pan = await longestFrameAfter(page, panStart);
  } catch (error) {
    result.note = error.message.split('\n')[0];
  } finally {
    await bounded(context.close(), 'closing the page', 10000).catch(() => {});
  }
  return result;
}

function megabytes(bytes) {
  return bytes >= 1048576 ? `${(bytes / 1048576).toFixed(1)} MB` : `${(bytes / 1024).toFixed(0)} kB`;
}

function timeAndBytes(figure) {
  return figure ? `${(figure.ms / 1000).toFixed(2)} s, ${megabytes(figure.bytes)}` : '-';
}

function timeOnly(figure) {
  return figure ? `${(figure.ms / 1000).toFixed(2)} s` : '-';
}

function milliseconds(ms) {
  return ms === null ? '-' : `${ms.toFixed(0)} ms`;
}

// The site of a single group, the baseline of the gestures.
function singleGroupSite(build, work) {
  const tree = path.join(work, 'tree-one');
  fs.mkdirSync(path.join(tree, 'trip'), { recursive: true });
  fs.writeFileSync(path.join(tree, 'trip/location.info'), 'Only place;2020.05.01;47.5,19.05\n');
  const site = path.join(work, 'site-one');
  run(path.join(build, 'src/places/geofold-places'), ['publish', meldDistance, tree, site]);
  return site;
}

function printPublishTable(runs) {
  console.log('\n| tree | groups | geofold -q | publish | publish / geofold | peak: geofold | peak: publish | peak ratio | locs.js | site: bytes, files |');
  console.log('| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |');
  for (const one of runs) {
    console.log(`| ${one.name} | ${one.groups.toLocaleString('en')} | ${one.geofold.seconds.toFixed(2)} s`
      + ` | ${one.publish.seconds.toFixed(2)} s | ${(one.publish.seconds / one.geofold.seconds).toFixed(2)}`
      + ` | ${megabytes(one.geofold.peakKb * 1024)} | ${megabytes(one.publish.peakKb * 1024)}`
      + ` | ${(one.publish.peakKb / one.geofold.peakKb).toFixed(2)} | ${megabytes(one.locsBytes)}`
      + ` | ${megabytes(one.siteSize.bytes)}, ${one.siteSize.files.toLocaleString('en')} |`);
  }
}

// A tree made and published beside geofold -q: its row of the publish
// table, and where the tree, its locs.js and its site are.
function publishTree(tree, build, work, options) {
  const name = `${tree.kind} ${tree.count.toLocaleString('en')}`;
  step(`making the tree ${name}`);
  const folder = makeTree(tree, build, work);
  step('publishing');
  const { geofold, publish, locs, site } = compareRuns(build, folder, work, options);
  const groups = (fs.readFileSync(locs, 'latin1').match(/^\[/gm) || []).length;
  const run = { name, groups, geofold, publish, siteSize: folderSize(site), locsBytes: fs.statSync(locs).size };
  return { run, folder, locs, site };
}

// Publish against geofold -q alone, with no browser.
function publishOnly(build, trees, options) {
  const work = fs.mkdtempSync(path.join(process.env.TMPDIR || os.tmpdir(), 'geofold-publish-bench-'));
  try {
    console.log(`cores: ${os.cpus().length}; ${options.rounds} rounds, the fastest of each`
      + `${options.thumbnails ? '' : '; publish --no-thumbnails'}`);
    const runs = [];
    for (const tree of trees) {
      const { run, folder, site } = publishTree(tree, build, work, options);
      runs.push(run);
      fs.rmSync(folder, { recursive: true, force: true });
      fs.rmSync(site, { recursive: true, force: true });
    }
    printPublishTable(runs);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

async function main() {
  const { build, trees, options } = parseArguments(process.argv.slice(2));
  if (options.publishOnly) {
    publishOnly(build, trees, options);
    return;
  }
  const work = fs.mkdtempSync(path.join(process.env.TMPDIR || os.tmpdir(), 'geofold-publish-bench-'));
  const browser = await launch();
  const server = await startStaticServer(work, { lifetimeMs: 6 * 3600 * 1000 });
  try {
    console.log(`cores: ${os.cpus().length}; Chromium ${browser.version()}; 1280 x 800; `
      + `link ${link.bitsPerSecond / 1e6} Mbit/s, ${link.latency} ms; server: python3 -m http.server on 127.0.0.1`);
    const oneSite = singleGroupSite(build, work);
    const oneGestures = await gestures(browser, pathToFileURL(path.join(oneSite, 'index.html')).href);
    const runs = [];
    const visits = [];
    for (const tree of trees) {
      const { run, folder, locs, site } = publishTree(tree, build, work, options);
      runs.push(run);
      const { name, groups } = run;
      const old = oldPage(locs, work);
      const pages = [
        { page: 'site', served: `${server.origin}/site/index.html`, disk: pathToFileURL(path.join(site, 'index.html')).href },
        { page: 'locs.js', served: `${server.origin}/old/index.html`, disk: pathToFileURL(path.join(old, 'index.html')).href },
      ];
      for (const page of pages) {
        step(`${page.page} over the link`);
        const served = await visit(browser, page.served, true);
        step(`${page.page} from disk`);
        const disk = await visit(browser, page.disk, false);
        const frames = page.page === 'site' ? await gestures(browser, page.disk) : null;
        visits.push({ name, groups, page: page.page, served, disk, frames });
      }
      fs.rmSync(folder, { recursive: true, force: true });
      fs.rmSync(old, { recursive: true, force: true });
      fs.rmSync(site, { recursive: true, force: true });
    }

    printPublishTable(runs);
    console.log(`\nOver the link: time and bytes; from disk: time. Zoom: ${zoomLevelsIn} levels into the densest `
      + 'cluster of the first view, until its view is drawn. Popup: from the click on a place to its label.');
    console.log('| tree | page | link: first view | link: zoom | link: popup | disk: first view | disk: zoom | disk: popup | notes |');
    console.log('| --- | --- | --- | --- | --- | --- | --- | --- | --- |');
    for (const one of visits) {
      console.log(`| ${one.name} | ${one.page} | ${timeAndBytes(one.served.first)} | ${timeAndBytes(one.served.zoom)}`
        + ` | ${timeAndBytes(one.served.popup)} | ${timeOnly(one.disk.first)} | ${timeOnly(one.disk.zoom)}`
        + ` | ${timeOnly(one.disk.popup)} | ${[one.served.note, one.disk.note].filter(Boolean).join('; ')} |`);
    }
    console.log('\nThe longest wait for a frame from disk, against the site of one group '
      + `(wheel zoom ${milliseconds(oneGestures.zoom)}, pan ${milliseconds(oneGestures.pan)}${oneGestures.note ? `; ${oneGestures.note}` : ''}):`);
    console.log('| tree | wheel zoom | more than one group | pan | more than one group | notes |');
    console.log('| --- | --- | --- | --- | --- | --- |');
    for (const one of visits.filter((entry) => entry.frames)) {
      const more = (value, base) => (value === null || base === null ? '-' : `${(value - base).toFixed(0)} ms`);
      console.log(`| ${one.name} | ${milliseconds(one.frames.zoom)} | ${more(one.frames.zoom, oneGestures.zoom)}`
        + ` | ${milliseconds(one.frames.pan)} | ${more(one.frames.pan, oneGestures.pan)} | ${one.frames.note} |`);
    }
  } finally {
    await browser.close().catch(() => {});
    await server.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// measure_first_view.js visits sites the same way.
module.exports = { launch, visit, timeAndBytes, timeOnly, megabytes };

if (require.main === module) {
  main().catch((error) => {
    console.error(`publish bench: ${error.message}`);
    process.exit(1);
  });
}
