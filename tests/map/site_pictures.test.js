// The pictures on a published site's pins and clusters, in headless
// Chromium from disk: a tree of real pictures (ImageMagick) with dates,
// published with thumbnails, shows on each cluster the thumbnail of the
// newest picture among its groups and on each pin its group's newest, at
// the zoom of a whole spot, of a bunch and of the pins, and on the pins
// of a cluster spread apart; a spot without pictures, and a site
// published with --no-thumbnails, draw the plain icons. What is newest is
// worked out here from the tree's dates and the thumbnails its labels
// show.
// Environment: GEOFOLD_PLACES_BINARY, GEOFOLD_MAP_PAGE.
'use strict';

const { test, before } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const vm = require('node:vm');

const { browserTest, findOnPath, skipWhole, runProgram, seededRandom } = require('./browser_setup');

const pageSource = process.env.GEOFOLD_MAP_PAGE;
const setup = browserTest({ pageSource, libraries: ['leaflet/dist/leaflet.js'], prefix: 'geofold-site-pictures' });
const { temporaryFolder } = setup;
if (!findOnPath('convert')) skipWhole('ImageMagick\'s convert is not on PATH');

// Far apart; the last has no pictures. Each spot holds two bunches
// bunchOffset apart, each a grid of groups groupOffset apart, and beside
// its first group a neighbour 1 m away that no zoom parts from it.
const spots = [[47.5, 19.0], [40.4, -3.7], [52.5, 13.4], [64.1, -21.9]];
const spotWithoutPictures = 3;
const bunches = 2;
const side = 3;
const bunchOffset = 0.05;
const groupOffset = 0.0003;
const neighbourOffset = 0.00001;
const pictureCount = 10;
const meldDistance = '-d=0.0005';

const pictureName = (picture) => `p${picture}.jpg`;

// The groups of the tree, each with its places in their lines' order:
// dates from a few days, so that equal dates are common, some undated;
// some places name a text file as their picture, which has no thumbnail.
function writeTree(photos) {
  const random = seededRandom(27);
  const groups = [];
  spots.forEach(([latitude, longitude], spot) => {
    const folder = path.join(photos, `spot${spot}`);
    fs.mkdirSync(folder, { recursive: true });
    const lines = [];
    for (let bunch = 0; bunch < bunches; bunch += 1) {
      for (let cell = 0; cell <= side * side; cell += 1) {
        const neighbour = cell === side * side;
        const group = {
          spot, bunch, cell,
          latitude: latitude + (neighbour ? neighbourOffset : Math.floor(cell / side) * groupOffset),
          longitude: longitude + bunch * bunchOffset + (neighbour ? 0 : (cell % side) * groupOffset),
          places: [],
        };
        const places = 1 + Math.floor(random() * 3);
        for (let place = 0; place < places; place += 1) {
          const date = random() < 0.2 ? '' : `${2015 + Math.floor(random() * 3)}-0${1 + Math.floor(random() * 2)}-01`;
          const picture = spot === spotWithoutPictures ? null : random() < 0.25 ? 'notes.jpg' : pictureName(Math.floor(random() * pictureCount));
          group.places.push({ date, picture });
          lines.push(`S${spot} B${bunch} C${cell} P${place};${date};${group.latitude.toFixed(6)},${group.longitude.toFixed(6)};${picture || ''}\n`);
        }
        groups.push(group);
      }
    }
    fs.writeFileSync(path.join(folder, 'location.info'), lines.join(''));
    if (spot === spotWithoutPictures) return;
    fs.writeFileSync(path.join(folder, 'notes.jpg'), 'not a picture\n');
    const colours = Array.from({ length: pictureCount }, (_, k) => `xc:hsl(${k * 36},80%,50%)`);
    const made = spawnSync('convert', ['-size', '48x32', ...colours, path.join(folder, 'p%d.jpg')], { encoding: 'utf8' });
    assert.equal(made.status, 0, `convert failed: ${made.stderr}`);
  });
  return groups;
}

function publish(photos, site, extra = []) {
  runProgram(process.env.GEOFOLD_PLACES_BINARY, ['publish', meldDistance, ...extra, photos, site]);
}

// Each picture's thumbnail name, by the picture's file name, as the site's
// labels show them: the thumbnail inside the link to its picture.
function thumbnailsOfPictures(site) {
  let described = null;
  vm.runInContext(fs.readFileSync(path.join(site, 'site.js'), 'utf8'), vm.createContext({ geofoldSite: (value) => { described = value; } }));
  const labels = path.join(site, described.version, 'labels');
  const thumbnails = new Map();
  for (const name of fs.readdirSync(labels)) {
    const context = vm.createContext({ geofoldLabels: (first, entries) => { context.entries = entries; } });
    vm.runInContext(fs.readFileSync(path.join(labels, name), 'utf8'), context);
    for (const entry of context.entries) {
      for (const match of entry[4].matchAll(/<a href="[^"]*\/([^/"]+)"><img [^>]*src="thumbnails\/([0-9a-f]{32})\.jpg"/g)) {
        thumbnails.set(match[1], match[2]);
      }
    }
  }
  return thumbnails;
}

// Greater is newer: dated before undated, then the later date, then `order`.
function newer(a, b) {
  if (!b) return true;
  if ((a.date !== '') !== (b.date !== '')) return a.date !== '';
  if (a.date !== b.date) return a.date > b.date;
  return a.order > b.order;
}

// A group's newest: equal dates go to the later place, as the group lists
// equal dates in the order of the lines.
function newestOfGroup(group, thumbnails) {
  let newest = null;
  group.places.forEach((place, order) => {
    const thumbnail = place.picture && thumbnails.get(place.picture);
    if (thumbnail && newer({ date: place.date, order }, newest)) newest = { date: place.date, order, thumbnail };
  });
  return newest;
}

// Of several groups: equal dates go to the group written first (the lower
// group number).
function newestOfGroups(groups, thumbnails) {
  let newest = null;
  groups.forEach((group, index) => {
    const own = newestOfGroup(group, thumbnails);
    if (own && newer({ date: own.date, order: -index }, newest)) newest = { ...own, order: -index };
  });
  return newest ? `thumbnails/${newest.thumbnail}.jpg` : null;
}

let groups;
let thumbnails;
let withPictures;
let plain;
before(async () => {
  const root = temporaryFolder('root');
  groups = writeTree(path.join(root, 'photos'));
  withPictures = path.join(root, 'site');
  publish(path.join(root, 'photos'), withPictures);
  plain = path.join(root, 'plain');
  publish(path.join(root, 'photos'), plain, ['--no-thumbnails']);
  thumbnails = thumbnailsOfPictures(withPictures);
  assert.equal(new Set(thumbnails.values()).size, pictureCount);
});

// Opens the site with its Leaflet map caught for the test to move.
async function openSite(site) {
  const opened = await setup.openPage(pathToFileURL(path.join(site, 'index.html')).href, {
    beforeOpening: (page) => page.addInitScript(() => {
      let leaflet;
      Object.defineProperty(window, 'L', {
        configurable: true,
        get() { return leaflet; },
        set(value) {
          leaflet = value;
          if (value && value.Map && value.Map.addInitHook) value.Map.addInitHook(function catchMap() { window.testMap = this; });
        },
      });
    }),
  });
  assert.equal(await opened.page.evaluate(() => document.documentElement.dataset.mapState), 'ready');
  return opened;
}

// Moves the map and waits until the view is drawn and its pictures loaded.
async function showView(page, [latitude, longitude], zoom) {
  await page.evaluate(([at, z]) => window.testMap.setView(at, z, { animate: false }), [[latitude, longitude], zoom]);
  await page.waitForFunction((z) => {
    const root = document.documentElement.dataset;
    return root.mapDrawing === undefined && root.mapDrawnZoom === String(z)
      && [...document.querySelectorAll('.leaflet-marker-icon img')].every((image) => image.complete);
  }, zoom, { timeout: 30000 });
}

// The markers whose centre is in view, west to east: whether a cluster,
// its count or title, and the address and loaded width of its picture.
function markersInView(page) {
  return page.evaluate(() => [...document.querySelectorAll('.leaflet-marker-icon')].flatMap((element) => {
    const box = element.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) return [];
    const image = element.querySelector('img');
    const isCluster = element.classList.contains('place-cluster');
    return [{
      x, isCluster, label: element.getAttribute('aria-label'), withPhoto: element.classList.contains('with-photo'),
      picture: image ? image.getAttribute('src') : null, width: image ? image.naturalWidth : 0,
      count: isCluster ? Number(element.textContent.replace(/k$/, '000')) : 1,
    }];
  }).sort((a, b) => a.x - b.x));
}

const groupsOf = (spot, bunch) => groups.filter((group) => group.spot === spot && (bunch === undefined || group.bunch === bunch));
const groupTitled = (title) => groups.find((group) => title.startsWith(`S${group.spot} B${group.bunch} C${group.cell} `));

function checkShown(marker, expected, what) {
  assert.equal(marker.picture, expected, `${what}: ${marker.label}`);
  assert.equal(marker.withPhoto, expected !== null, `${what}: ${marker.label}`);
  if (expected) assert.ok(marker.width > 0, `${what}: the thumbnail of ${marker.label} did not load`);
}

test('each cluster and pin shows the newest picture of its groups, at the zoom of a spot, a bunch and the pins', async () => {
  const { page, problems } = await openSite(withPictures);
  let pinsChecked = 0;
  for (let spot = 0; spot < spots.length; spot += 1) {
    const [latitude, longitude] = spots[spot];
    const middle = longitude + bunchOffset / 2;
    // A spot whole: one cluster of all its groups.
    await showView(page, [latitude, middle], 9);
    const spotMarkers = await markersInView(page);
    assert.equal(spotMarkers.length, 1, JSON.stringify(spotMarkers));
    assert.equal(spotMarkers[0].count, groupsOf(spot).length);
    checkShown(spotMarkers[0], newestOfGroups(groupsOf(spot), thumbnails), `spot ${spot}`);

    // Its two bunches, west and east.
    await showView(page, [latitude, middle], 14);
    const bunchMarkers = await markersInView(page);
    assert.deepEqual(bunchMarkers.map((marker) => marker.count), [side * side + 1, side * side + 1]);
    bunchMarkers.forEach((marker, bunch) => checkShown(marker, newestOfGroups(groupsOf(spot, bunch), thumbnails), `spot ${spot} bunch ${bunch}`));

    // The pins of the first bunch, and its first group and the neighbour
    // beside it, one cluster that a click spreads apart.
    await showView(page, [latitude + groupOffset, longitude + groupOffset], 19);
    const pinMarkers = await markersInView(page);
    const pins = pinMarkers.filter((marker) => !marker.isCluster);
    assert.equal(pins.length, side * side - 1, JSON.stringify(pinMarkers));
    for (const pin of pins) checkShown(pin, newestOfGroups([groupTitled(pin.label)], thumbnails), `spot ${spot} pin`);
    const pair = pinMarkers.find((marker) => marker.isCluster);
    const pairGroups = groupsOf(spot, 0).filter((group) => group.cell === 0 || group.cell === side * side);
    checkShown(pair, newestOfGroups(pairGroups, thumbnails), `spot ${spot} pair`);
    await page.locator('.leaflet-marker-icon.place-cluster').first().click();
    await page.waitForFunction(() => document.querySelectorAll('.leaflet-marker-icon.place-pin').length === 10);
    await page.waitForFunction(() => [...document.querySelectorAll('.leaflet-marker-icon img')].every((image) => image.complete));
    const spread = (await markersInView(page)).filter((marker) => !marker.isCluster && !pins.some((pin) => pin.label === marker.label));
    assert.equal(spread.length, 2);
    for (const pin of spread) checkShown(pin, newestOfGroups([groupTitled(pin.label)], thumbnails), `spot ${spot} spread pin`);
    pinsChecked += pins.length + spread.length;
  }
  assert.equal(pinsChecked, groupsOf(0, 0).length * spots.length);
  assert.deepEqual(problems, []);
  await page.close();
});

test('a site published without thumbnails draws the plain icons', async () => {
  const { page, problems } = await openSite(plain);
  const [latitude, longitude] = spots[0];
  for (const [at, zoom] of [[[latitude, longitude + bunchOffset / 2], 9], [[latitude, longitude + bunchOffset / 2], 14],
    [[latitude + groupOffset, longitude + groupOffset], 19]]) {
    await showView(page, at, zoom);
    const markers = await markersInView(page);
    assert.ok(markers.length > 0);
    for (const marker of markers) checkShown(marker, null, `zoom ${zoom}`);
    assert.equal(await page.locator('.leaflet-marker-icon.place-cluster > span').count(),
      markers.filter((marker) => marker.isCluster).length);
  }
  assert.deepEqual(problems, []);
  await page.close();
});
