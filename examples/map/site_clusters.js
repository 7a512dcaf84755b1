// The clusters of a published site by zoom level, read from its cluster
// tiles as the view needs them, in the shape that cluster_layer.js draws
// (see there). The clustering was done when the site was published, and
// so was the choice of the picture each item shows when the site has
// thumbnails (its `picture`).
'use strict';
/* global openSiteFiles */
/* exported siteClusters */

// The tile that holds a point at zoom z, as Leaflet numbers its tiles
// (Web Mercator, x from the west, y from the north).
function tileColumn(longitude, z) {
  return Math.floor((longitude + 180) / 360 * 2 ** z);
}

function tileRow(latitude, z) {
  const limit = 85.0511287798;
  const radians = Math.max(-limit, Math.min(limit, latitude)) * Math.PI / 180;
  const row = (1 - Math.log(Math.tan(radians) + 1 / Math.cos(radians)) / Math.PI) / 2;
  return Math.min(2 ** z - 1, Math.floor(row * 2 ** z));
}

// Whether a copy of the longitude lies between west and east.
function withinLongitudes(longitude, west, east) {
  const copy = longitude + 360 * Math.round(((west + east) / 2 - longitude) / 360);
  return copy >= west && copy <= east;
}

function placeOf([group, latitude, longitude, title], picture) {
  return { place: group, latitude, longitude, title: String(title), picture };
}

// A thumbnail's name in a tile: the hex digits of its file in thumbnails/.
const thumbnailName = /^[0-9a-f]{32}$/;

// The tile's pictures, or none.
function picturesOfTile(tile) {
  return tile.pictures && typeof tile.pictures === 'object' ? tile.pictures : {};
}

// The address of the thumbnail that the tile's pictures give an item at
// `index` of `list`, relative to the site's start page; undefined for none.
function pictureOf(pictures, list, index) {
  const number = Array.isArray(list) ? list[index] : -1;
  const name = Number.isInteger(number) && number >= 0 && Array.isArray(pictures.names) ? pictures.names[number] : null;
  return typeof name === 'string' && thumbnailName.test(name) ? `thumbnails/${name}.jpg` : undefined;
}

// The clusters of one tile file at zoom z. A cluster's key is where it
// stands, which no other cluster of its zoom shares.
function clustersOfTile(tile, z) {
  const pictures = picturesOfTile(tile);
  let spread = 0;
  return (tile.clusters || []).map(([count, latitude, longitude, partingZoom, members], index) => {
    const memberPictures = members ? (pictures.members || [])[spread++] : null;
    return { cluster: `${z}:${latitude}:${longitude}`, count, latitude, longitude, partingZoom,
      picture: pictureOf(pictures, pictures.clusters, index),
      members: (members || []).map((member, k) => placeOf(member, pictureOf(pictures, memberPictures, k))) };
  });
}

function groupsOfTile(tile) {
  const pictures = picturesOfTile(tile);
  return (tile.groups || []).map((group, index) => placeOf(group, pictureOf(pictures, pictures.groups, index)));
}

// The source of the site that site.js describes; whenReplaced() as in
// openSiteFiles.
function siteClusters(site, whenReplaced) {
  let wantedFiles = new Set();
  const files = openSiteFiles(site, () => wantedFiles, whenReplaced);

  return {
    files,
    // At zoom z the view shows the clusters of z's files and the groups of
    // the files of every zoom up to z: a file lists a group only at the zoom
    // from which it stands alone.
    inView(west, south, east, north, zoom) {
      const z = files.tileZoom(zoom);
      const byZoom = [];
      for (let tileZoom = 0; tileZoom <= z; tileZoom += 1) {
        byZoom.push(files.tilesOf(tileZoom, tileColumn(west, tileZoom), tileRow(north, tileZoom),
          tileColumn(east, tileZoom), tileRow(south, tileZoom)));
      }
      wantedFiles = new Set(byZoom.flat().map((file) => file.name));
      const items = [];
      const reading = [];
      const inBox = (item) => item.latitude >= south && item.latitude <= north
        && withinLongitudes(item.longitude, west, east);
      byZoom.forEach((tiles, tileZoom) => {
        for (const file of tiles) {
          const tile = files.tile(file);
          if (tile instanceof Promise) {
            reading.push(tile);
            continue;
          }
          if (!tile) continue;
          // Kept with the file, and so dropped with it.
          if (!tile.pageGroups) tile.pageGroups = groupsOfTile(tile);
          if (tileZoom === z) {
            if (!tile.pageClusters) tile.pageClusters = clustersOfTile(tile, z);
            for (const item of tile.pageClusters) if (inBox(item)) items.push(item);
          }
          for (const item of tile.pageGroups) if (inBox(item)) items.push(item);
        }
      });
      // The view waits for all its files, so that it is drawn whole.
      return { items, loading: reading.length > 0 ? Promise.all(reading) : null };
    },
    partingZoom(item) {
      return item.partingZoom;
    },
    placesOf(item) {
      return item.members;
    },
    // A click zooms to where the cluster parts, around where it stands.
    boundsOf() {
      return null;
    },
    entryOf(place) {
      return files.entryOf(place.place);
    },
  };
}
