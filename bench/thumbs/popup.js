// A popup of ten 24 MP pictures on a published site, served by python's
// http.server on 127.0.0.1 and opened in headless Chromium through an
// emulated link of 20 Mbit/s with a 40 ms round trip: the pictures' bytes
// and the time from the click on the pin until every picture of the popup
// has loaded, with thumbnails and with --no-thumbnails (the full pictures,
// as locs.js shows them), in one sitting.
// Usage: node popup.js BUILD_FOLDER WORK_FOLDER PICTURE...   (ten pictures)
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const sourceRoot = path.resolve(__dirname, '../..');
const { browserOrSkip } = require(path.join(sourceRoot, 'tests/map/browser_setup'));
const { startStaticServer } = require(path.join(sourceRoot, 'tests/map/static_server'));

const link = { bitsPerSecond: 20e6, latency: 40 };
const popupTimeoutMs = 30000;

const [buildArgument, work, ...pictures] = process.argv.slice(2);
const build = buildArgument && path.resolve(buildArgument);
if (!build || !work || pictures.length === 0) {
  console.error('usage: node popup.js BUILD_FOLDER WORK_FOLDER PICTURE...');
  process.exit(2);
}
const { launch } = browserOrSkip(path.join(sourceRoot, 'examples/map'), ['leaflet/dist/leaflet.js']);

function publishSite(root, name, options) {
  const run = spawnSync(path.join(build, 'src/places/geofold-places'), ['publish', ...options, 'photos', name],
    { cwd: root, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`publish failed: ${run.stderr}`);
}

async function openPopup(browser, address) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  const bytesPerSecond = link.bitsPerSecond / 8;
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false, latency: link.latency, downloadThroughput: bytesPerSecond, uploadThroughput: bytesPerSecond,
  });
  const images = new Map();
  let pictureBytes = 0;
  cdp.on('Network.responseReceived', (event) => {
    if (/\.(jpe?g|png)(\?|$)/i.test(event.response.url)) images.set(event.requestId, event.response.url);
  });
  cdp.on('Network.dataReceived', (event) => {
    if (images.has(event.requestId)) pictureBytes += event.encodedDataLength || event.dataLength;
  });
  try {
    await page.goto(address, { waitUntil: 'commit' });
    await page.waitForFunction(() => document.documentElement.dataset.mapState === 'ready', null, { timeout: 60000 });
    const pin = page.locator('.place-pin').first();
    await pin.waitFor({ timeout: 30000 });
    pictureBytes = 0;
    const start = Date.now();
    await pin.click();
    await page.locator('.leaflet-popup-content .maplabel').first().waitFor({ timeout: popupTimeoutMs });
    let complete = true;
    try {
      await page.waitForFunction(() => {
        const shown = [...document.querySelectorAll('.leaflet-popup-content img')];
        return shown.length > 0 && shown.every((image) => image.complete && image.naturalWidth > 0);
      }, null, { timeout: popupTimeoutMs, polling: 50 });
    } catch {
      complete = false;
    }
    const ms = Date.now() - start;
    const count = await page.locator('.leaflet-popup-content img').count();
    return { ms, complete, pictureBytes, count };
  } finally {
    await context.close();
  }
}

async function main() {
  const root = path.join(work, 'popup');
  fs.rmSync(root, { recursive: true, force: true });
  fs.mkdirSync(path.join(root, 'photos/lake'), { recursive: true });
  const lines = pictures.map((picture, index) => {
    const name = path.basename(picture);
    fs.symlinkSync(picture, path.join(root, 'photos/lake', name));
    return `Shore ${index + 1};2009-06-${String(index + 1).padStart(2, '0')};47.5${String(index).padStart(4, '0')},19.0;${name}\n`;
  });
  fs.writeFileSync(path.join(root, 'photos/lake/location.info'), lines.join(''));
  publishSite(root, 'site', []);
  publishSite(root, 'site-full', ['--no-thumbnails']);
  const server = await startStaticServer(root);
  const browser = await launch();
  try {
    for (const [name, label] of [['site', 'thumbnails'], ['site-full', 'full pictures (--no-thumbnails)']]) {
      const result = await openPopup(browser, `${server.origin}/${name}/index.html`);
      console.log(`popup of ${result.count} pictures, ${label}: ${(result.pictureBytes / 1024).toFixed(0)} KB of pictures, `
        + (result.complete ? `complete after ${result.ms} ms` : `not complete after ${result.ms} ms`));
    }
  } finally {
    await browser.close();
    await server.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
