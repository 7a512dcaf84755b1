// Writes a photo tree of N places spread evenly over the globe, for the map
// benchmark: node generate_world_tree.js N FOLDER
// Folders of up to 100 places each, with one empty picture, so that every
// label carries a thumbnail as real trees do.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const placesAFolder = 100;

// A small seeded generator (mulberry32), so that every run maps the same tree.
function seededRandom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function twoDigits(number) {
  return String(number).padStart(2, '0');
}

function main() {
  const [countText, root] = process.argv.slice(2);
  const count = Number(countText);
  if (!Number.isInteger(count) || count < 0 || !root) {
    console.error('usage: node generate_world_tree.js N FOLDER');
    process.exit(2);
  }
  const random = seededRandom(20090603);
  let written = 0;
  for (let folderIndex = 0; written < count; folderIndex += 1) {
    const folder = path.join(root, `y${2001 + (folderIndex % 20)}`, `trip-${folderIndex}`);
    fs.mkdirSync(folder, { recursive: true });
    const lines = [];
    for (let place = 0; place < placesAFolder && written < count; place += 1, written += 1) {
      // Even over the sphere's surface, not over the degree grid.
      const latitude = Math.asin(random() * 2 - 1) * 180 / Math.PI;
      const longitude = random() * 360 - 180;
      const date = `${2001 + (written % 20)}.${twoDigits(1 + (written % 12))}.${twoDigits(1 + (written % 28))}`;
      lines.push(`Place ${written};${date};${latitude.toFixed(6)},${longitude.toFixed(6)}\n`);
    }
    fs.writeFileSync(path.join(folder, 'location.info'), lines.join(''));
    fs.writeFileSync(path.join(folder, 'photo.jpg'), '');
  }
}

main();
