// h3-js's side of bench/run_peers, end to end: reads a GeoJSON
// FeatureCollection, covers each feature (FEATURES) or their union (UNION)
// with polygonToCells at resolution RES (the hexagons whose centre lies
// inside, polygon by polygon) and writes the cells' indexes, "FEATURE,INDEX"
// per line for features, to OUT; the seconds spent in h3's own calls alone
// to OUT.seconds (node_peer.js); and, when h3 refuses polygons (it throws),
// their count and its first reason to OUT.refused, those left out.
// usage: node h3_run.js NODE_MODULES FILE RES features|union OUT
//
// With RES near:COUNT instead (and no OUT), prints "RES CELLS": the
// resolution whose cell count is nearest COUNT, by ratio, and that count.
// Resolutions are counted from 0 up; each has about 7 times the cells of the
// one before, so the next is not counted once 7 times this count is farther
// from COUNT than this count is.
'use strict';
const fs = require('fs');
const path = require('path');
const {polygonsOf, featuresOf, geometriesOf, runCovers} = require('./node_peer.js');

const [modules, file, resolution, shape, out] = process.argv.slice(2);
const h3 = require(path.resolve(modules, 'h3-js'));
// The polygons h3 refuses are left out, each once: OUT.refused gets their
// count and h3's first reason.
const refusals = new Set();
let firstReason = '';
const cellsOfPolygon = (rings, res) => {
  try {
    return h3.polygonToCells(rings, res, true);
  } catch (error) {
    refusals.add(rings);
    firstReason = firstReason || error.message;
    return [];
  }
};
const cellsOf = (geometry, res) =>
  polygonsOf(geometry).flatMap((rings) => cellsOfPolygon(rings, res));

if (resolution.startsWith('near:')) {
  const target = Number(resolution.slice('near:'.length));
  const geometries = geometriesOf(featuresOf(file), shape);
  const countAt = (res) => geometries.reduce((sum, g) => sum + cellsOf(g, res).length, 0);
  let res = 0;
  let count = countAt(res);
  let previous = null;
  while (count < target && res < 15 && 7 * count / target < target / count) {
    previous = count;
    res += 1;
    count = countAt(res);
  }
  // Past the count: the nearer of the last two by ratio.
  if (count >= target && previous !== null && previous > 0 && target / previous < count / target) {
    res -= 1;
    count = previous;
  }
  console.log(`${res} ${count}`);
} else {
  runCovers(file, shape, out, (geometry) => cellsOf(geometry, Number(resolution)));
  fs.writeFileSync(`${out}.refused`, refusals.size > 0 ? `${refusals.size} ${firstReason}\n` : '');
}
