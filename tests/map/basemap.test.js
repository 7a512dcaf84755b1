// The page's own basemap in headless Chromium, opened from disk with the
// network cut off (every request that is not for a file or 127.0.0.1 is
// aborted and counted): on locs.js and on a published site, the land and
// the borders are drawn beneath the markers once the first view is; a site
// published with --no-online-tiles sends no request off the machine at
// all, while one published without it still asks the tile server. Makes
// the README's screenshot (basemap-map.png among the artefacts), taken
// offline.
// Environment: GEOFOLD_BINARY, GEOFOLD_PLACES_BINARY, GEOFOLD_MAP_PAGE,
// GEOFOLD_SAMPLE_TREE, GEOFOLD_ARTEFACTS.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const { browserTest, skipWhole, runProgram, copyPage } = require('./browser_setup');

const pageSource = process.env.GEOFOLD_MAP_PAGE;
const sampleTree = process.env.GEOFOLD_SAMPLE_TREE;
const artefacts = process.env.GEOFOLD_ARTEFACTS;
const { temporaryFolder, openPage } = browserTest({
  pageSource, libraries: ['leaflet/dist/leaflet.js', 'supercluster/dist/supercluster.min.js'], prefix: 'geofold-basemap',
});
if (!fs.existsSync(path.join(pageSource, 'basemap.js'))) {
  skipWhole('examples/map/basemap.js is not made (npm install of examples/map makes it)');
}

// The page as in the source tree, beside a locs.js of the sample tree.
function locsPage() {
  const folder = path.join(temporaryFolder('locs'), 'page');
  copyPage(pageSource, folder);
  runProgram(process.env.GEOFOLD_BINARY, ['-q', sampleTree], { cwd: folder });
  return folder;
}

function publishedSite(options) {
  const site = path.join(temporaryFolder('site'), 'site');
  runProgram(process.env.GEOFOLD_PLACES_BINARY, ['publish', ...options, sampleTree, site], { cwd: os.tmpdir() });
  return site;
}

// The basemap's drawn paths in view: how many, and how many pixels of the
// viewport their boxes cover, land and borders apart.
function basemapDrawn(page) {
  return page.evaluate(() => {
    const pane = document.querySelector('.leaflet-basemap-pane');
    const shapes = (selector) => [...(pane ? pane.querySelectorAll(selector) : [])]
      .filter((shape) => (shape.getAttribute('d') || '').length > 10)
      .map((shape) => shape.getBoundingClientRect())
      .filter((box) => box.right > 0 && box.bottom > 0 && box.left < innerWidth && box.top < innerHeight);
    const below = pane && Number(getComputedStyle(pane).zIndex)
      < Number(getComputedStyle(document.querySelector('.leaflet-tile-pane')).zIndex);
    return {
      state: document.documentElement.dataset.mapBasemap,
      land: shapes('path.basemap-land').length,
      borders: shapes('path.basemap-border').length,
      belowTiles: below,
      markers: document.querySelectorAll('.leaflet-marker-icon').length,
      landFill: pane && pane.querySelector('path.basemap-land')
        ? getComputedStyle(pane.querySelector('path.basemap-land')).fill : null,
    };
  });
}

function drawnZoom(page) {
  return page.evaluate(() => Number(document.documentElement.dataset.mapDrawnZoom));
}

// Clicks the zoom control `steps` times (out when negative), each once the
// zoom before has ended.
async function zoomBy(page, steps) {
  const button = page.locator(steps < 0 ? '.leaflet-control-zoom-out' : '.leaflet-control-zoom-in');
  for (let step = 0; step < Math.abs(steps); step += 1) {
    await button.click();
    await page.waitForFunction(() => !document.querySelector('.leaflet-zoom-anim')
      && document.documentElement.dataset.mapDrawing === undefined);
    await page.waitForTimeout(300);
  }
}

function assertBasemap(drawn) {
  assert.equal(drawn.state, 'drawn');
  assert.ok(drawn.land > 0, 'no land drawn in view');
  assert.ok(drawn.borders > 0, 'no border drawn in view');
  assert.equal(drawn.belowTiles, true, 'the basemap is not beneath the tiles');
  assert.ok(drawn.markers > 0, 'no marker over the basemap');
  assert.equal(drawn.landFill, 'rgb(246, 244, 238)');
}

test('the page on locs.js draws its basemap offline, with the tile server still asked', async () => {
  const folder = locsPage();
  const { page, problems, offMachine } = await openPage(pathToFileURL(path.join(folder, 'index.html')).href);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.mapState), 'ready');
  assertBasemap(await basemapDrawn(page));
  assert.ok(offMachine.length > 0, 'the online tiles were not asked for');
  assert.deepEqual(problems, []);
  await page.close();
});

test('a site published with --no-online-tiles sends no request off the machine', async () => {
  const site = publishedSite(['--no-online-tiles']);
  const { page, problems, offMachine } = await openPage(pathToFileURL(path.join(site, 'index.html')).href);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.mapState), 'ready');
  assertBasemap(await basemapDrawn(page));
  // Zoomed out to the whole world and in again: still nothing leaves.
  const firstZoom = await drawnZoom(page);
  await zoomBy(page, -6);
  assert.ok(await drawnZoom(page) < firstZoom);
  assert.ok((await basemapDrawn(page)).land > 0);
  await zoomBy(page, 2);
  if (artefacts) {
    fs.mkdirSync(artefacts, { recursive: true });
    await page.mouse.move(0, 0);
    await page.screenshot({ path: path.join(artefacts, 'basemap-map.png') });
  }
  assert.deepEqual(offMachine, []);
  assert.deepEqual(problems, []);
  await page.close();
});

test('a site published without --no-online-tiles draws the basemap and asks the tile server', async () => {
  const site = publishedSite([]);
  const { page, problems, offMachine } = await openPage(pathToFileURL(path.join(site, 'index.html')).href);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.mapState), 'ready');
  assertBasemap(await basemapDrawn(page));
  assert.ok(offMachine.length > 0, 'the online tiles were not asked for');
  assert.ok(offMachine.every((address) => /\/\d+\/\d+\/\d+\.png$/.test(address)), offMachine.join(' '));
  assert.deepEqual(problems, []);
  await page.close();
});
