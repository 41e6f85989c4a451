// tile-cover's side of bench/tessary_vs_tile_cover and bench/run_peers, end
// to end: reads a GeoJSON FeatureCollection, covers each feature (FEATURES)
// or their union (UNION) at zooms MIN to MAX, and writes the quadkeys,
// "FEATURE,QUADKEY" per line for features, to OUT; and the seconds spent in
// tile-cover's own calls alone to OUT.seconds (node_peer.js).
// usage: node tile_cover_run.js NODE_MODULES FILE MIN MAX features|union OUT
'use strict';
const path = require('path');
const {runCovers} = require('./node_peer.js');

const [modules, file, minZoom, maxZoom, shape, out] = process.argv.slice(2);
const cover = require(path.resolve(modules, '@mapbox', 'tile-cover'));
const limits = {min_zoom: Number(minZoom), max_zoom: Number(maxZoom)};
runCovers(file, shape, out, (geometry) => cover.indexes(geometry, limits));
