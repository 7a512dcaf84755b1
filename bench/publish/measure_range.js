// The date range on a published site at scale: a tree is published, its
// site opened from disk in headless Chromium (1280 x 800), and a range set
// from the control's date fields at the first view, after zooming in, and
// then shown whole with "show all places". Each step is timed from the
// change of the field (or the click) until the page has drawn the range's
// view and the next frame, beside a plain redraw of the same sitting (one
// zoom level in, no range) as the baseline; and the data files each step
// read are counted: date files against the tile files of the view.
// Usage: node measure_range.js BUILD_FOLDER [world:N | trips:N]...
// (bench/publish/run installs what it needs; this reuses its trees).
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const { chromium, bounded, folderSize } = require('../map/measure_map');

const sourceRoot = path.resolve(__dirname, '../..');
const meldDistance = '-d=0.01';
const stepTimeoutMs = 60000;

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 1 << 26, ...options });
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')} failed: ${result.stderr}${result.stdout}`);
  return result;
}

function makeTree(kind, count, build, work) {
  const tree = path.join(work, `tree-${kind}-${count}`);
  if (kind === 'world') run(process.execPath, [path.join(sourceRoot, 'bench/map/generate_world_tree.js'), String(count), tree]);
  else run(path.join(build, 'bench/places/generate_place_tree'), [String(count), tree]);
  run('sync', []);
  return tree;
}

// The site's data files read since `from`, by kind, with their bytes on disk.
function filesRead(requests, from) {
  const read = { tiles: [], dates: [] };
  for (const address of requests.slice(from)) {
    const match = /\/(tiles|dates)\/\d+\/\d+-\d+-\d+\.js/.exec(address);
    if (match) read[match[1]].push(address);
  }
  const bytes = (list) => list.reduce((sum, address) => sum + fs.statSync(new URL(address)).size, 0);
  return { tiles: read.tiles.length, dates: read.dates.length, tileBytes: bytes(read.tiles), dateBytes: bytes(read.dates) };
}

// Runs `act` in the page and resolves to the milliseconds until the page
// says `done` and has drawn the next frame.
function timed(page, act, done, argument) {
  return bounded(page.evaluate(([actText, doneText, value]) => new Promise((resolve) => {
    const act = new Function('value', actText);
    const done = new Function('value', doneText);
    const start = performance.now();
    act(value);
    const check = () => {
      if (done(value)) requestAnimationFrame(() => resolve(performance.now() - start));
      else setTimeout(check, 5);
    };
    check();
  }), [act, done, argument]), 'a step of the range', stepTimeoutMs);
}

const setRange = `
  const [from, to] = value;
  const fields = document.querySelectorAll('.date-fields input[type="date"]');
  fields[0].value = from;
  fields[1].value = to;
  delete document.documentElement.dataset.mapRange;
  fields[1].dispatchEvent(new Event('change'));`;
const rangeDrawn = `return document.documentElement.dataset.mapRange === (value[0] ? value.join('/') : '')
  && document.documentElement.dataset.mapDrawing === undefined;`;

async function measureTree(browser, build, kind, count, work) {
  const tree = makeTree(kind, count, build, work);
  const site = path.join(work, `site-${kind}`);
  const start = process.hrtime.bigint();
  run(path.join(build, 'src/places/geofold-places'), ['publish', '--no-thumbnails', meldDistance, tree, site]);
  const publishSeconds = Number(process.hrtime.bigint() - start) / 1e9;
  const version = fs.readdirSync(path.join(site, 'data'))[0];
  const tiles = folderSize(path.join(site, 'data', version, 'tiles'));
  const dates = folderSize(path.join(site, 'data', version, 'dates'));
  fs.rmSync(tree, { recursive: true, force: true });

  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(pathToFileURL(path.join(site, 'index.html')).href);
  await page.waitForFunction(() => document.documentElement.dataset.mapState === 'ready', null, { timeout: stepTimeoutMs });
  const firstView = filesRead(requests, 0);
  const years = await page.evaluate(() => globalThis.geofoldSiteInfo.years);
  const middle = years[Math.floor(years.length / 2)][0];
  const range = [`${middle}-03-15`, `${middle}-08-20`];

  // The baseline: one zoom level in and back, no range.
  let mark = requests.length;
  const zoomIn = await timed(page, "document.querySelector('.leaflet-control-zoom-in').click();",
    "return document.documentElement.dataset.mapDrawnZoom === String(value) && document.documentElement.dataset.mapDrawing === undefined;",
    Number(await page.evaluate(() => document.documentElement.dataset.mapDrawnZoom)) + 1);
  const zoomInFiles = filesRead(requests, mark);
  await page.evaluate(() => document.querySelector('.leaflet-control-zoom-out').click());
  await page.waitForTimeout(1500);

  mark = requests.length;
  const firstRange = await timed(page, setRange, rangeDrawn, range);
  const firstRangeFiles = filesRead(requests, mark);
  // A second range over the same view: its date files are read already.
  mark = requests.length;
  const secondRange = await timed(page, setRange, rangeDrawn, [`${middle}-05-02`, `${middle + 1}-02-27`]);
  const secondRangeFiles = filesRead(requests, mark);
  // Zoomed in four levels, a range reads the date files of that view.
  await timed(page, setRange, rangeDrawn, ['', '']);
  mark = requests.length;
  for (let k = 0; k < 4; k += 1) {
    await page.evaluate(() => document.querySelector('.leaflet-control-zoom-in').click());
    await page.waitForTimeout(400);
  }
  await page.waitForFunction(() => document.documentElement.dataset.mapDrawing === undefined, null, { timeout: stepTimeoutMs });
  const zoomedInFiles = filesRead(requests, mark);
  mark = requests.length;
  const zoomedRange = await timed(page, setRange, rangeDrawn, range);
  const zoomedRangeFiles = filesRead(requests, mark);
  mark = requests.length;
  const fitAll = await timed(page, "document.querySelector('.fit-all button').click();",
    "return document.documentElement.dataset.mapFitting === undefined && document.documentElement.dataset.mapDrawing === undefined"
    + " && !document.querySelector('.leaflet-zoom-anim, .leaflet-pan-anim');", null);
  const fitAllFiles = filesRead(requests, mark);
  await page.close();
  fs.rmSync(site, { recursive: true, force: true });
  return {
    kind, count, publishSeconds, tiles, dates, firstView, zoomIn, zoomInFiles, zoomedInFiles, range,
    steps: [
      ['a range at the first view', firstRange, firstRangeFiles],
      ['another range, same view', secondRange, secondRangeFiles],
      ['a range, four levels in', zoomedRange, zoomedRangeFiles],
      ['show all places of the range', fitAll, fitAllFiles],
    ],
  };
}

function kilobytes(bytes) {
  return `${(bytes / 1000).toFixed(0)} kB`;
}

async function main() {
  const [build, ...trees] = process.argv.slice(2);
  if (!build) {
    console.error('usage: node measure_range.js BUILD_FOLDER [world:N | trips:N]...');
    process.exit(2);
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'geofold-range-bench-'));
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--disable-background-networking', '--disable-component-update', '--no-first-run',
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'],
  });
  try {
    for (const text of trees.length ? trees : ['world:1000000']) {
      const [kind, count] = text.split(':');
      const figures = await measureTree(browser, path.resolve(build), kind, Number(count), work);
      console.log(`\n${kind} ${figures.count.toLocaleString('en')}: publish --no-thumbnails ${figures.publishSeconds.toFixed(1)} s;`
        + ` tiles ${(figures.tiles.bytes / 1e6).toFixed(1)} MB in ${figures.tiles.files} files,`
        + ` dates ${(figures.dates.bytes / 1e6).toFixed(1)} MB in ${figures.dates.files} files`);
      console.log(`first view: ${figures.firstView.tiles} tile files (${kilobytes(figures.firstView.tileBytes)}),`
        + ` ${figures.firstView.dates} date files; baseline, one zoom level in without a range:`
        + ` ${figures.zoomIn.toFixed(0)} ms, ${figures.zoomInFiles.tiles} tile files`);
      console.log(`four levels in without a range: ${figures.zoomedInFiles.tiles} tile files read on the way`);
      console.log(`range ${figures.range.join(' to ')}:`);
      console.log('| step | redrawn in | date files read | their bytes | tile files read |');
      console.log('| --- | --- | --- | --- | --- |');
      for (const [name, ms, files] of figures.steps) {
        console.log(`| ${name} | ${ms.toFixed(0)} ms | ${files.dates} | ${kilobytes(files.dateBytes)} | ${files.tiles} |`);
      }
    }
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`range bench: ${error.message}`);
  process.exit(1);
});
