// Writes basemap.js, the page's own basemap: the land and the borders
// between countries of Natural Earth's 1:110m data (npm's world-atlas),
// turned from TopoJSON into GeoJSON here with topojson-client, so that the
// page needs neither a fetch, which a page opened from disk may not make,
// nor a library of its own to read it. Run by npm after it installs the
// page's packages. Leaves a basemap.js newer than the data as it is.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const folder = __dirname;
const output = path.join(folder, 'basemap.js');

let atlasFile;
let topojson;
try {
  atlasFile = require.resolve('world-atlas/countries-110m.json', { paths: [folder] });
  topojson = require(require.resolve('topojson-client', { paths: [folder] }));
} catch {
  console.error('make_basemap: world-atlas or topojson-client is not installed; the page shows no basemap');
  process.exit(0);
}
if (fs.existsSync(output) && fs.statSync(output).mtimeMs >= fs.statSync(atlasFile).mtimeMs
    && fs.statSync(output).mtimeMs >= fs.statSync(__filename).mtimeMs) {
  process.exit(0);
}

// A ring cut at the antimeridian jumps from 180 to -180 and back, which a
// map draws as a line across the world; its points after a jump are moved
// by 360 degrees so that it runs on. A ring around a pole, which jumps
// once and does not come back, is left as it is.
function unwrapped(ring) {
  let offset = 0;
  const moved = ring.map(([longitude, latitude], index) => {
    if (index > 0) {
      const step = longitude - ring[index - 1][0];
      if (step > 180) offset -= 360;
      else if (step < -180) offset += 360;
    }
    return [longitude + offset, latitude];
  });
  return offset === 0 ? moved : ring;
}

const topology = JSON.parse(fs.readFileSync(atlasFile, 'utf8'));
// A hundredth of a degree is about a kilometre, finer than the data.
const rounded = (_key, value) => (typeof value === 'number' ? Math.round(value * 100) / 100 : value);
const land = topojson.feature(topology, topology.objects.land);
for (const feature of land.features) {
  const { geometry } = feature;
  if (geometry.type === 'Polygon') geometry.coordinates = geometry.coordinates.map(unwrapped);
  else geometry.coordinates = geometry.coordinates.map((polygon) => polygon.map(unwrapped));
}
const borders = topojson.mesh(topology, topology.objects.countries, (one, other) => one !== other);
borders.coordinates = borders.coordinates.map(unwrapped);
const basemap = { land, borders };
const atlasVersion = JSON.parse(fs.readFileSync(path.join(path.dirname(atlasFile), 'package.json'), 'utf8')).version;
fs.writeFileSync(`${output}.new`, `// Made by make_basemap.cjs from world-atlas ${atlasVersion} (Natural Earth 1:110m).\n`
  + `globalThis.geofoldBasemapData = ${JSON.stringify(basemap, rounded)};\n`);
fs.renameSync(`${output}.new`, output);
