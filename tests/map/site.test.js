// The site that geofold-places publish writes, in headless Chromium: the
// site of a real tree opened from disk and served on 127.0.0.1 by a server
// that does not answer Range requests (python3 -m http.server), with the
// photo tree beside it. What a visitor sees (the first view, a cluster
// parting on a click, labels, search, hostile titles as text, links that
// reach the real files), that the page loads only what it needs, and that
// a visitor reading while the site is published again reads the old site
// or the new one, never a mix.
// Environment: GEOFOLD_BINARY, GEOFOLD_PLACES_BINARY, GEOFOLD_MAP_PAGE.
'use strict';

const { test, before } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const vm = require('node:vm');
const zlib = require('node:zlib');

const { browserTest, environment, runProgram, writeTree, loadMarkers, seededRandom } = require('./browser_setup');
const { startStaticServer, requestFirstBytes } = require('./static_server');

const pageSource = process.env.GEOFOLD_MAP_PAGE;
const meldDistance = '-d=0.001';
const { temporaryFolder, openPage } = browserTest({ pageSource, libraries: ['leaflet/dist/leaflet.js'], prefix: 'geofold-site' });

// A picture of one colour, so that a thumbnail that loads has a width.
function pngPicture([red, green, blue]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc32 = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const typed = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(typed));
    return Buffer.concat([length, typed, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(4, 0);
  header.writeUInt32BE(3, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.from([0, ...Array(4).fill([red, green, blue]).flat()]);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat([row, row, row]))), chunk('IEND', Buffer.alloc(0))]);
}

// --- the tree ---

// Markup, quotes and a line separator, in a title and in a folder's name.
const hostileTitle = 'Wawel\'s <i>hill</i> & "Smok" \u2028<img src=x onerror="window.injected=1">';
const hostileFolder = 'krakow/<b onmouseover="window.injected=2">dragon & "den"';

// With -d=0.001 the six lake places (less than a metre apart) become one
// group, and the six square corners, three metres apart, stay six groups
// that no zoom parts.
const lakePlaces = [
  { title: 'Lake shore', line: 'Lake shore;2009.06.03;47.5,19.0', date: '2009 June 03', thumbnail: 'boat.png' },
  { title: 'Boat house', line: 'Boat house;2009-06-05;47.500001,19.000001;boat.png', date: '2009 June 05', thumbnail: 'boat.png' },
  { title: 'Pier', line: 'Pier;2009.06.06;47.500002,19.0;pier.png', date: '2009 June 06', thumbnail: 'pier.png' },
  { title: 'Reeds', line: 'Reeds;2009.06.07;47.5,19.000002;reeds.png', date: '2009 June 07', thumbnail: 'reeds.png' },
  { title: 'Swans', line: 'Swans;2009.06.08;47.500001,19.0;pier.png', date: '2009 June 08', thumbnail: 'pier.png' },
  { title: 'Sunset', line: 'Sunset;2009.06.09;47.5,19.000001;reeds.png', date: '2009 June 09', thumbnail: 'reeds.png' },
];
const squareTitles = [1, 2, 3, 4, 5, 6].map((corner) => `Square corner ${corner}`);

// { relative path: bytes or text }: 3,000 places over Europe in thirty
// folders, and the places the checks look for. `suffix` is added to the
// lake's titles, so that two publishes of the tree can be told apart;
// `extra` places spread over the world make a publish take a while.
function treeFiles({ suffix = '', extra = 0 } = {}) {
  const random = seededRandom(20090603);
  const files = {};
  for (let folder = 0; folder < 30; folder += 1) {
    const lines = [];
    for (let place = 0; place < 100; place += 1) {
      lines.push(`Place ${folder * 100 + place};2015.03.${String(1 + (place % 28)).padStart(2, '0')};`
        + `${(36 + random() * 24).toFixed(5)},${(-10 + random() * 40).toFixed(5)}\n`);
    }
    files[`trips/trip-${folder}/location.info`] = lines.join('');
  }
  for (let folder = 0; folder * 500 < extra; folder += 1) {
    const lines = [];
    for (let place = folder * 500; place < Math.min(extra, folder * 500 + 500); place += 1) {
      lines.push(`World ${place};2016.01.01;${(Math.asin(random() * 2 - 1) * 180 / Math.PI).toFixed(6)},`
        + `${(random() * 360 - 180).toFixed(6)}\n`);
    }
    files[`world/part-${folder}/location.info`] = lines.join('');
  }
  files['lake/location.info'] = lakePlaces.map((place) => {
    const [title, ...rest] = place.line.split(';');
    return `${[title + suffix, ...rest].join(';')}\n`;
  }).join('');
  files['lake/boat.png'] = pngPicture([200, 40, 40]);
  files['lake/pier.png'] = pngPicture([40, 200, 40]);
  files['lake/reeds.png'] = pngPicture([40, 40, 200]);
  files['square/location.info'] = squareTitles.map((title, k) => {
    const angle = Math.PI * 2 * k / squareTitles.length;
    return `${title};2016.05.01;${(48.8566 + 0.000027 * Math.sin(angle)).toFixed(7)},`
      + `${(2.3522 + 0.00004 * Math.cos(angle)).toFixed(7)}\n`;
  }).join('');
  files[`${hostileFolder}/location.info`] = `${hostileTitle};2022.08.01;50.0540,19.9354;den.png\n`;
  files[`${hostileFolder}/den.png`] = pngPicture([90, 90, 90]);
  // A second member, which only a search of every place's title finds.
  files['marseille/location.info'] = 'Harbour view;2018.05.01;43.2965,5.3698\nCaf\u00e9 du port;2018.05.02;43.296505,5.369805\n';
  // Equal titles, told apart by date and folder.
  files['prague/old-town/location.info'] = 'Old town;2017.04.02;50.0875,14.4213\n';
  files['tallinn/old-town/location.info'] = 'Old town;2019.07.20;59.4370,24.7536\n';
  // Found by its folder's name only.
  files['harbour-days/location.info'] = 'Fish market;2020.09.01;60.39,5.32\n';
  // A decimal comma: latitude 47, longitude 5622, off the map.
  files['austria/location.info'] = 'Hallstatt;2019.07.14;47,5622;13,6493\n';
  return files;
}

function publish(tree, site) {
  runProgram(process.env.GEOFOLD_PLACES_BINARY, ['publish', meldDistance, tree, site]);
}

// Resolves once a publish that runs beside the test has ended well.
function publishBeside(tree, site) {
  return new Promise((resolve, reject) => {
    const run = spawn(process.env.GEOFOLD_PLACES_BINARY, ['publish', meldDistance, tree, site],
      { env: environment(), stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    run.stderr.on('data', (chunk) => { errors += chunk; });
    run.on('error', reject);
    run.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`publish failed: ${errors}`))));
  });
}

// The groups of locs.js that geofold writes for the same tree and -d.
function referenceEntries(tree) {
  const out = temporaryFolder('reference');
  runProgram(process.env.GEOFOLD_BINARY, ['-q', meldDistance, tree], { cwd: out });
  return loadMarkers(path.join(out, 'locs.js'));
}

function siteVersion(site) {
  let described = null;
  vm.runInContext(fs.readFileSync(path.join(site, 'site.js'), 'utf8'), vm.createContext({ geofoldSite: (value) => { described = value; } }));
  return described.version;
}

function filesBelow(folder) {
  return fs.readdirSync(folder, { recursive: true }).filter((name) => fs.statSync(path.join(folder, name)).isFile());
}

// --- the browser ---

// Side by side, as publish's relative links expect: ROOT/photos, ROOT/site.
let root;
let entries;
before(() => {
  root = temporaryFolder('root');
  writeTree(path.join(root, 'photos'), treeFiles());
  publish(path.join(root, 'photos'), path.join(root, 'site'));
  entries = referenceEntries(path.join(root, 'photos'));
});

async function settle(page, { zoomOtherThan } = {}) {
  await page.waitForFunction((oldZoom) => {
    const root = document.documentElement.dataset;
    const popup = document.querySelector('.leaflet-popup');
    const images = [...document.querySelectorAll('.leaflet-popup-content img')];
    return root.mapDrawing === undefined && root.mapDrawnZoom !== undefined
      && (oldZoom === undefined || root.mapDrawnZoom !== String(oldZoom))
      && !document.querySelector('.leaflet-pan-anim, .leaflet-zoom-anim')
      && (!popup || getComputedStyle(popup).opacity === '1')
      && images.every((image) => image.complete);
  }, zoomOtherThan);
  await page.waitForTimeout(300);
}

function markerNamed(page, name) {
  return page.locator(`.leaflet-marker-icon[aria-label="${name.replace(/["\\]/g, '\\$&')}"]`);
}

function drawnZoom(page) {
  return page.evaluate(() => Number(document.documentElement.dataset.mapDrawnZoom));
}

function markersInView(page) {
  return page.evaluate(() => [...document.querySelectorAll('.leaflet-marker-icon')].flatMap((element) => {
    const box = element.getBoundingClientRect();
    const centreX = box.left + box.width / 2;
    const centreY = box.top + box.height / 2;
    if (centreX < 0 || centreY < 0 || centreX > innerWidth || centreY > innerHeight) return [];
    const isCluster = element.classList.contains('place-cluster');
    const count = isCluster ? Number(element.getAttribute('aria-label').replace(/[^0-9]/g, '')) : 1;
    return [{ isCluster, count, label: element.getAttribute('aria-label'), box: [box.left, box.top, box.right, box.bottom] }];
  }));
}

// Types into the search box and waits for the matches of the text, which
// may take a read: the list of an earlier text is emptied first.
async function search(page, text) {
  const box = page.getByRole('combobox', { name: 'Find a place by its title' });
  const options = page.locator('#place-search-matches [role="option"]');
  await box.fill('');
  await options.first().waitFor({ state: 'detached' });
  await box.fill(text);
  await options.first().waitFor();
  return options;
}

async function chooseFirstMatch(page) {
  await page.keyboard.press('Enter');
  await page.locator('.leaflet-popup-content').waitFor();
  await settle(page);
}

async function closePopup(page) {
  await page.locator('.leaflet-popup-close-button').click();
  await page.locator('.leaflet-popup').waitFor({ state: 'detached' });
}

async function tooltipOf(page, pin) {
  await page.mouse.move(0, 0);
  await page.waitForFunction(() => !document.querySelector('.leaflet-tooltip'));
  await pin.hover();
  const tooltip = page.locator('.leaflet-tooltip');
  await tooltip.waitFor();
  return tooltip;
}

// The links of the open popup: those of the titles, and those of the
// pictures with the address of the thumbnail each shows.
function popupLinks(page) {
  return page.locator('.leaflet-popup-content a').evaluateAll((anchors) => anchors.map((anchor) => {
    const image = anchor.querySelector('img');
    return { href: anchor.href, title: Boolean(anchor.querySelector('h2')), image: image ? image.src : null };
  }));
}

// The titles lead to the lake's folder, the thumbnails to their pictures
// in the tree; the thumbnails are the site's own.
async function checkLakeLinks(page, photos) {
  const links = await popupLinks(page);
  assert.deepEqual(links.filter((link) => link.title).map((link) => link.href), lakePlaces.map(() => `${photos}lake/`));
  const pictures = links.filter((link) => link.image);
  assert.deepEqual(pictures.map((link) => link.href).sort(), lakePlaces.map((place) => `${photos}lake/${place.thumbnail}`).sort());
  const thumbnails = new URL('thumbnails/', page.url()).href;
  assert.ok(pictures.every((link) => link.image.startsWith(thumbnails)), pictures.map((link) => link.image).join(' '));
}

// The lake's popup: every place with its date, its thumbnail loaded, and
// the links.
async function checkLakePopup(page, photos) {
  const popup = page.locator('.leaflet-popup-content');
  const text = await popup.innerText();
  for (const place of lakePlaces) {
    assert.ok(text.includes(place.title), `the popup lacks ${place.title}`);
    assert.ok(text.includes(place.date), `the popup lacks the date of ${place.title}`);
  }
  await page.waitForFunction(() => [...document.querySelectorAll('.leaflet-popup-content img')].every((image) => image.complete));
  const widths = await popup.locator('img').evaluateAll((images) => images.map((image) => image.naturalWidth));
  assert.equal(widths.length, lakePlaces.length);
  assert.ok(widths.every((width) => width > 0), 'a thumbnail did not load');
  await checkLakeLinks(page, photos);
}

// The version folder of each data file the page asked for.
function versionsRead(requests) {
  return new Set(requests.map((address) => /\/(data\/[^/]+\/)/.exec(address)).filter(Boolean).map((match) => match[1]));
}

// What a visitor does on the site at `address`, whose photos are at
// `photos` (an address ending in "/"); the same from disk and served.
async function visitSite(address, photos) {
  const { page, problems, requests } = await openPage(address);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.mapState), 'ready',
    await page.locator('#message').textContent());
  const drawnGroups = entries.filter((entry) => Math.abs(entry[1]) <= 90 && Math.abs(entry[2]) <= 180).length;
  assert.equal(await page.evaluate(() => document.documentElement.dataset.mapGroups), String(drawnGroups));
  await settle(page);

  // The first view reads what it draws with, and nothing it does without:
  // the search, the date range's control and the basemap come after it.
  const fileName = (address) => new URL(address).pathname.replace(/^.*\//, '');
  const readFirst = (await page.evaluate(() => window.readAtFirstView)).map(fileName);
  const drawnWith = ['leaflet.js', 'leaflet.css', 'map.css', 'cluster_layer.js', 'site_clusters.js', 'map.js'];
  assert.deepEqual(drawnWith.filter((name) => !readFirst.includes(name)), [], `read first: ${readFirst.join(' ')}`);
  assert.ok(readFirst.some((name) => /^\d+-\d+-\d+\.js$/.test(name)), 'no tile read for the first view');
  const later = ['search.js', 'site_search.js', 'date_range_control.js'];
  const unneeded = ['cluster_index.js', 'basemap.js', ...later];
  assert.deepEqual(unneeded.filter((name) => readFirst.includes(name)), [], 'read before the first view');
  assert.deepEqual(later.filter((name) => !requests.map(fileName).includes(name)), [], 'not read after the first view');
  const basemap = fs.existsSync(path.join(pageSource, 'basemap.js')) ? 'drawn' : 'none';
  assert.equal(await page.evaluate(() => document.documentElement.dataset.mapBasemap), basemap);

  // The first view: clusters whose numbers add up to every group on the map.
  const first = await markersInView(page);
  assert.ok(first.filter((marker) => marker.isCluster).length > 1, 'no clusters at the first view');
  assert.equal(first.reduce((sum, marker) => sum + marker.count, 0), drawnGroups, 'counts in view');
  assert.ok(await page.locator('.leaflet-marker-icon').count() < 200, 'markers outside the view are drawn');
  const note = page.locator('#note');
  assert.match(await note.textContent(), /1 place is left out.*"Hallstatt"/s);

  // A click on the largest cluster zooms in until it parts.
  const largest = first.reduce((best, marker) => (marker.count > best.count ? marker : best));
  const firstZoom = await drawnZoom(page);
  await page.mouse.click((largest.box[0] + largest.box[2]) / 2, (largest.box[1] + largest.box[3]) / 2);
  await settle(page, { zoomOtherThan: firstZoom });
  assert.ok(await drawnZoom(page) > firstZoom, 'the click did not zoom in');
  const parted = await markersInView(page);
  assert.ok(Math.max(...parted.map((marker) => marker.count)) < largest.count, 'the cluster did not part');
  assert.ok(parted.reduce((sum, marker) => sum + marker.count, 0) >= largest.count, 'the parts are not all in view');
  // Enter on a cluster zooms in as a click does.
  const partedZoom = await drawnZoom(page);
  const cluster = parted.find((marker) => marker.isCluster);
  await page.evaluate(([x, y]) => document.elementFromPoint(x, y).closest('.place-cluster').focus(),
    [(cluster.box[0] + cluster.box[2]) / 2, (cluster.box[1] + cluster.box[3]) / 2]);
  await page.keyboard.press('Enter');
  await settle(page, { zoomOtherThan: partedZoom });
  assert.ok(await drawnZoom(page) > partedZoom, 'Enter on a cluster did not zoom in');

  // Search in any case; choosing flies there and opens the label, read
  // from the site's label files; the pin's own popup shows it too.
  assert.deepEqual(await (await search(page, 'lAKE sHORE')).allTextContents(), ['Lake shore']);
  await chooseFirstMatch(page);
  await checkLakePopup(page, photos);
  await closePopup(page);
  const lakePin = markerNamed(page, 'Lake shore');
  assert.equal(await (await tooltipOf(page, lakePin)).textContent(), 'Lake shore');
  await lakePin.click();
  await page.locator('.leaflet-popup-content .maplabel').first().waitFor();
  await settle(page);
  await checkLakePopup(page, photos);
  await closePopup(page);

  // Every place's title is searched, a group's second member too.
  assert.deepEqual(await (await search(page, 'caf\u00e9')).allTextContents(), ['Caf\u00e9 du port']);
  await chooseFirstMatch(page);
  const harbour = await page.locator('.leaflet-popup-content').innerText();
  assert.ok(harbour.includes('Harbour view') && harbour.includes('Caf\u00e9 du port'), harbour);
  await closePopup(page);
  // Equal titles say their date and folder; a folder's name is searched.
  const towns = await (await search(page, 'old town')).allTextContents();
  assert.equal(towns.length, 2, towns.join(' | '));
  assert.ok(towns.some((town) => /^Old town.*2017-04-02.*prague\/old-town/.test(town)), towns.join(' | '));
  assert.ok(towns.some((town) => /^Old town.*2019-07-20.*tallinn\/old-town/.test(town)), towns.join(' | '));
  const byFolder = await (await search(page, 'harbour')).allTextContents();
  assert.ok(byFolder[0].startsWith('Harbour view'), byFolder.join(' | '));
  assert.ok(byFolder.some((match) => /^Fish market.*harbour-days/.test(match)), byFolder.join(' | '));

  // At the closest zoom the square's six groups stay one cluster, which
  // spreads apart when clicked.
  await search(page, 'square corner 1');
  await chooseFirstMatch(page);
  assert.equal(await drawnZoom(page), 19);
  await closePopup(page);
  await markerNamed(page, '6 places').click();
  await page.waitForFunction(() => document.querySelectorAll('.place-pin').length === 6);
  const pins = page.locator('.place-pin');
  const titles = [];
  for (let k = 0; k < 6; k += 1) titles.push(await (await tooltipOf(page, pins.nth(k))).textContent());
  assert.deepEqual(titles.sort(), squareTitles);
  await pins.first().click();
  await page.locator('.leaflet-popup-content .maplabel').first().waitFor();
  assert.match(await page.locator('.leaflet-popup-content').innerText(), /Square corner \d/);
  await closePopup(page);

  // A hostile title and folder name stay text in the list, the popup and
  // the tooltip, and the popup's picture comes from the real folder.
  const hostileMatches = await search(page, 'WAWEL');
  assert.deepEqual(await hostileMatches.allTextContents(), [hostileTitle]);
  assert.equal(await hostileMatches.locator('*').count(), 0, 'the list holds markup');
  const dragonMatches = await search(page, 'dragon');
  assert.deepEqual(await dragonMatches.allTextContents(), [`${hostileTitle}2022-08-01 \u00b7 ${hostileFolder}`]);
  assert.equal(await dragonMatches.locator('*:not(span.match-detail)').count(), 0, 'the list holds markup');
  await chooseFirstMatch(page);
  const popup = page.locator('.leaflet-popup-content');
  assert.ok((await popup.textContent()).includes(hostileTitle), 'the popup lacks the exact title');
  assert.equal(await popup.locator('i, b').count(), 0, 'a name became markup');
  await page.waitForFunction(() => [...document.querySelectorAll('.leaflet-popup-content img')].every((image) => image.complete));
  const widths = await popup.locator('img').evaluateAll((images) => images.map((image) => image.naturalWidth));
  assert.equal(widths.length, 1, 'a name became a picture');
  assert.ok(widths[0] > 0, 'the thumbnail of the hostile folder did not load');
  const inTree = (address) => decodeURIComponent(new URL(address).pathname);
  const denLinks = await popupLinks(page);
  assert.deepEqual(denLinks.map((link) => inTree(link.href)),
    [`${inTree(photos)}${hostileFolder}/`, `${inTree(photos)}${hostileFolder}/den.png`]);
  await closePopup(page);
  const tooltip = await tooltipOf(page, markerNamed(page, hostileTitle));
  assert.equal(await tooltip.textContent(), hostileTitle);
  assert.equal(await tooltip.locator('*:not(span)').count(), 0, 'the tooltip holds markup');
  assert.equal(await page.evaluate(() => window.injected), undefined, 'a name ran as script');

  // Only what was needed was read: a share of the tiles, the labels of the
  // groups opened, the search parts of the words typed.
  const version = siteVersion(path.join(root, 'site'));
  assert.deepEqual([...versionsRead(requests)], [version]);
  const versionFolder = path.join(root, 'site', version);
  const read = (folder) => new Set(requests.map((address) => new RegExp(`/${folder}/(.+)$`).exec(address)).filter(Boolean).map((match) => match[1]));
  const tilesRead = read('tiles');
  assert.ok(tilesRead.size < filesBelow(path.join(versionFolder, 'tiles')).length / 2, `${tilesRead.size} tile files read`);
  assert.ok(read('labels').size <= 5, `label files read: ${[...read('labels')].join(' ')}`);
  const hex = (key) => Buffer.from(key, 'utf8').toString('hex');
  const typedKeys = ['la', 'ca', 'ol', 'ha', 'sq', 'wa', 'dr'].map((key) => `${hex(key)}.js`);
  const searchRead = [...read('search')].filter((name) => name !== 'keys.js');
  assert.ok(searchRead.length > 0 && searchRead.every((name) => typedKeys.some((key) => name.startsWith(key.slice(0, 4)))),
    `search parts read: ${searchRead.join(' ')}`);
  assert.deepEqual(problems, []);
  await page.close();
}

test('the published site opened from disk', async () => {
  await visitSite(pathToFileURL(path.join(root, 'site', 'index.html')).href, pathToFileURL(path.join(root, 'photos')).href + '/');
});

test('the published site served by a server without Range support', async () => {
  const server = await startStaticServer(root, { lifetimeMs: 120000 });
  try {
    const version = siteVersion(path.join(root, 'site'));
    const probe = await requestFirstBytes(`${server.origin}/site/${version}labels/0.js`);
    assert.equal(probe.status, 200, 'the server answers Range requests; the test needs one that does not');
    await visitSite(`${server.origin}/site/index.html`, `${server.origin}/photos/`);
  } finally {
    await server.stop();
  }
});

// The lake's titles in the open popup, or null when none is open.
async function lakeTitlesShown(page, photos) {
  await search(page, 'lake');
  await chooseFirstMatch(page);
  const text = await page.locator('.leaflet-popup-content').innerText();
  await checkLakeLinks(page, photos);
  await closePopup(page);
  return text;
}


// Every lake title of the text carries the suffix, or none does.
function lakeSuffixOf(text) {
  const withSuffix = lakePlaces.filter((place) => text.includes(`${place.title} (second)`)).length;
  const without = lakePlaces.filter((place) => text.includes(place.title) && !text.includes(`${place.title} (second)`)).length;
  assert.ok((withSuffix === lakePlaces.length && without === 0) || (without === lakePlaces.length && withSuffix === 0),
    `a mix of two publishes: ${text}`);
  return withSuffix > 0 ? ' (second)' : '';
}

test('a visitor reading while the site is published again reads one publish, old or new', async () => {
  const folder = temporaryFolder('again');
  const photos = path.join(folder, 'photos');
  const site = path.join(folder, 'site');
  // Large enough that the second publish takes a few seconds.
  writeTree(photos, treeFiles({ extra: 200000 }));
  publish(photos, site);
  const firstVersion = siteVersion(site);
  const server = await startStaticServer(folder, { lifetimeMs: 240000 });
  try {
    const address = `${server.origin}/site/index.html`;
    const photosAddress = `${server.origin}/photos/`;
    const early = await openPage(address);
    assert.equal(lakeSuffixOf(await lakeTitlesShown(early.page, photosAddress)), '');

    writeTree(photos, treeFiles({ extra: 200000, suffix: ' (second)' }));
    let published = false;
    const publishing = publishBeside(photos, site).then(() => { published = true; });
    // Visitors come while it runs, and the early one keeps reading.
    const visitors = [];
    const newVisitor = async (after) => {
      await new Promise((resolve) => { setTimeout(resolve, after); });
      const cameWhilePublishing = !published;
      const visitor = await openPage(address);
      assert.equal(await visitor.page.evaluate(() => document.documentElement.dataset.mapState), 'ready');
      visitor.suffix = lakeSuffixOf(await lakeTitlesShown(visitor.page, photosAddress));
      visitor.cameWhilePublishing = cameWhilePublishing;
      return visitor;
    };
    const earlyReadsOn = async () => {
      await early.page.getByRole('button', { name: 'Show all places' }).click();
      await settle(early.page);
      assert.equal(lakeSuffixOf(await lakeTitlesShown(early.page, photosAddress)), '');
    };
    // Three at a time, spread over the publish.
    do {
      const [, ...come] = await Promise.all([earlyReadsOn(), newVisitor(0), newVisitor(400), newVisitor(800)]);
      visitors.push(...come);
    } while (!published && visitors.length < 30);
    await publishing;
    console.log(`# visitors who came while the site was published again: ${visitors.filter((visitor) => visitor.cameWhilePublishing).length}`);
    const late = await openPage(address);
    late.suffix = lakeSuffixOf(await lakeTitlesShown(late.page, photosAddress));
    assert.equal(late.suffix, ' (second)');
    const secondVersion = siteVersion(site);
    assert.notEqual(secondVersion, firstVersion);

    // Each visitor read the files of one publish only, the one its titles show.
    for (const visitor of [early, ...visitors, late]) {
      const versions = [...versionsRead(visitor.requests)];
      assert.equal(versions.length, 1, `one visitor read ${versions.join(' and ')}`);
      if (visitor.suffix !== undefined) assert.equal(versions[0], visitor.suffix ? secondVersion : firstVersion);
      assert.deepEqual(visitor.problems, []);
    }
    assert.deepEqual([...versionsRead(early.requests)], [firstVersion]);

    // A third publish removes the first one's files: the early visitor,
    // asking for a search part it has not read, is told to reload, and
    // reads nothing of the later publishes.
    publish(photos, site);
    const box = early.page.getByRole('combobox', { name: 'Find a place by its title' });
    await box.fill('harbour');
    await early.page.waitForFunction(() => document.documentElement.dataset.mapState === 'published-again');
    assert.match(await early.page.locator('#message').textContent(), /published again.*Reload the page/s);
    assert.deepEqual([...versionsRead(early.requests)], [firstVersion]);
    for (const visitor of [early, ...visitors, late]) await visitor.page.close();
  } finally {
    await server.stop();
  }
});

// The site's start explains what keeps it from drawing a map.
const messageCases = [
  { name: 'no site.js', state: 'missing', message: 'There is no site.js next to this page', siteScript: null },
  { name: 'a damaged site.js', state: 'broken', message: 'site.js could not be read', siteScript: 'geofoldSite({"format":2,', scriptError: true },
  {
    name: 'a site.js whose version folder is gone', state: 'incomplete', message: 'is missing: this site is not whole',
    siteScript: 'geofoldSite({"format":2,"version":"data/gone/","page":"page/","leaflet":"leaflet/"});',
  },
];

for (const row of messageCases) {
  test(`the site's page explains ${row.name}`, async () => {
    const folder = temporaryFolder('message');
    fs.copyFileSync(path.join(pageSource, 'site.html'), path.join(folder, 'index.html'));
    if (row.siteScript !== null) fs.writeFileSync(path.join(folder, 'site.js'), row.siteScript);
    const { page, problems } = await openPage(pathToFileURL(path.join(folder, 'index.html')).href);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.mapState), row.state);
    assert.ok(await page.locator('#message').isVisible(), 'the message is not shown');
    assert.ok((await page.locator('#message').textContent()).includes(row.message));
    assert.equal(problems.length, row.scriptError ? 1 : 0, problems.join('\n'));
    await page.close();
  });
}

test('the site of a tree without places says so', async () => {
  const folder = temporaryFolder('empty');
  writeTree(path.join(folder, 'photos'), { 'trip/only-a-picture.png': pngPicture([1, 2, 3]) });
  publish(path.join(folder, 'photos'), path.join(folder, 'site'));
  const { page, problems } = await openPage(pathToFileURL(path.join(folder, 'site', 'index.html')).href);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.mapState), 'empty');
  assert.match(await page.locator('#message').textContent(), /This site holds no places/);
  assert.deepEqual(problems, []);
  await page.close();
});
