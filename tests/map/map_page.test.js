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
