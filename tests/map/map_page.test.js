// Opens the map page from disk in headless Chromium, on marker scripts that
// the real geofold wrote, and checks what a user would see: once with
// Leaflet from npm (node_modules) and once with Debian's libjs-leaflet.
// Environment: GEOFOLD_BINARY, GEOFOLD_MAP_PAGE (examples/map),
// GEOFOLD_SAMPLE_TREE (examples/photos), GEOFOLD_ARTEFACTS (screenshots).
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const { browserTest, runProgram, writeTree, loadMarkers } = require('./browser_setup');

const pageSource = process.env.GEOFOLD_MAP_PAGE;
const artefacts = process.env.GEOFOLD_ARTEFACTS;
const debianLeaflet = '/usr/share/javascript/leaflet/leaflet.js';

const setup = browserTest({
  pageSource, libraries: ['leaflet/dist/leaflet.js', 'supercluster/dist/supercluster.min.js'], prefix: 'geofold-map',
});
const { temporaryFolder } = setup;

// The ways the page may find Leaflet: npm's copy beside the page in the
// source tree, or Debian's package where the page is installed.
const leafletSources = [
  { name: 'npm', expected: 'node_modules/leaflet/dist/leaflet.js' },
  { name: 'Debian', expected: pathToFileURL(debianLeaflet).href },
];

// Every file of the page, as index.html names them.
function pageFiles() {
  const html = fs.readFileSync(path.join(pageSource, 'index.html'), 'utf8');
  return [...html.matchAll(/(?:src|href)="([^"]+)"/g)].map((match) => match[1]);
}

// A folder holding the page as it is in examples/map, laid out in one of
// three ways. leaflet 'npm': the source tree's, with npm's node_modules;
// 'Debian': as installed, with no node_modules, supercluster in a folder
// beside the page and Leaflet from Debian's package; 'none': as 'npm'
// without Leaflet, and with Debian's folder hidden from the page.
// supercluster: whether the page has it.
function pageFolder(name, { leaflet = 'npm', supercluster = true } = {}) {
  const folder = temporaryFolder(name);
  for (const file of ['index.html', ...pageFiles()]) {
    fs.copyFileSync(path.join(pageSource, file), path.join(folder, file));
  }
  const npmFolder = (library) => path.join(pageSource, 'node_modules', library);
  if (leaflet === 'Debian') {
    if (supercluster) {
      fs.mkdirSync(path.join(folder, 'supercluster'));
      fs.copyFileSync(npmFolder('supercluster/dist/supercluster.min.js'),
        path.join(folder, 'supercluster/supercluster.min.js'));
    }
    return folder;
  }
  fs.mkdirSync(path.join(folder, 'node_modules'));
  if (leaflet === 'npm') fs.symlinkSync(npmFolder('leaflet'), path.join(folder, 'node_modules/leaflet'));
  if (supercluster) fs.symlinkSync(npmFolder('supercluster'), path.join(folder, 'node_modules/supercluster'));
  if (leaflet === 'none') {
    const loader = path.join(folder, 'libraries.js');
    const text = fs.readFileSync(loader, 'utf8');
    const hidden = text.replace(/^const systemScriptFolder = .*$/m, "const systemScriptFolder = 'file:///nonexistent';");
    assert.notEqual(hidden, text, 'libraries.js no longer names the system script folder');
    fs.writeFileSync(loader, hidden);
  }
  return folder;
}

// A photo tree from { 'relative/path': bytes or text }.
function photoTree(name, files) {
  const root = temporaryFolder(name);
  writeTree(root, files);
  return root;
}

function runGeofold(scanPath, workingFolder, options = []) {
  runProgram(process.env.GEOFOLD_BINARY, ['-q', ...options, scanPath], { cwd: workingFolder });
  return loadMarkers(path.join(workingFolder, 'locs.js'));
}

// Opens the page of the folder from disk and waits until it has drawn its
// markers or its message; the page records every progress message it
// shows, however briefly.
function openPage(folder) {
  return setup.openPage(pathToFileURL(path.join(folder, 'index.html')).href, {
    beforeOpening: (page) => page.addInitScript(() => {
      window.progressShown = [];
      new MutationObserver(() => {
        const box = document.getElementById('progress');
        if (box && !box.hidden && window.progressShown.at(-1) !== box.textContent) {
          window.progressShown.push(box.textContent);
        }
      }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
    }),
  });
}

function mapState(page) {
  return page.evaluate(() => document.documentElement.dataset.mapState);
}

function loadedLeaflet(page) {
  return page.evaluate(() => [...document.scripts].map((script) => script.getAttribute('src'))
    .find((source) => /leaflet\.js$/.test(source || '')));
}

// Waits until no animation runs and the markers of the zoom are all drawn.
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
  // Leaflet ends a pan with a short transition of its own.
  await page.waitForTimeout(300);
}

// A marker by its accessible name: a place's title, or "N places".
function markerNamed(page, name) {
  return page.locator(`.leaflet-marker-icon[aria-label="${name.replace(/["\\]/g, '\\$&')}"]`);
}

function drawnZoom(page) {
  return page.evaluate(() => Number(document.documentElement.dataset.mapDrawnZoom));
}

// The markers that lie in the viewport: clusters with their number of
// places, and places.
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

async function screenshot(page, name) {
  fs.mkdirSync(artefacts, { recursive: true });
  await page.mouse.move(0, 0);
  await settle(page);
  await page.screenshot({ path: path.join(artefacts, name) });
}

const picture = fs.readFileSync(path.join(process.env.GEOFOLD_SAMPLE_TREE, 'vienna/opera.png'));

// A title with markup, quotes and a line separator, which must stay text.
const hostileTitle = 'Wawel\'s <i>hill</i> & "Smok" \u2028<img src=x onerror="window.injected=1">';

// Read with -d=0.001, which melds places less than a metre apart: the six
// lake places become one group, the six square corners, three metres
// apart, stay six groups that no zoom parts.
const lakePlaces = [
  { title: 'Lake shore', line: 'Lake shore;2009.06.03;47.5,19.0', date: '2009 June 03', thumbnail: 'lake/boat.png' },
  { title: 'Boat house', line: 'Boat house;2009-06-05;47.500001,19.000001;boat.png', date: '2009 June 05', thumbnail: 'lake/boat.png' },
  { title: 'Pier', line: 'Pier;2009.06.06;47.500002,19.0;pier.png', date: '2009 June 06', thumbnail: 'lake/pier.png' },
  { title: 'Reeds', line: 'Reeds;2009.06.07;47.5,19.000002;reeds.png', date: '2009 June 07', thumbnail: 'lake/reeds.png' },
  { title: 'Swans', line: 'Swans;2009.06.08;47.500001,19.0;pier.png', date: '2009 June 08', thumbnail: 'lake/pier.png' },
  { title: 'Sunset', line: 'Sunset;2009.06.09;47.5,19.000001;reeds.png', date: '2009 June 09', thumbnail: 'lake/reeds.png' },
];
const squareTitles = [1, 2, 3, 4, 5, 6].map((corner) => `Square corner ${corner}`);

// A seeded generator, so that every run draws the same tree.
function seededRandom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

// 3,000 places spread over Europe in thirty folders, with the lake, the
// square and the hostile title among them.
function clusteredTreeFiles() {
  const random = seededRandom(20090603);
  const files = {};
  for (let folder = 0; folder < 30; folder += 1) {
    const lines = [];
    for (let place = 0; place < 100; place += 1) {
      const latitude = 36 + random() * 24;
      const longitude = -10 + random() * 40;
      lines.push(`Place ${folder * 100 + place};2015.03.${String(1 + (place % 28)).padStart(2, '0')};`
        + `${latitude.toFixed(5)},${longitude.toFixed(5)}\n`);
    }
    files[`trips/trip-${folder}/location.info`] = lines.join('');
  }
  files['lake/location.info'] = lakePlaces.map((place) => `${place.line}\n`).join('');
  for (const name of ['boat.png', 'pier.png', 'reeds.png']) files[`lake/${name}`] = picture;
  // Three metres apart on a ring around the middle.
  files['square/location.info'] = squareTitles.map((title, k) => {
    const angle = Math.PI * 2 * k / squareTitles.length;
    return `${title};2016.05.01;${(48.8566 + 0.000027 * Math.sin(angle)).toFixed(7)},`
      + `${(2.3522 + 0.00004 * Math.cos(angle)).toFixed(7)}\n`;
  }).join('');
  files['krakow/wawel/location.info'] = `${hostileTitle};2022.08.01;50.0540,19.9354\n`;
  files['krakow/wawel/dragon.png'] = picture;
  return files;
}

// Types into the search box and waits for the list of matches.
async function search(page, text) {
  const box = page.getByRole('combobox', { name: 'Find a place by its title' });
  await box.fill(text);
  return page.locator('#place-search-matches [role="option"]');
}

// Chooses the first match with the keyboard and waits for the flight to end
// with the popup open.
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
  // A closed tooltip fades out before it leaves the document.
  await page.waitForFunction(() => !document.querySelector('.leaflet-tooltip'));
  await pin.hover();
  const tooltip = page.locator('.leaflet-tooltip');
  await tooltip.waitFor();
  return tooltip;
}

// What the open popup shows of each lake place: its title, date and thumbnail.
async function checkLakePopup(page, tree) {
  const popup = page.locator('.leaflet-popup-content');
  const text = await popup.innerText();
  for (const place of lakePlaces) {
    assert.ok(text.includes(place.title), `the popup lacks ${place.title}`);
    assert.ok(text.includes(place.date), `the popup lacks the date of ${place.title}`);
  }
  await page.waitForFunction(() => [...document.querySelectorAll('.leaflet-popup-content img')]
    .every((image) => image.complete));
  const shown = await popup.locator('img').evaluateAll((images) => images
    .map((image) => ({ src: image.src, width: image.naturalWidth })));
  const expected = lakePlaces.map((place) => pathToFileURL(path.join(tree, place.thumbnail)).href).sort();
  assert.deepEqual(shown.map((image) => image.src).sort(), expected, 'thumbnails');
  for (const image of shown) assert.ok(image.width > 0, `thumbnail ${image.src} did not load`);
  // Six places are taller than a popup may be: it scrolls.
  assert.ok(await popup.evaluate((element) => element.scrollHeight > element.clientHeight + 50),
    'the popup of six places does not scroll');
}

for (const leaflet of leafletSources) {
  const skip = leaflet.name === 'Debian' && !fs.existsSync(debianLeaflet)
    ? `${debianLeaflet} is missing (libjs-leaflet; tools/run-tests installs it)` : false;

  test(`3,000 places in clusters, with Leaflet from ${leaflet.name}`, { skip }, async () => {
    const tree = photoTree('clusters', clusteredTreeFiles());
    const folder = pageFolder('clusters', { leaflet: leaflet.name === 'npm' ? 'npm' : 'Debian' });
    const entries = runGeofold(tree, folder, ['-d=0.001']);
    assert.equal(entries.length, 3000 + 1 + squareTitles.length + 1, 'the lake should meld, the square not');

    const { page, problems } = await openPage(folder);
    assert.equal(await mapState(page), 'ready');
    assert.equal(await loadedLeaflet(page), leaflet.expected);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.mapGroups), String(entries.length));
    await settle(page);

    // The first view: clusters whose numbers add up to every group.
    const first = await markersInView(page);
    assert.ok(first.filter((marker) => marker.isCluster).length > 1, 'no clusters at the first view');
    assert.equal(first.reduce((sum, marker) => sum + marker.count, 0), entries.length, 'counts in view');
    assert.ok(await page.locator('.leaflet-marker-icon').count() < 200, 'markers outside the view are drawn');

    // A click on the largest cluster zooms in until it parts.
    const largest = first.reduce((best, marker) => (marker.count > best.count ? marker : best));
    const firstZoom = await drawnZoom(page);
    await page.mouse.click((largest.box[0] + largest.box[2]) / 2, (largest.box[1] + largest.box[3]) / 2);
    await settle(page, { zoomOtherThan: firstZoom });
    assert.ok(await drawnZoom(page) > firstZoom, 'the click did not zoom in');
    const parted = await markersInView(page);
    assert.ok(Math.max(...parted.map((marker) => marker.count)) < largest.count, 'the cluster did not part');
    assert.ok(parted.reduce((sum, marker) => sum + marker.count, 0) >= largest.count,
      'the parts of the cluster are not all in view');
    // From the keyboard: Tab reaches a cluster, and Enter zooms in as a click does.
    const partedZoom = await drawnZoom(page);
    const inView = parted.find((marker) => marker.isCluster);
    await page.evaluate(([x, y]) => document.elementFromPoint(x, y).closest('.place-cluster').focus(),
      [(inView.box[0] + inView.box[2]) / 2, (inView.box[1] + inView.box[3]) / 2]);
    await page.keyboard.press('Enter');
    await settle(page, { zoomOtherThan: partedZoom });
    assert.ok(await drawnZoom(page) > partedZoom, 'Enter on a cluster did not zoom in');

    // The search finds a title typed in another case; choosing it flies
    // there and opens the popup, which shows every place of the group.
    const lakeMatches = await search(page, 'lAKE sHORE');
    assert.deepEqual(await lakeMatches.allTextContents(), ['Lake shore']);
    await chooseFirstMatch(page);
    await checkLakePopup(page, tree);
    // The group's own marker, whose popup is built at the click.
    await closePopup(page);
    const lakePin = markerNamed(page, 'Lake shore');
    assert.equal(await (await tooltipOf(page, lakePin)).textContent(), 'Lake shore');
    await lakePin.click();
    await page.locator('.leaflet-popup-content').waitFor();
    await settle(page);
    await checkLakePopup(page, tree);
    await closePopup(page);

    // At the closest zoom the square's six groups stay one cluster, which
    // spreads apart when clicked.
    await search(page, 'square corner 1');
    await chooseFirstMatch(page);
    assert.equal(await drawnZoom(page), 19);
    await closePopup(page);
    const square = markerNamed(page, '6 places');
    await square.click();
    const pins = page.locator('.place-pin');
    await page.waitForFunction(() => document.querySelectorAll('.place-pin').length === 6);
    const titles = [];
    for (let k = 0; k < 6; k += 1) titles.push(await (await tooltipOf(page, pins.nth(k))).textContent());
    assert.deepEqual(titles.sort(), squareTitles);
    const boxes = await pins.evaluateAll((elements) => elements.map((element) => {
      const box = element.getBoundingClientRect();
      return [box.left, box.top, box.right, box.bottom];
    }));
    for (const [k, a] of boxes.entries()) {
      for (const b of boxes.slice(k + 1)) {
        assert.ok(a[2] <= b[0] || b[2] <= a[0] || a[3] <= b[1] || b[3] <= a[1], 'spread pins overlap');
      }
    }

    // A hostile title stays text in the list, the popup and the tooltip.
    const hostileMatches = await search(page, 'WAWEL');
    assert.deepEqual(await hostileMatches.allTextContents(), [hostileTitle]);
    assert.equal(await hostileMatches.locator('*').count(), 0, 'the list holds markup');
    await chooseFirstMatch(page);
    const popup = page.locator('.leaflet-popup-content');
    assert.ok((await popup.textContent()).includes(hostileTitle), 'the popup lacks the exact title');
    assert.equal(await popup.locator('i, img:not([src^="file:"])').count(), 0, 'a title became markup');
    await closePopup(page);
    const hostilePin = markerNamed(page, hostileTitle);
    const tooltip = await tooltipOf(page, hostilePin);
    assert.equal(await tooltip.textContent(), hostileTitle, 'tooltip');
    assert.equal(await tooltip.locator('*:not(span)').count(), 0, 'the tooltip holds markup');
    // Keyboard: the pin takes the focus, and Enter opens its popup.
    await hostilePin.focus();
    await page.keyboard.press('Enter');
    await popup.waitFor();
    assert.ok((await popup.textContent()).includes(hostileTitle), 'Enter did not open the popup');
    assert.equal(await page.evaluate(() => window.injected), undefined, 'a title ran as script');

    // A few thousand places take a moment to index, and the page says so.
    assert.ok((await page.evaluate(() => window.progressShown)).includes('Sorting 3,008 places into clusters\u2026'),
      'no progress message while indexing');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test(`places off the map or at 0,0 are left out and named in a note, Leaflet from ${leaflet.name}`, { skip }, async () => {
    // A decimal comma: geofold reads latitude 47 and longitude 5622. Degrees
    // and minutes are no numbers: geofold writes 0,0.
    const tree = photoTree('off-the-map', {
      'austria/location.info': 'Hallstatt;2019.07.14;47,5622;13,6493\n'
        + 'Vienna;2019.07.10;48.2082,16.3738\nSalzburg;2019.07.12;47.8095,13.0550\nGraz;2019.07.16;47.0707,15.4395\n',
      'hungary/location.info': 'Budapest;2019.07.20;47\u00b030\'N,19\u00b002\'E\n',
    });
    const folder = pageFolder('off-the-map', { leaflet: leaflet.name === 'npm' ? 'npm' : 'Debian' });
    const entries = runGeofold(tree, folder);
    assert.equal(entries.length, 5);
    assert.deepEqual(entries.find((entry) => entry[0] === 'Budapest').slice(1, 3), [0, 0], 'locs.js changed');

    const { page, problems } = await openPage(folder);
    assert.equal(await mapState(page), 'ready');
    await settle(page);
    const inView = await markersInView(page);
    assert.deepEqual(inView.map((marker) => marker.label).sort(), ['Graz', 'Salzburg', 'Vienna']);
    assert.equal(await page.locator('.leaflet-marker-icon').count(), 3);
    // Fitted to Austria: with 0,0 in the view it would show half the world.
    assert.ok(await drawnZoom(page) >= 6, `the view is fitted at zoom ${await drawnZoom(page)}`);
    const note = page.locator('#note');
    assert.ok(await note.isVisible(), 'no note');
    const text = await note.textContent();
    assert.match(text, /2 places are left out/);
    assert.match(text, /"Hallstatt", "Budapest"/);
    assert.match(text, /0,0/);
    assert.match(text, /geofold-places check/);
    // The note leaves the map usable, and closes.
    await markerNamed(page, 'Vienna').click();
    await page.locator('.leaflet-popup-content').waitFor();
    await page.getByRole('button', { name: 'Close the note' }).click();
    assert.ok(!(await note.isVisible()), 'the note did not close');
    assert.deepEqual(problems, []);
    await page.close();

    // Only exactly 0,0: a place a few metres off it is drawn.
    const nearZero = photoTree('near-zero', {
      'gulf/location.info': 'Unread;2019.07.20;0,0\nBuoy;2019.07.21;0.0001,-0.0001\n',
    });
    assert.equal(runGeofold(nearZero, folder, ['-d=0']).length, 2);
    const second = await openPage(folder);
    await settle(second.page);
    assert.deepEqual((await markersInView(second.page)).map((marker) => marker.label), ['Buoy']);
    assert.match(await second.page.locator('#note').textContent(), /1 place is left out.*"Unread"/s);
    assert.deepEqual(second.problems, []);
    await second.page.close();
  });
}

// A HEIC picture is drawn by no browser but Safari, and a missing picture
// by none: the label shows a placeholder in place of a broken image, and
// says that publish makes thumbnails.
test('pictures a browser cannot draw show a placeholder that names publish', async () => {
  const tree = photoTree('unshown-pictures', {
    'lake/location.info': 'Heron;2009.06.03;47.5,19.0;heron.HEIC\n'
      + 'Pier;2009.06.04;47.5001,19.0001;pier.png\nGone;2009.06.05;47.5002,19.0;gone.jpg\n',
    'lake/heron.HEIC': 'not drawn',
    'lake/pier.png': picture,
  });
  const folder = pageFolder('unshown-pictures');
  assert.equal(runGeofold(tree, folder).length, 1);
  const { page, problems } = await openPage(folder);
  await settle(page);
  await markerNamed(page, 'Heron').click();
  const popup = page.locator('.leaflet-popup-content');
  await popup.waitFor();
  await page.waitForFunction(() => document.querySelectorAll('.leaflet-popup-content .nothumb').length === 2);
  const placeholders = await popup.locator('.nothumb').allTextContents();
  assert.match(placeholders[0], /^HEIC: browsers cannot show it/);
  assert.match(placeholders[1], /^Not found/);
  for (const text of placeholders) assert.match(text, /geofold-places publish makes thumbnails/);
  const images = await popup.locator('img').evaluateAll((shown) => shown.map((image) => image.src));
  assert.deepEqual(images, [pathToFileURL(path.join(tree, 'lake/pier.png')).href]);
  // The placeholder stands inside the folder's link, as the picture did.
  assert.equal(await popup.locator('a > .nothumb').count(), 2);
  await screenshot(page, 'unshown-pictures.png');
  assert.deepEqual(problems, []);
  await page.close();
});

test('the sample tree: three clusters of two, then the Budapest groups', async () => {
  const folder = pageFolder('sample');
  const entries = runGeofold(process.env.GEOFOLD_SAMPLE_TREE, folder);
  assert.ok(entries.length > 0, 'the sample tree gives no marker');

  const { page, problems } = await openPage(folder);
  assert.equal(await mapState(page), 'ready');
  await settle(page);
  const first = await markersInView(page);
  assert.equal(first.reduce((sum, marker) => sum + marker.count, 0), entries.length);
  // The README's picture: the Budapest cluster clicked, the popup of the
  // group with the most places open.
  const counts = entries.map((entry) => (entry[4].match(/class="maplabel"/g) || []).length);
  const [largestTitle] = entries[counts.indexOf(Math.max(...counts))];
  assert.equal(largestTitle, 'Chain Bridge');
  const firstZoom = await drawnZoom(page);
  // Budapest lies east of Vienna and Lake Balaton.
  const budapest = first.filter((marker) => marker.isCluster).reduce((east, marker) => (marker.box[0] > east.box[0] ? marker : east));
  await page.mouse.click((budapest.box[0] + budapest.box[2]) / 2, (budapest.box[1] + budapest.box[3]) / 2);
  await settle(page, { zoomOtherThan: firstZoom });
  await markerNamed(page, largestTitle).click();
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
    name: 'no Leaflet, neither from npm nor from Debian', state: 'no-leaflet', message: 'Leaflet is not installed',
    prepare: () => {
      const folder = pageFolder('no-leaflet', { leaflet: 'none' });
      fs.writeFileSync(path.join(folder, 'locs.js'), "var mymarkers = [\n['A',1,2,2,'<b>A</b>'],\n];\n");
      return folder;
    },
  },
  {
    name: 'no supercluster', state: 'no-supercluster', message: 'supercluster, which sorts the places into clusters, is not installed',
    prepare: () => {
      const folder = pageFolder('no-supercluster', { supercluster: false });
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
    assert.ok(!(await page.locator('#progress').isVisible()), 'the progress message stays');
    assert.equal(await page.locator('.leaflet-marker-icon').count(), 0);
    if (row.scriptError) assert.equal(problems.length, 1, problems.join('\n'));
    else assert.deepEqual(problems, []);
    await page.close();
  });
}
