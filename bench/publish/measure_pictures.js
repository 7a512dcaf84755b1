// Pictures on the clusters at archive scale: a tree of N places over the
// world (bench/map's generator, 100 places a folder) whose folders' pictures
// are hard links to a few hundred real pictures, so that every group and
// cluster has a thumbnail while the thumbnails stay few; published with
// thumbnails and with --no-thumbnails. For each site: the tiles' bytes, and
// from disk in headless Chromium (1280 x 800) the longest wait for a frame
// during a wheel zoom and during a pan from views at zooms 3, 5 and 8,
// each the median of several visits, beside the same gestures on the site
// of a single group; the sites are visited in turn, so that all meet the
// same state of the machine.
// Usage: node measure_pictures.js BUILD_FOLDER [PLACES [PICTURES [VISITS]]]
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const { chromium, bounded, pageProbes, longestFrameAfter, folderSize } = require('../map/measure_map');

const sourceRoot = path.resolve(__dirname, '../..');
const meldDistance = '-d=0.01';
const stepTimeoutMs = 60000;
// The views the gestures start from, the same on every site: the world's
// clusters, and two closer views of many.
const views = [{ centre: [20, 0], zoom: 3 }, { centre: [30, 10], zoom: 5 }, { centre: [45, 10], zoom: 8 }];

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 1 << 26, ...options });
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')} failed: ${result.stderr}${result.stdout}`);
  return result;
}

// Pictures of seeded noise, each of its own look, as a camera's would be
// after the thumbnailer: every one gives a thumbnail of its own.
function makePictures(folder, count) {
  fs.mkdirSync(folder, { recursive: true });
  const pictures = Array.from({ length: count }, (_, k) => path.join(folder, `p${k}.jpg`));
  pictures.forEach((picture, k) => run('convert', ['-seed', String(k + 1), '-size', '320x240', 'plasma:fractal', picture]));
  return pictures;
}

// The world tree, each folder's photo.jpg a link to one of the pictures.
function makeTree(places, pictures, work) {
  const tree = path.join(work, 'tree');
  run(process.execPath, [path.join(sourceRoot, 'bench/map/generate_world_tree.js'), String(places), tree]);
  let folder = 0;
  for (const year of fs.readdirSync(tree)) {
    for (const trip of fs.readdirSync(path.join(tree, year))) {
      const photo = path.join(tree, year, trip, 'photo.jpg');
      fs.rmSync(photo);
      fs.linkSync(pictures[folder % pictures.length], photo);
      folder += 1;
    }
  }
  run('sync', []);
  return tree;
}

function publish(build, tree, site, extra = []) {
  const start = process.hrtime.bigint();
  run(path.join(build, 'src/places/geofold-places'), ['publish', meldDistance, ...extra, tree, site]);
  return Number(process.hrtime.bigint() - start) / 1e9;
}

function tilesOf(site) {
  const data = path.join(site, 'data');
  return folderSize(path.join(data, fs.readdirSync(data)[0], 'tiles'));
}

// The page's Leaflet map, caught as Leaflet defines itself.
function mapProbe() {
  let leaflet;
  Object.defineProperty(window, 'L', {
    configurable: true,
    get() { return leaflet; },
    set(value) {
      leaflet = value;
      if (value && value.Map && value.Map.addInitHook) value.Map.addInitHook(function catchMap() { window.benchMap = this; });
    },
  });
}

function now(page) {
  return bounded(page.evaluate(() => performance.now()), 'the time');
}

// A wheel zoom in at the centre and a pan, each until the map settles.
async function zoomAndPan(page) {
  await page.mouse.move(640, 400);
  const zoomStart = await now(page);
  await page.mouse.wheel(0, -100);
  const zoom = await longestFrameAfter(page, zoomStart);
  const panStart = await now(page);
  await page.mouse.down();
  for (let k = 1; k <= 10; k += 1) await page.mouse.move(640 - k * 30, 400 - k * 20);
  await page.mouse.up();
  const pan = await longestFrameAfter(page, panStart);
  return { zoom, pan };
}

// The gestures at each view, and how many icons with a picture each drew.
async function visit(browser, site) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.addInitScript(pageProbes);
  await page.addInitScript(mapProbe);
  try {
    await bounded(page.goto(pathToFileURL(path.join(site, 'index.html')).href, { waitUntil: 'commit' }), 'opening');
    await bounded(page.waitForFunction(() => window.benchState === 'ready', null, { timeout: stepTimeoutMs, polling: 100 }),
      'the first view', stepTimeoutMs + 1000);
    const measured = [];
    for (const view of views) {
      await page.evaluate(({ centre, zoom }) => window.benchMap.setView(centre, zoom, { animate: false }), view);
      await longestFrameAfter(page, await now(page));
      const photos = await page.evaluate(() => document.querySelectorAll('.leaflet-marker-icon.with-photo').length);
      measured.push({ ...(await zoomAndPan(page)), photos });
    }
    return measured;
  } finally {
    await bounded(context.close(), 'closing the page', 10000).catch(() => {});
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const [build, placesText = '1000000', picturesText = '300', visitsText = '5'] = process.argv.slice(2);
  if (!build) {
    console.error('usage: node measure_pictures.js BUILD_FOLDER [PLACES [PICTURES [VISITS]]]');
    process.exit(2);
  }
  const places = Number(placesText);
  const visits = Number(visitsText);
  const work = fs.mkdtempSync(path.join(process.env.TMPDIR || os.tmpdir(), 'geofold-pictures-bench-'));
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--disable-background-networking', '--disable-component-update', '--no-first-run'],
  });
  try {
    const pictures = makePictures(path.join(work, 'pictures'), Number(picturesText));
    const tree = makeTree(places, pictures, work);
    const one = path.join(work, 'tree-one', 'trip');
    fs.mkdirSync(one, { recursive: true });
    fs.writeFileSync(path.join(one, 'location.info'), 'Only place;2020.05.01;47.5,19.05\n');
    const sites = [
      { name: 'one group', site: path.join(work, 'site-one'), seconds: publish(build, path.dirname(one), path.join(work, 'site-one')) },
      { name: 'pictures', site: path.join(work, 'site-pictures'), seconds: publish(build, tree, path.join(work, 'site-pictures')) },
      { name: 'no thumbnails', site: path.join(work, 'site-plain'),
        seconds: publish(build, tree, path.join(work, 'site-plain'), ['--no-thumbnails']) },
    ];
    for (const entry of sites) entry.visits = [];
    // The browser's first page loads more slowly than any later one.
    await visit(browser, sites[0].site);
    for (let round = 0; round < visits; round += 1) {
      for (const entry of sites) entry.visits.push(await visit(browser, entry.site));
    }
    console.log(`cores: ${os.cpus().length}; Chromium ${browser.version()}; 1280 x 800; from disk; `
      + `${places.toLocaleString('en')} places, ${pictures.length} pictures; median of ${visits} visits`);
    const header = views.map((view) => `zoom ${view.zoom}: wheel zoom | pan | icons with a picture`).join(' | ');
    console.log(`| site | publish | tiles | ${header} |`);
    console.log(`| --- | --- | --- |${' --- | --- | --- |'.repeat(views.length)}`);
    const base = sites[0];
    const figure = (entry, view, gesture) => {
      const ms = median(entry.visits.map((one) => one[view][gesture]));
      const more = ms - median(base.visits.map((one) => one[view][gesture]));
      return entry === base ? `${ms.toFixed(0)} ms` : `${ms.toFixed(0)} ms (${more >= 0 ? '+' : ''}${more.toFixed(0)})`;
    };
    for (const entry of sites) {
      const tiles = tilesOf(entry.site);
      const cells = views.map((_, view) => `${figure(entry, view, 'zoom')} | ${figure(entry, view, 'pan')}`
        + ` | ${median(entry.visits.map((one) => one[view].photos))}`);
      console.log(`| ${entry.name} | ${entry.seconds.toFixed(1)} s | ${(tiles.bytes / 1048576).toFixed(1)} MB, ${tiles.files} files`
        + ` | ${cells.join(' | ')} |`);
    }
  } finally {
    await browser.close().catch(() => {});
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`pictures bench: ${error.message}`);
  process.exit(1);
});
