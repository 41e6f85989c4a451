// Prints tile-cover's tiles of each case, for the Web Mercator comparison.
// usage: node tile_cover_tiles.js NODE_MODULES FILE CASE...
// FILE is a GeoJSON FeatureCollection; a CASE is FEATURE:MIN_ZOOM:MAX_ZOOM.
// Writes "case K COUNT" and then COUNT lines "X Y Z" for each case, in order.
'use strict';
const fs = require('fs');
const path = require('path');

const [modules, file, ...cases] = process.argv.slice(2);
const cover = require(path.resolve(modules, '@mapbox', 'tile-cover'));
const collection = JSON.parse(fs.readFileSync(file, 'utf8'));
const lines = [];
cases.forEach((text, k) => {
  const [feature, minZoom, maxZoom] = text.split(':').map(Number);
  const tiles = cover.tiles(collection.features[feature].geometry,
                            {min_zoom: minZoom, max_zoom: maxZoom});
  lines.push(`case ${k} ${tiles.length}`);
  for (const [x, y, z] of tiles) lines.push(`${x} ${y} ${z}`);
});
fs.writeSync(1, lines.join('\n') + '\n');
