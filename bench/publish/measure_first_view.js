// The first view of a published site, page against page: one tree of N
// groups over the world is published once, and the site is visited with
// each page given (its files put into a copy of the site in place of the
// ones publish copied), in turn, several rounds, over the emulated link
// from a 127.0.0.1 server without Range support and from disk, as
// measure_publish.js visits sites. Reports each visit's first view and the
// view four zoom levels in, and the median of the rounds; with
// FIRST_VIEW_REQUESTS=1 also what each page read before its first view,
// in the order the reads ended, in the first round.
// Usage: node measure_first_view.js BUILD_FOLDER PLACES ROUNDS NAME=PAGE_FOLDER...
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const { bounded } = require('../map/measure_map');
const { launch, visit, megabytes } = require('./measure_publish');
const { startStaticServer } = require('../../tests/map/static_server');

const sourceRoot = path.resolve(__dirname, '../..');
const link = { latency: 40, bitsPerSecond: 20e6 };

function usage() {
  console.error('usage: node measure_first_view.js BUILD_FOLDER PLACES ROUNDS NAME=PAGE_FOLDER...');
  process.exit(2);
}

function run(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 1 << 26 });
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')} failed: ${result.stderr}${result.stdout}`);
  return result;
}

// What publish copies of a page folder: its scripts, stylesheets and pictures.
function copyPageFiles(from, to) {
  for (const entry of fs.readdirSync(from, { withFileTypes: true })) {
    if (entry.isFile() && /\.(js|css|png|svg)$/.test(entry.name) && entry.name !== 'locs.js') {
      fs.copyFileSync(path.join(from, entry.name), path.join(to, entry.name));
    }
  }
}

// A copy of the site (its data hard-linked) that carries the given page.
function siteWithPage(site, page, folder) {
  run('cp', ['-al', site, folder]);
  const info = fs.readFileSync(path.join(site, 'site.js'), 'utf8');
  const version = /"version":'([^']+)'/.exec(info)[1];
  const pageFolder = path.join(folder, version, 'page');
  fs.rmSync(pageFolder, { recursive: true, force: true });
  fs.mkdirSync(pageFolder);
  copyPageFiles(page, pageFolder);
  fs.rmSync(path.join(folder, 'index.html'));
  fs.copyFileSync(path.join(page, 'site.html'), path.join(folder, 'index.html'));
}

// The reads before the first view over the link: address, start and end
// in ms from the navigation, bytes.
async function firstViewReads(browser, address) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  const bytesPerSecond = link.bitsPerSecond / 8;
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false, latency: link.latency, downloadThroughput: bytesPerSecond, uploadThroughput: bytesPerSecond,
  });
  const reads = new Map();
  let origin = null;
  cdp.on('Network.requestWillBeSent', (event) => {
    if (origin === null) origin = event.timestamp;
    reads.set(event.requestId, { url: event.request.url, start: event.timestamp });
  });
  cdp.on('Network.loadingFinished', (event) => {
    const read = reads.get(event.requestId);
    if (read) Object.assign(read, { end: event.timestamp, bytes: event.encodedDataLength });
  });
  try {
    await bounded(page.goto(address, { waitUntil: 'commit' }), 'opening');
    await bounded(page.waitForFunction(() => document.documentElement.dataset.mapState !== undefined, null,
      { timeout: 60000, polling: 20 }), 'the first view', 61000);
    const ready = await page.evaluate(() => performance.now());
    const lines = [...reads.values()].filter((read) => read.end !== undefined)
      .sort((a, b) => a.end - b.end)
      .map((read) => `  ${((read.start - origin) * 1000).toFixed(0).padStart(5)}-${((read.end - origin) * 1000).toFixed(0).padStart(5)} ms`
        + ` ${String(read.bytes).padStart(7)} B ${read.url.replace(/^.*?\/site-[^/]+\//, '')}`);
    return `${lines.join('\n')}\n  state set at ~${ready.toFixed(0)} ms (page clock)`;
  } finally {
    await bounded(context.close(), 'closing the page', 10000).catch(() => {});
  }
}

function median(values) {
  const sorted = values.filter((value) => value !== null).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor((sorted.length - 1) / 2)] : null;
}

async function main() {
  const [build, places, rounds, ...named] = process.argv.slice(2);
  if (!build || !(Number(places) > 0) || !(Number(rounds) > 0) || named.length === 0) usage();
  const pages = named.map((text) => {
    const [name, folder] = text.split('=');
    if (!name || !folder) usage();
    return { name, folder: path.resolve(folder) };
  });
  const work = fs.mkdtempSync(path.join(process.env.TMPDIR || os.tmpdir(), 'geofold-first-view-'));
  const browser = await launch();
  const server = await startStaticServer(work, { lifetimeMs: 3 * 3600 * 1000 });
  try {
    const tree = path.join(work, 'tree');
    run(process.execPath, [path.join(sourceRoot, 'bench/map/generate_world_tree.js'), places, tree]);
    const site = path.join(work, 'published');
    run(path.join(path.resolve(build), 'src/places/geofold-places'), ['publish', '-d=0.01', tree, site]);
    fs.rmSync(tree, { recursive: true, force: true });
    for (const page of pages) siteWithPage(site, page.folder, path.join(work, `site-${page.name}`));
    console.log(`${Number(places).toLocaleString('en')} places; Chromium ${browser.version()}; 1280 x 800; `
      + `link ${link.bitsPerSecond / 1e6} Mbit/s, ${link.latency} ms; load ${os.loadavg().map((x) => x.toFixed(0)).join(' ')}`);
    if (process.env.FIRST_VIEW_REQUESTS) {
      for (const page of pages) {
        console.log(`${page.name}: reads before the first view over the link`);
        console.log(await firstViewReads(browser, `${server.origin}/site-${page.name}/index.html`));
      }
    }
    const results = new Map(pages.map((page) => [page.name, []]));
    console.log('| round | page | link: first view | link: zoom 4 levels | disk: first view | notes |');
    console.log('| --- | --- | --- | --- | --- | --- |');
    for (let round = 1; round <= Number(rounds); round += 1) {
      for (const page of pages) {
        const served = await visit(browser, `${server.origin}/site-${page.name}/index.html`, true);
        const disk = await visit(browser, pathToFileURL(path.join(work, `site-${page.name}`, 'index.html')).href, false);
        results.get(page.name).push({ served, disk });
        const figure = (one) => (one ? `${one.ms.toFixed(0)} ms, ${megabytes(one.bytes)}` : '-');
        console.log(`| ${round} | ${page.name} | ${figure(served.first)} | ${figure(served.zoom)}`
          + ` | ${disk.first ? `${disk.first.ms.toFixed(0)} ms` : '-'} | ${[served.note, disk.note].filter(Boolean).join('; ')} |`);
      }
    }
    console.log(`\nMedians of ${rounds} rounds; load now ${os.loadavg().map((x) => x.toFixed(0)).join(' ')}`);
    console.log('| page | link: first view | bytes | link: zoom 4 levels | bytes | disk: first view |');
    console.log('| --- | --- | --- | --- | --- | --- |');
    for (const page of pages) {
      const visits = results.get(page.name);
      const of = (pick) => median(visits.map(pick));
      const ms = (value) => (value === null ? '-' : `${value.toFixed(0)} ms`);
      const kb = (value) => (value === null ? '-' : megabytes(value));
      console.log(`| ${page.name} | ${ms(of((v) => v.served.first && v.served.first.ms))}`
        + ` | ${kb(of((v) => v.served.first && v.served.first.bytes))}`
        + ` | ${ms(of((v) => v.served.zoom && v.served.zoom.ms))} | ${kb(of((v) => v.served.zoom && v.served.zoom.bytes))}`
        + ` | ${ms(of((v) => v.disk.first && v.disk.first.ms))} |`);
    }
  } finally {
    await browser.close().catch(() => {});
    await server.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`first view bench: ${error.message}`);
  process.exit(1);
});
