// Reads every site that fuzz_site_files kept (FOLDER/<n>/site beside
// expected.json) through the page's own reader, examples/map/site_files.js,
// run in a context of its own whose document loads each data script from
// the site's folder as a browser's script element would. Each site must
// give back every group's title and its members' titles as published, and
// count, through the files the page would load at each of the first zooms,
// every group on the map once. Prints one line a site that fails, and the
// number of sites read; exit status 1 on any failure.
// Usage: node read_sites.js FOLDER
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const [keptFolder] = process.argv.slice(2);
const pageReader = fs.readFileSync(path.join(__dirname, '../../examples/map/site_files.js'), 'utf8');

// The deepest zoom whose every view tile is asked for: 4^z tiles a zoom.
const zoomsCounted = 5;

function pageContext(siteFolder) {
  const context = vm.createContext({ TextEncoder, performance, setTimeout });
  const element = () => {
    const listeners = {};
    return { addEventListener: (type, listener) => { listeners[type] = listener; }, remove() {}, listeners };
  };
  context.document = {
    createElement: element,
    head: {
      append(script) {
        setImmediate(() => {
          const file = path.join(siteFolder, script.src.replace(/\?.*$/, ''));
          let code;
          try {
            code = fs.readFileSync(file, 'utf8');
          } catch {
            script.listeners.error();
            return;
          }
          vm.runInContext(code, context, { filename: file });
          script.listeners.load();
        });
      },
    },
  };
  // As site.html keeps it: site_files.js reads site.js again when a file is missing.
  context.geofoldSite = (site) => { context.geofoldSiteInfo = site; };
  vm.runInContext(pageReader, context, { filename: 'site_files.js' });
  return context;
}

function siteOf(siteFolder) {
  let site = null;
  const context = vm.createContext({ geofoldSite: (given) => { site = given; } });
  vm.runInContext(fs.readFileSync(path.join(siteFolder, 'site.js'), 'utf8'), context);
  return site;
}

function decodeHtml(text) {
  const entities = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#39;': "'" };
  return text.replace(/&(amp|lt|gt|quot|#39);/g, (entity) => entities[entity]);
}

async function readSite(keptSite) {
  const expected = JSON.parse(fs.readFileSync(path.join(keptSite, 'expected.json'), 'utf8'));
  const siteFolder = path.join(keptSite, 'site');
  const site = siteOf(siteFolder);
  const problems = [];
  const expect = (holds, what) => { if (!holds) problems.push(what); };
  expect(site.allGroups === expected.groups.length, `allGroups ${site.allGroups}, published ${expected.groups.length}`);
  expect(site.groups === expected.onTheMap, `groups ${site.groups}, on the map ${expected.onTheMap}`);
  expect(site.places === expected.places, `places ${site.places}, published ${expected.places}`);

  const context = pageContext(siteFolder);
  context.geofoldSiteInfo = site;
  const files = context.openSiteFiles(site, () => new Set(), () => problems.push('taken for replaced'));
  for (let group = 0; group < expected.groups.length; group += 1) {
    const entry = await files.entryOf(group);
    const published = expected.groups[group];
    if (!entry) {
      problems.push(`group ${group}: no label entry`);
      continue;
    }
    expect(entry[0] === published.title, `group ${group}: title ${JSON.stringify(entry[0])}, published ${JSON.stringify(published.title)}`);
    const members = [...entry[4].matchAll(/<h2>(.*?)<\/h2>/gs)].map((match) => decodeHtml(match[1]));
    expect(JSON.stringify(members) === JSON.stringify(published.members),
      `group ${group}: members ${JSON.stringify(members)}, published ${JSON.stringify(published.members)}`);
  }

  // What the page draws at zoom z: the clusters of zoom z's files and the
  // groups of the files of every zoom up to z.
  let aloneSoFar = 0;
  for (let zoom = 0; zoom <= Math.min(site.lastZoom, zoomsCounted); zoom += 1) {
    const side = 2 ** zoom;
    let clustered = 0;
    for (const file of files.tilesOf(zoom, 0, 0, side - 1, side - 1)) {
      const tile = await files.tile(file, true);
      if (!tile) continue;
      clustered += tile.clusters.reduce((sum, cluster) => sum + cluster[0], 0);
      aloneSoFar += tile.groups.length;
    }
    expect(clustered + aloneSoFar === site.groups, `zoom ${zoom}: ${clustered} in clusters and ${aloneSoFar} alone, ${site.groups} on the map`);
  }
  return problems;
}

(async () => {
  let failed = 0;
  const kept = fs.readdirSync(keptFolder).filter((name) => fs.existsSync(path.join(keptFolder, name, 'expected.json')));
  for (const name of kept) {
    const problems = await readSite(path.join(keptFolder, name));
    if (problems.length > 0) {
      failed += 1;
      console.log(`${name}: ${problems.slice(0, 5).join('; ')}`);
    }
  }
  console.log(`${kept.length} sites read through the page's reader, ${failed} failed`);
  process.exit(failed > 0 || kept.length === 0 ? 1 : 0);
})();
