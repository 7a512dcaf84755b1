// The date range of the map in headless Chromium, on the page over the
// locs.js that the real geofold writes and on the site that the real
// geofold-places publish writes (from disk and from a 127.0.0.1 server):
// a range set with the date fields, by dragging over the years and from the
// address shows exactly the groups with a place dated in it (the drawn
// cluster counts and pins, with the view fitted to all, add up to the
// number this test reads from locs.js itself), the search lists only those,
// undated places show without a range and in none, and clearing shows all.
// Environment: GEOFOLD_BINARY, GEOFOLD_PLACES_BINARY, GEOFOLD_MAP_PAGE.
'use strict';

const { test, before } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const { browserTest, runProgram, writeTree, loadMarkers, copyPage, seededRandom } = require('./browser_setup');
const { startStaticServer } = require('./static_server');

const pageSource = process.env.GEOFOLD_MAP_PAGE;
const meldDistance = '-d=0.001';
const { temporaryFolder, openPage } = browserTest({
  pageSource, libraries: ['leaflet/dist/leaflet.js', 'supercluster/dist/supercluster.min.js'], prefix: 'geofold-dates',
});

const hostileTitle = 'Wawel\'s <i>hill</i> & "Smok" \u2028<img src=x onerror="window.injected=1">';

function two(number) {
  return String(number).padStart(2, '0');
}

// 1,200 places over Europe dated over six years, some groups of several
// places with dates months apart (a range between their dates holds none
// of them), undated places alone and in a group with dated ones, harbours
// to search for, and the hostile title.
function treeFiles() {
  const random = seededRandom(20150314);
  const files = {};
  for (let folder = 0; folder < 12; folder += 1) {
    const lines = [];
    for (let place = 0; place < 100; place += 1) {
      const k = folder * 100 + place;
      const date = `${2014 + (k % 6)}.${two(1 + ((k * 7) % 12))}.${two(1 + ((k * 13) % 28))}`;
      lines.push(`Place ${k};${date};${(38 + random() * 20).toFixed(5)},${(-8 + random() * 36).toFixed(5)}\n`);
    }
    files[`trips/trip-${folder}/location.info`] = lines.join('');
  }
  // Groups of three places less than a metre apart: in March and in May,
  // and one without a date.
  const groupLines = [];
  for (let group = 0; group < 20; group += 1) {
    const latitude = 40 + group * 0.7;
    const longitude = 2 + (group % 5) * 3.1;
    const year = 2015 + (group % 3);
    groupLines.push(`Spring ${group} a;${year}.03.${two(10 + group)};${latitude.toFixed(6)},${longitude.toFixed(6)}\n`);
    groupLines.push(`Spring ${group} b;${year}-05-${two(1 + group)};${(latitude + 0.000002).toFixed(6)},${longitude.toFixed(6)}\n`);
    groupLines.push(`Spring ${group} c;someday;${latitude.toFixed(6)},${(longitude + 0.000002).toFixed(6)}\n`);
  }
  files['spring/location.info'] = groupLines.join('');
  files['undated/location.info'] = 'Never dated;;51.1,3.2\nNo date either;2019/07/14;45.2,9.1\n';
  files['harbours/location.info'] = [
    'Harbour north;2016.04.11', 'Harbour south;2016.04.12', 'Harbour east;2016.11.30', 'Harbour west;2017.02.17',
    'Harbour old;2017.02.18', 'Harbour new;2013.12.31',
  ].map((line, k) => `${line};${(54 + k * 0.3).toFixed(4)},${(10 + k * 0.4).toFixed(4)}\n`).join('');
  files['krakow/wawel/location.info'] = `${hostileTitle};2016.09.01;50.0540,19.9354\n`;
  return files;
}

// What this test knows of each group, read from locs.js by itself: its
// title and the dates of its places ('YYYY-MM-DD'; none for undated ones).
const monthNumbers = new Map(['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
  'October', 'November', 'December'].map((name, k) => [name, k + 1]));
function groupsOf(entries) {
  return entries.map((entry) => ({
    title: entry[0],
    dates: [...entry[4].matchAll(/<\/h2>(\d{4}) (\w+) (\d{2})<\/a>/g)]
      .map(([, year, month, day]) => `${year}-${two(monthNumbers.get(month))}-${day}`),
  }));
}

// The groups with a place dated from `from` to `to`, both included.
function groupsInRange(groups, from, to) {
  return groups.filter((group) => group.dates.some((date) => date >= from && date <= to));
}

let root;
let groups;
before(() => {
  root = temporaryFolder('root');
  writeTree(path.join(root, 'photos'), treeFiles());
  copyPage(pageSource, path.join(root, 'page'));
  runProgram(process.env.GEOFOLD_BINARY, ['-q', meldDistance, path.join(root, 'photos')], { cwd: path.join(root, 'page') });
  groups = groupsOf(loadMarkers(path.join(root, 'page', 'locs.js')));
  runProgram(process.env.GEOFOLD_PLACES_BINARY, ['publish', '--no-thumbnails', meldDistance,
    path.join(root, 'photos'), path.join(root, 'site')]);
});

async function settle(page) {
  await page.waitForFunction(() => {
    const root = document.documentElement.dataset;
    return root.mapDrawing === undefined && root.mapDrawnZoom !== undefined && root.mapRange !== undefined
      && root.mapFitting === undefined && !document.querySelector('.leaflet-pan-anim, .leaflet-zoom-anim');
  });
  await page.waitForTimeout(300);
}

// The drawn clusters' numbers and pins in the viewport, added up.
function countInView(page) {
  return page.evaluate(() => [...document.querySelectorAll('.leaflet-marker-icon')].reduce((sum, element) => {
    const box = element.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) return sum;
    return sum + (element.classList.contains('place-cluster')
      ? Number(element.getAttribute('aria-label').replace(/[^0-9]/g, '')) : 1);
  }, 0));
}

// Shows all places of the range, and waits for the view to be drawn.
async function fitAll(page) {
  await page.getByRole('button', { name: 'Show all places' }).click();
  await settle(page);
}

async function rangeDrawn(page, from, to) {
  await page.waitForFunction((wanted) => document.documentElement.dataset.mapRange === wanted, from ? `${from}/${to}` : '');
  await settle(page);
}

async function searchTitles(page, text) {
  const box = page.getByRole('combobox', { name: 'Find a place by its title' });
  await box.fill('');
  await box.fill(text);
  await page.waitForFunction((typed) => document.querySelector('.place-search input').dataset.matchesOf === typed, text);
  const options = page.locator('#place-search-matches [role="option"]');
  const titles = await options.evaluateAll((listed) => listed.map((option) => option.firstChild.textContent));
  assert.equal(await options.locator('*:not(.match-detail)').count(), 0, 'the list holds markup');
  await box.fill('');
  return titles.sort();
}

function addressRange(page) {
  const query = new URL(page.url()).searchParams;
  return [query.get('from'), query.get('to')];
}

// The site's data files asked for, by kind: 'tiles 3/1-0-0', 'dates 3/1-0-0'.
function siteFilesRead(requests) {
  return requests.flatMap((address) => {
    const match = /\/(tiles|dates)\/(\d+\/\d+-\d+-\d+)\.js/.exec(address);
    return match ? [`${match[1]} ${match[2]}`] : [];
  });
}

// Every check of the range on one page: `address` opens it without a range.
async function checkRanges(address, { site = false } = {}) {
  const { page, problems, requests } = await openPage(address);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.mapState), 'ready');
  await settle(page);
  const onMap = groups.length;
  assert.equal(await countInView(page), onMap, 'no range: every group, the undated ones too');
  if (site) {
    assert.ok(siteFilesRead(requests).some((file) => file.startsWith('tiles ')), 'no tile read');
    assert.deepEqual(siteFilesRead(requests).filter((file) => file.startsWith('dates ')), [], 'dates read without a range');
    // Zoomed in, a range reads the dates of the view's tiles only.
    await page.evaluate(() => document.querySelector('.leaflet-control-zoom-in').click());
    await settle(page);
    await page.evaluate(() => document.querySelector('.leaflet-control-zoom-in').click());
    await settle(page);
    const before = requests.length;
    await page.getByLabel('From date').fill('2015-01-01');
    await rangeDrawn(page, '2015-01-01', '9999-12-31');
    const tilesRead = new Set(siteFilesRead(requests).filter((file) => file.startsWith('tiles ')).map((file) => file.slice(6)));
    const dates = siteFilesRead(requests.slice(before)).map((file) => file.slice(6));
    assert.ok(dates.length > 0, 'no dates read for the range');
    for (const file of dates) assert.ok(tilesRead.has(file), `the dates of ${file}, whose tile the view did not read`);
    const siteFiles = fs.readdirSync(path.join(root, 'site', 'data'), { recursive: true })
      .filter((name) => /^[^/]+\/dates\/.*\.js$/.test(name));
    assert.ok(dates.length < siteFiles.length / 2, `a view read ${dates.length} of ${siteFiles.length} date files`);
    await page.getByRole('button', { name: 'All dates' }).click();
    await rangeDrawn(page, '', '');
  }

  // The years: one bar a year that holds places, counting its groups.
  const years = new Map();
  for (const group of groups) {
    for (const year of new Set(group.dates.map((date) => date.slice(0, 4)))) years.set(year, (years.get(year) || 0) + 1);
  }
  const bars = await page.locator('.date-year').evaluateAll((elements) => elements.map((bar) => bar.title));
  assert.deepEqual(bars, [...years].sort().map(([year, count]) => `${year}: ${count.toLocaleString('en')} ${count === 1 ? 'group' : 'groups'}`));

  // Two dates in the middle of months, by the fields.
  const from = '2016-04-12';
  const to = '2017-02-17';
  const expected = groupsInRange(groups, from, to);
  assert.ok(expected.length > 100 && expected.length < onMap / 2, `a range of ${expected.length} groups shows little`);
  await page.getByLabel('From date').fill(from);
  await page.getByLabel('To date').fill(to);
  await rangeDrawn(page, from, to);
  await fitAll(page);
  assert.equal(await countInView(page), expected.length, `groups drawn from ${from} to ${to}`);
  assert.deepEqual(addressRange(page), [from, to], 'the address holds the range');
  // The harbours of the 11th, 30th and 17th and the day after or before each:
  // only those in range are found; the hostile title, dated in it, as text.
  assert.deepEqual(await searchTitles(page, 'harbour'), ['Harbour east', 'Harbour south', 'Harbour west']);
  assert.deepEqual(await searchTitles(page, 'wawel'), [hostileTitle]);
  // The spring groups' places are in March and May: April holds none of them.
  await page.getByLabel('From date').fill('2016-04-01');
  await page.getByLabel('To date').fill('2016-04-30');
  await rangeDrawn(page, '2016-04-01', '2016-04-30');
  await fitAll(page);
  assert.equal(await countInView(page), groupsInRange(groups, '2016-04-01', '2016-04-30').length, 'April 2016');
  assert.deepEqual(await searchTitles(page, 'spring'), [], 'a group with places before and after the range');

  // Ranges that begin and end on a spring group's two days, and one day
  // short of either: counted once, or by the one day in range.
  for (const [rangeFrom, rangeTo] of [['2015-03-10', '2015-05-01'], ['2015-03-11', '2015-05-01'], ['2015-03-10', '2015-04-30']]) {
    await page.getByLabel('From date').fill(rangeFrom);
    await page.getByLabel('To date').fill(rangeTo);
    await rangeDrawn(page, rangeFrom, rangeTo);
    await fitAll(page);
    assert.equal(await countInView(page), groupsInRange(groups, rangeFrom, rangeTo).length, `${rangeFrom} to ${rangeTo}`);
  }

  // A drag over the bars from 2015 to 2016: both whole years.
  const barOf = (year) => page.locator(`.date-year[data-year="${year}"]`);
  const start = await barOf(2015).boundingBox();
  const end = await barOf(2016).boundingBox();
  await page.mouse.move(start.x + start.width / 2, start.y + start.height - 2);
  await page.mouse.down();
  await page.mouse.move(end.x + end.width / 2, end.y + end.height - 2, { steps: 4 });
  await page.mouse.up();
  await rangeDrawn(page, '2015-01-01', '2016-12-31');
  await fitAll(page);
  assert.equal(await countInView(page), groupsInRange(groups, '2015-01-01', '2016-12-31').length, '2015 and 2016');
  assert.deepEqual(await page.getByLabel('From date').inputValue(), '2015-01-01');

  // A range over every date leaves out the groups without one.
  await page.getByLabel('From date').fill('0001-01-01');
  await page.getByLabel('To date').fill('9999-12-31');
  await rangeDrawn(page, '0001-01-01', '9999-12-31');
  await fitAll(page);
  const dated = groups.filter((group) => group.dates.length > 0).length;
  assert.equal(dated, onMap - 2, 'the tree has two undated groups');
  assert.equal(await countInView(page), dated, 'every dated group, no undated one');
  assert.deepEqual(await searchTitles(page, 'never'), []);

  // Clearing shows everything again, and the address holds no range.
  await page.getByRole('button', { name: 'All dates' }).click();
  await rangeDrawn(page, '', '');
  await fitAll(page);
  assert.equal(await countInView(page), onMap, 'cleared');
  assert.deepEqual(addressRange(page), [null, null]);
  assert.deepEqual(await searchTitles(page, 'never'), ['Never dated']);
  assert.equal(await page.evaluate(() => window.injected), undefined, 'a title ran as script');
  assert.deepEqual(problems, []);
  await page.close();

  // From the address, as a shared link opens it.
  const linked = await openPage(`${address}?from=${from}&to=${to}`);
  await settle(linked.page);
  assert.equal(await countInView(linked.page), expected.length, 'the range of the address, at the first view');
  assert.equal(await linked.page.getByLabel('To date').inputValue(), to);
  assert.deepEqual(await searchTitles(linked.page, 'harbour'), ['Harbour east', 'Harbour south', 'Harbour west']);
  assert.deepEqual(linked.problems, []);
  await linked.page.close();
}

test('the page on locs.js, from disk', async () => {
  await checkRanges(pathToFileURL(path.join(root, 'page', 'index.html')).href);
});

test('a published site, from disk', async () => {
  await checkRanges(pathToFileURL(path.join(root, 'site', 'index.html')).href, { site: true });
});

test('a published site, from a 127.0.0.1 server', async () => {
  const server = await startStaticServer(root);
  try {
    await checkRanges(`${server.origin}/site/index.html`, { site: true });
  } finally {
    await server.stop();
  }
});

test('the page on locs.js, from a 127.0.0.1 server', async () => {
  const server = await startStaticServer(root);
  try {
    await checkRanges(`${server.origin}/page/index.html`);
  } finally {
    await server.stop();
  }
});
