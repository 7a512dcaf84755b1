// The links and thumbnails of the labels, followed in headless Chromium where
// the map is published: served over HTTP on 127.0.0.1 together with the
// photo tree (written with -r -w), and opened from disk. Every thumbnail must
// load and every folder link must name the place's folder, for names that a
// URL reads in its own way. The labels are read from `mymarkers` and put into
// an element of their own, so that no change of how the page draws markers
// touches this test.
// Environment: GEOFOLD_BINARY, GEOFOLD_MAP_PAGE (examples/map).
'use strict';

const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { fileURLToPath, pathToFileURL } = require('node:url');
const zlib = require('node:zlib');

const { browserTest, runProgram } = require('./browser_setup');

const pageSource = process.env.GEOFOLD_MAP_PAGE;
// The server ends itself after this long, whatever becomes of the test.
const serverLifetimeMs = 120000;
const testTimeoutMs = 60000;

const setup = browserTest({ pageSource, libraries: ['leaflet/dist/leaflet.js'], prefix: 'geofold-links' });
const { temporaryFolder } = setup;

// --- pictures: real PNG bytes, so that a thumbnail that loads has a width ---

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const typed = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typed));
  return Buffer.concat([length, typed, crc]);
}

// A width x height picture of one colour, 8-bit RGB.
function pngPicture(width, height, [red, green, blue]) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array(width).fill([red, green, blue]).flat())]);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header),
    pngChunk('IDAT', zlib.deflateSync(Buffer.concat(Array(height).fill(row)))),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

// --- the tree: one place a folder, each folder named as a URL reads oddly ---

// `folder` is below the scan root ('' is the root itself); `picture` is the
// folder's only picture, shown as the place's thumbnail (null: none).
const places = [
  { folder: '', title: 'At the root', picture: 'root.png' },
  { folder: '2018 Italy', title: 'Plain', picture: 'x.png' },
  { folder: 'Golden Circle #2 (100% fun)', title: 'Hash and percent', picture: 'pic #1?.png' },
  { folder: 'what?', title: 'Question mark', picture: '100%20real.png' },
  { folder: '100%20real', title: 'Escape-like', picture: 'a%41.png' },
  { folder: 'Tromsø/Ålesund fjord', title: 'Non-ASCII', picture: 'fjord ø.png' },
  { folder: 'javascript:x', title: 'Scheme-like', picture: 'j:1.png' },
  { folder: 'back\\slash', title: 'Backslash', picture: 'b\\s.png' },
  { folder: 'no pictures', title: 'Without thumbnail', picture: null },
];

function writeTree(root) {
  for (const [index, place] of places.entries()) {
    const folder = path.join(root, place.folder);
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, 'location.info'), `${place.title};2019.07.${10 + index};${10 + index}.5,${index * 7}.25\n`);
    if (place.picture) fs.writeFileSync(path.join(folder, place.picture), pngPicture(4, 3, [40 * index, 90, 200]));
  }
}

// The page as it stands in examples/map, without a locs.js of its own, and
// its npm packages (Leaflet) through a link.
function copyPage(folder) {
  for (const entry of fs.readdirSync(pageSource)) {
    if (entry === 'node_modules' || entry === 'locs.js') continue;
    fs.cpSync(path.join(pageSource, entry), path.join(folder, entry), { recursive: true });
  }
  fs.symlinkSync(path.join(pageSource, 'node_modules'), path.join(folder, 'node_modules'));
}

function runGeofold(scanPath, workingFolder, options) {
  runProgram(process.env.GEOFOLD_BINARY, ['-q', '-d=0', scanPath, ...options], { cwd: workingFolder });
}

// --- a static file server for one folder, with listings for folders ---

const contentTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };
const listingMark = '<!-- folder listing -->';

function serveFolder(root) {
  const server = http.createServer((request, response) => {
    let target;
    try {
      target = path.join(root, decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname));
    } catch {
      response.writeHead(400).end();
      return;
    }
    fs.stat(target, (error, stats) => {
      if (error || !(target + path.sep).startsWith(root + path.sep)) {
        response.writeHead(404).end();
      } else if (stats.isDirectory()) {
        const names = fs.readdirSync(target).map((name) => `<li>${name.replace(/&/g, '&amp;').replace(/</g, '&lt;')}</li>`);
        response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        response.end(`${listingMark}<ul>${names.join('')}</ul>`);
      } else {
        response.writeHead(200, { 'Content-Type': contentTypes[path.extname(target)] || 'application/octet-stream' });
        fs.createReadStream(target).pipe(response);
      }
    });
  });
  const lifetime = setTimeout(() => {
    server.closeAllConnections();
    server.close();
  }, serverLifetimeMs);
  lifetime.unref();
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// --- the browser ---

const servers = [];
after(() => {
  for (const server of servers) {
    server.closeAllConnections();
    server.close();
  }
});

// Opens the page, puts every marker's label into an element of its own and
// reports each thumbnail (once it has loaded or failed) and each link, as
// the browser resolved them.
async function labelAddresses(pageAddress) {
  const page = await setup.browser.newPage();
  const origin = new URL(pageAddress).origin;
  // Nothing leaves the machine: tiles and anything else not ours fail at once.
  await page.route((url) => url.protocol !== 'file:' && url.origin !== origin,
    (route) => route.abort('internetdisconnected'));
  await page.goto(pageAddress);
  await page.waitForFunction(() => document.readyState === 'complete');
  const found = await page.evaluate(async () => {
    if (!Array.isArray(globalThis.mymarkers)) return null;
    const holder = document.createElement('div');
    holder.style.cssText = 'position:absolute; left:0; top:0; z-index:100000; background:white';
    for (const marker of globalThis.mymarkers) {
      const label = document.createElement('div');
      label.innerHTML = marker[4];
      holder.append(label);
    }
    document.body.append(holder);
    const images = [...holder.querySelectorAll('img')];
    await Promise.all(images.map((image) => (image.complete ? null
      : new Promise((done) => { image.onload = done; image.onerror = done; }))));
    return {
      images: images.map((image) => ({ written: image.getAttribute('src'), url: image.src, width: image.naturalWidth })),
      links: [...holder.querySelectorAll('a')].map((link) => ({ written: link.getAttribute('href'), url: link.href })),
    };
  });
  assert.ok(found, 'the page has no mymarkers list');
  return { page, ...found };
}

function expectedFolders(root) {
  return places.map((place) => path.join(root, place.folder)).sort();
}

function expectedPictures(root) {
  return places.filter((place) => place.picture).map((place) => path.join(root, place.folder, place.picture)).sort();
}

// Each place has a table link and, with a picture, a picture anchor.
function checkCounts(found) {
  const withPicture = places.filter((place) => place.picture).length;
  assert.equal(found.images.length, withPicture, 'thumbnails');
  assert.equal(found.links.length, places.length + withPicture, 'links');
}

function checkThumbnailsLoaded(found) {
  for (const image of found.images) assert.ok(image.width > 0, `thumbnail ${image.written} (${image.url}) did not load`);
}

function unique(list) {
  return [...new Set(list)].sort();
}

test('served over HTTP with -r -w from the folder that holds the page and the tree', { timeout: testTimeoutMs }, async () => {
  const root = temporaryFolder('served');
  writeTree(root);
  copyPage(root);
  runGeofold('./', root, ['-r', '-w']);
  const server = await serveFolder(root);
  servers.push(server);
  const origin = `http://127.0.0.1:${server.address().port}`;

  const found = await labelAddresses(`${origin}/index.html`);
  checkCounts(found);
  checkThumbnailsLoaded(found);
  const onDisk = (url) => path.join(root, decodeURIComponent(new URL(url).pathname));
  assert.deepEqual(unique(found.images.map((image) => onDisk(image.url))), expectedPictures(root), 'pictures shown');

  for (const link of found.links) {
    assert.equal(new URL(link.url).origin, origin, `${link.written} leaves the server`);
    const answer = await found.page.evaluate(async (url) => {
      const response = await fetch(url);
      return { status: response.status, body: await response.text() };
    }, link.url);
    assert.equal(answer.status, 200, `${link.written} (${link.url})`);
    assert.ok(answer.body.startsWith(listingMark), `${link.written} (${link.url}) is no folder`);
  }
  assert.deepEqual(unique(found.links.map((link) => path.resolve(onDisk(link.url)))), expectedFolders(root), 'folders linked');
  await found.page.close();
});

// From disk: the page beside locs.js with absolute links, or in the scan
// root with relative ones.
const diskCases = [
  { name: 'default options', options: [], pageInRoot: false },
  { name: '-w', options: ['-w'], pageInRoot: false },
  { name: '-r', options: ['-r'], pageInRoot: true },
];

for (const row of diskCases) {
  test(`opened from disk, ${row.name}`, { timeout: testTimeoutMs }, async () => {
    const root = temporaryFolder('tree');
    writeTree(root);
    const pageFolder = row.pageInRoot ? root : temporaryFolder('page');
    copyPage(pageFolder);
    runGeofold(root, pageFolder, row.options);

    const found = await labelAddresses(pathToFileURL(path.join(pageFolder, 'index.html')).href);
    checkCounts(found);
    checkThumbnailsLoaded(found);
    assert.deepEqual(unique(found.images.map((image) => fileURLToPath(image.url))), expectedPictures(root),
      'pictures shown');
    for (const link of found.links) {
      const url = new URL(link.url);
      assert.equal(url.protocol, 'file:', `${link.written} is no file address`);
      assert.equal(url.host, '', `${link.written} (${link.url}) names a host`);
      assert.ok(fs.statSync(fileURLToPath(url)).isDirectory(), `${link.written} (${link.url}) is no folder`);
    }
    assert.deepEqual(unique(found.links.map((link) => path.resolve(fileURLToPath(link.url)))), expectedFolders(root),
      'folders linked');
    await found.page.close();
  });
}
