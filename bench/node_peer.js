// What the node scripts of the peers share (tile_cover_run.js,
// h3_run.js): reading a GeoJSON FeatureCollection and covering each feature
// (FEATURES) or their union (UNION, one MultiPolygon of all) with `cover`,
// which gives a geometry's cell names; the names go to OUT, "FEATURE,NAME"
// per line for features, and the seconds spent in `cover` alone to
// OUT.seconds.
'use strict';
const fs = require('fs');

const polygonsOf = (g) => (g.type === 'Polygon' ? [g.coordinates] : g.coordinates);

const featuresOf = (file) => JSON.parse(fs.readFileSync(file, 'utf8')).features;

// The geometries a run covers: each feature's, or one MultiPolygon of all.
const geometriesOf = (features, shape) =>
  shape === 'union'
    ? [{type: 'MultiPolygon', coordinates: features.flatMap((f) => polygonsOf(f.geometry))}]
    : features.map((f) => f.geometry);

const runCovers = (file, shape, out, cover) => {
  const geometries = geometriesOf(featuresOf(file), shape);
  const output = fs.openSync(out, 'w');
  const write = (lines) => {
    if (lines.length > 0) fs.writeSync(output, lines.join('\n') + '\n');
  };
  let coverNanoseconds = 0n;
  geometries.forEach((geometry, k) => {
    const start = process.hrtime.bigint();
    const names = cover(geometry);
    coverNanoseconds += process.hrtime.bigint() - start;
    write(shape === 'union' ? names : names.map((name) => `${k},${name}`));
  });
  fs.closeSync(output);
  fs.writeFileSync(`${out}.seconds`, `${Number(coverNanoseconds) / 1e9}\n`);
};

module.exports = {polygonsOf, featuresOf, geometriesOf, runCovers};
