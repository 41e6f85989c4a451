// tile-cover's side of bench/tessary_vs_tile_cover, end to end: reads a
// GeoJSON FeatureCollection, covers each feature (FEATURES) or their union
// (UNION, one MultiPolygon of all) at zooms MIN to MAX, and writes the
// quadkeys, "FEATURE,QUADKEY" per line for features, to OUT; and the seconds
// spent in tile-cover's own calls alone to OUT.seconds.
// usage: node tile_cover_run.js NODE_MODULES FILE MIN MAX features|union OUT
'use strict';
const fs = require('fs');
const path = require('path');

const [modules, file, minZoom, maxZoom, shape, out] = process.argv.slice(2);
const cover = require(path.resolve(modules, '@mapbox', 'tile-cover'));
const limits = {min_zoom: Number(minZoom), max_zoom: Number(maxZoom)};
const features = JSON.parse(fs.readFileSync(file, 'utf8')).features;
const polygonsOf = (g) => (g.type === 'Polygon' ? [g.coordinates] : g.coordinates);
const output = fs.openSync(out, 'w');
const write = (lines) => {
  if (lines.length > 0) fs.writeSync(output, lines.join('\n') + '\n');
};
let coverNanoseconds = 0n;
const indexes = (geometry) => {
  const start = process.hrtime.bigint();
  const quadkeys = cover.indexes(geometry, limits);
  coverNanoseconds += process.hrtime.bigint() - start;
  return quadkeys;
};
if (shape === 'union') {
  const union = {type: 'MultiPolygon', coordinates: features.flatMap((f) => polygonsOf(f.geometry))};
  write(indexes(union));
} else {
  features.forEach((f, k) => write(indexes(f.geometry).map((q) => `${k},${q}`)));
}
fs.closeSync(output);
fs.writeFileSync(`${out}.seconds`, `${Number(coverNanoseconds) / 1e9}\n`);
