// Opens the map page from disk in headless Chromium, on marker scripts that
// the real geofold wrote, and checks what a user would see.
// Environment: GEOFOLD_BINARY, GEOFOLD_MAP_PAGE (examples/map),
// GEOFOLD_SAMPLE_TREE (examples/photos), GEOFOLD_ARTEFACTS (screenshots).
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const vm = require('node:vm');

const skipExitCode = 77;
const pageFiles = ['index.html', 'map.js', 'map.css'];
const pageSource = process.env.GEOFOLD_MAP_PAGE;
const artefacts = process.env.GEOFOLD_ARTEFACTS;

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

let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch {
  skipWhole('playwright-core is not installed in tests/map');
}
const chromiumPath = findOnPath('chromium');
if (!chromiumPath) skipWhole('chromium is not on PATH');
if (!fs.existsSync(path.join(pageSource, 'node_modules/leaflet/dist/leaflet.js'))) {
  skipWhole('Leaflet is not installed in examples/map');
}

const temporaryFolders = [];
function temporaryFolder(name) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `geofold-map-${name}-`));
  temporaryFolders.push(folder);
  return folder;
}

// A folder holding the page as it is in examples/map, with its Leaflet.
function pageFolder(name, { withLeaflet = true } = {}) {
  const folder = temporaryFolder(name);
  for (const file of pageFiles) fs.copyFileSync(path.join(pageSource, file), path.join(folder, file));
  if (withLeaflet) fs.symlinkSync(path.join(pageSource, 'node_modules'), path.join(folder, 'node_modules'));
  return folder;
}

// A photo tree from { 'relative/path': bytes or text }.
function photoTree(name, files) {
  const root = temporaryFolder(name);
  for (const [relative, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, relative)), { recursive: true });
    fs.writeFileSync(path.join(root, relative), content);
  }
  return root;
}

function runGeofold(scanPath, workingFolder) {
  const environment = { ...process.env, LC_ALL: 'C.UTF-8' };
  delete environment.LANG;
  delete environment.LANGUAGE;
  const run = spawnSync(process.env.GEOFOLD_BINARY, ['-q', scanPath],
    { cwd: workingFolder, env: environment, encoding: 'utf8' });
  assert.equal(run.status, 0, `geofold failed: ${run.stderr}${run.stdout}`);
  return loadMarkers(path.join(workingFolder, 'locs.js'));
}

function loadMarkers(scriptPath) {
  const context = vm.createContext({});
  vm.runInContext(fs.readFileSync(scriptPath, 'utf8'), context, { filename: scriptPath });
  assert.ok(vm.runInContext('Array.isArray(mymarkers)', context), 'locs.js defines no mymarkers array');
  // Into this realm's arrays, so that deepEqual compares them by value.
  return JSON.parse(JSON.stringify(context.mymarkers));
}

let browser;
before(async () => {
  browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ['--disable-background-networking', '--disable-component-update', '--no-first-run'],
  });
});
after(async () => {
  if (browser) await browser.close();
  for (const folder of temporaryFolders) fs.rmSync(folder, { recursive: true, force: true });
});

// Opens the page and waits until it has drawn its markers or its message.
// `problems` collects script errors; failed loads (the tiles) are no script error.
async function openPage(folder) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) {
      problems.push(`console error: ${message.text()}`);
    }
  });
  // Every tile request fails at once, as it does without a network.
  await page.route(/^https?:/, (route) => route.abort('internetdisconnected'));
  await page.goto(pathToFileURL(path.join(folder, 'index.html')).href);
  await page.waitForFunction(() => document.documentElement.dataset.mapState !== undefined);
  return { page, problems };
}

function mapState(page) {
  return page.evaluate(() => document.documentElement.dataset.mapState);
}

// Leaflet fades popups in and pans the map to fit them; a screenshot waits for both.
async function settle(page) {
  await page.waitForFunction(() => {
    const popup = document.querySelector('.leaflet-popup');
    const images = [...document.querySelectorAll('.leaflet-popup-content img')];
    return (!popup || getComputedStyle(popup).opacity === '1')
      && !document.querySelector('.leaflet-pan-anim, .leaflet-zoom-anim')
      && images.every((image) => image.complete);
  });
  await page.waitForTimeout(300);
}

async function screenshot(page, name) {
  fs.mkdirSync(artefacts, { recursive: true });
  await page.mouse.move(0, 0);
  await settle(page);
  await page.screenshot({ path: path.join(artefacts, name) });
}

const picture = fs.readFileSync(path.join(process.env.GEOFOLD_SAMPLE_TREE, 'vienna/opera.png'));

// Four markers: two Budapest places 0.9 km apart meld into one, a folder
// without pictures gives a place without thumbnail, and one title carries
// markup that must stay text.
const markupTitle = 'Wawel\'s <i>hill</i> & "Smok" <img src=x onerror="window.injected=1">';
const places = {
  'Chain Bridge': { date: '2019 May 02', thumbnail: 'budapest/bridge.png' },
  Parliament: { date: '2019 May 01', thumbnail: 'budapest/parliament.png' },
  'State Opera': { date: '2021 December 20', thumbnail: 'vienna/opera.png' },
  'Old Town Square': { date: '2018 March 10', thumbnail: null },
  [markupTitle]: { date: '2022 August 01', thumbnail: 'krakow/wawel/dragon.png' },
};
const treeFiles = {
  'budapest/location.info': 'Chain Bridge;2019.05.02;47.4989,19.0437\nParliament;2019-05-01;47.5071,19.0456;parliament.png\n',
  'budapest/bridge.png': picture,
  'budapest/parliament.png': picture,
  'vienna/location.info': 'State Opera;2021.12.20;48.2031,16.3691\n',
  'vienna/opera.png': picture,
  'prague/location.info': 'Old Town Square;2018.03.10;50.0875,14.4213\n',
  'krakow/wawel/location.info': `${markupTitle};2022.08.01;50.0540,19.9354\n`,
  'krakow/wawel/dragon.png': picture,
};

// The places whose blocks a label holds, by the titles in its headings.
function titlesInLabel(label) {
  const titles = [];
  for (const [title] of Object.entries(places)) {
    const heading = `<h2>${title.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;').replace(/'/g, '&#39;')}</h2>`;
    if (label.includes(heading)) titles.push(title);
  }
  return titles;
}

test('a generated tree: one marker per entry, each popup shows its places', async () => {
  const tree = photoTree('tree', treeFiles);
  const folder = pageFolder('tree');
  const entries = runGeofold(tree, folder);
  assert.equal(entries.length, 4, 'the tree should give four markers, one of them melded');
  assert.ok(entries.some((entry) => titlesInLabel(entry[4]).length === 2), 'no melded marker');

  const { page, problems } = await openPage(folder);
  assert.equal(await mapState(page), 'ready');
  const markers = page.locator('.leaflet-marker-icon');
  assert.equal(await markers.count(), entries.length);

  for (const [index, [title, , , , label]] of entries.entries()) {
    // Fresh for every marker, so that the pan of the previous popup moves nothing.
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.mapState === 'ready');
    const marker = markers.nth(index);
    await page.mouse.move(0, 0);
    await marker.hover();
    const tooltip = page.locator(`#${await marker.getAttribute('aria-describedby')}`);
    assert.equal(await tooltip.textContent(), title, 'tooltip');
    assert.equal(await tooltip.locator('*:not(span)').count(), 0, 'tooltip holds markup');

    await marker.click();
    const popup = page.locator('.leaflet-popup-content');
    await popup.waitFor();
    const members = titlesInLabel(label);
    assert.ok(members.includes(title), `label of ${title} lacks its own place`);
    const text = await popup.innerText();
    for (const member of members) {
      assert.ok(text.includes(member), `popup lacks the title ${member}`);
      assert.ok(text.includes(places[member].date), `popup lacks the date of ${member}`);
    }
    const expectedThumbnails = members.map((member) => places[member].thumbnail).filter(Boolean)
      .map((relative) => pathToFileURL(path.join(tree, relative)).href).sort();
    await page.waitForFunction(() => [...document.querySelectorAll('.leaflet-popup-content img')]
      .every((image) => image.complete));
    const shown = await popup.locator('img').evaluateAll((images) => images
      .map((image) => ({ src: image.src, width: image.naturalWidth })));
    assert.deepEqual(shown.map((image) => image.src).sort(), expectedThumbnails, 'thumbnails');
    for (const image of shown) assert.ok(image.width > 0, `thumbnail ${image.src} did not load`);
    assert.equal(await popup.locator('i, img:not([src^="file:"])').count(), 0, 'a title became markup');
  }
  assert.equal(await page.evaluate(() => window.injected), undefined, 'a title ran as script');

  // The artefact shows the melded marker's popup.
  const melded = entries.findIndex((entry) => titlesInLabel(entry[4]).length === 2);
  await page.reload();
  await page.waitForFunction(() => document.documentElement.dataset.mapState === 'ready');
  await markers.nth(melded).click();
  await screenshot(page, 'generated-tree.png');
  assert.deepEqual(problems, []);
  await page.close();
});

test('the sample tree: one marker per entry', async () => {
  const folder = pageFolder('sample');
  const entries = runGeofold(process.env.GEOFOLD_SAMPLE_TREE, folder);
  assert.ok(entries.length > 0, 'the sample tree gives no marker');

  const { page, problems } = await openPage(folder);
  assert.equal(await mapState(page), 'ready');
  const markers = page.locator('.leaflet-marker-icon');
  assert.equal(await markers.count(), entries.length);
  // The README's picture: the marker with the most places, its popup open.
  const counts = entries.map((entry) => (entry[4].match(/class="maplabel"/g) || []).length);
  await markers.nth(counts.indexOf(Math.max(...counts))).click();
  await page.locator('.leaflet-popup-content').waitFor();
  await screenshot(page, 'sample-map.png');
  assert.deepEqual(problems, []);
  await page.close();
});

const messageCases = [
  {
    name: 'no locs.js', state: 'missing', message: 'There is no locs.js next to this page',
    prepare: () => pageFolder('missing'),
  },
  {
    name: 'a tree without places', state: 'empty', message: 'locs.js holds no places',
    prepare: () => {
      const folder = pageFolder('empty');
      const tree = photoTree('empty', { 'trip/only-a-picture.png': picture });
      assert.deepEqual(runGeofold(tree, folder), []);
      return folder;
    },
  },
  {
    name: 'a damaged locs.js', state: 'broken', message: 'locs.js could not be read', scriptError: true,
    prepare: () => {
      const folder = pageFolder('broken');
      fs.writeFileSync(path.join(folder, 'locs.js'), "var mymarkers = [\n['cut off',1,");
      return folder;
    },
  },
  {
    name: 'no Leaflet', state: 'no-leaflet', message: 'Leaflet is not installed',
    prepare: () => {
      const folder = pageFolder('no-leaflet', { withLeaflet: false });
      fs.writeFileSync(path.join(folder, 'locs.js'), "var mymarkers = [\n['A',1,2,2,'<b>A</b>'],\n];\n");
      return folder;
    },
  },
];

for (const row of messageCases) {
  test(`the page explains ${row.name}`, async () => {
    const { page, problems } = await openPage(row.prepare());
    assert.equal(await mapState(page), row.state);
    const message = page.locator('#message');
    assert.ok(await message.isVisible(), 'the message is not shown');
    assert.match(await message.textContent(), new RegExp(row.message.replace(/[.]/g, '\\.')));
    assert.equal(await page.locator('.leaflet-marker-icon').count(), 0);
    if (row.scriptError) assert.equal(problems.length, 1, problems.join('\n'));
    else assert.deepEqual(problems, []);
    await page.close();
  });
}
