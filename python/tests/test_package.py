"""The package against the tessary program on the same data, its errors,
its codes and algebra against plain models, the GIL and Ctrl+C."""

import json
import os
import random
import signal
import sys
import threading
import time

import numpy as np
import pandas as pd
import pytest
import shapely.geometry as sg
import shapely.ops
import shapely.wkb

import tessary
from conftest import (EXAMPLES, WORLD, WORLD_NDIV, feature_collection, seeded_polygons,
                      table_of)


class GeoInterfaceOnly:
    """An object that is a geometry only through __geo_interface__."""

    def __init__(self, geometry):
        self.__geo_interface__ = sg.mapping(geometry)


def rings_of(polygon, as_array):
    rings = [polygon.exterior, *polygon.interiors]
    return [np.asarray(r.coords) if as_array else list(r.coords) for r in rings]


# Every kind of input, made from a shapely geometry; those of coordinates
# hold one polygon only.
INPUT_KINDS = {
    "shapely": lambda g: g,
    "geo_interface": GeoInterfaceOnly,
    "mapping": lambda g: json.loads(json.dumps(sg.mapping(g))),
    "feature": lambda g: {"type": "Feature", "properties": {}, "geometry": sg.mapping(g)},
    "collection": lambda g: {"type": "GeometryCollection",
                             "geometries": [sg.mapping(g), {"type": "Point",
                                                            "coordinates": [0, 0]}]},
    "wkb": lambda g: g.wkb,
    "wkb_big_endian": lambda g: shapely.wkb.dumps(g, big_endian=True),
    "wkb_3d": lambda g: shapely.wkb.dumps(shapely.ops.transform(lambda x, y: (x, y, 7.0), g)),
    "ring_arrays": lambda g: rings_of(g, True),
    "ring_lists": lambda g: rings_of(g, False),
    "one_ring_array": lambda g: np.asarray(g.exterior.coords)[:-1],
}
ONE_POLYGON_KINDS = {"ring_arrays", "ring_lists", "one_ring_array"}


def kind_shapes(kind):
    shapes = seeded_polygons(7, 60)
    if kind == "one_ring_array":
        return [s for s in shapes if s.geom_type == "Polygon" and not s.interiors]
    if kind in ONE_POLYGON_KINDS:
        return [s for s in shapes if s.geom_type == "Polygon"]
    return shapes


def world_args():
    return ["--ndiv", str(WORLD_NDIV), "--bounds", ",".join(repr(v) for v in WORLD)]


@pytest.mark.parametrize("kind", sorted(INPUT_KINDS))
def test_every_input_kind_covers_as_the_program(kind, run_program):
    shapes = kind_shapes(kind)
    expected = run_program(feature_collection(shapes), "--per-feature", "--format", "csv",
                           *world_args())
    inputs = [INPUT_KINDS[kind](s) for s in shapes]
    frame = tessary.cover_many(inputs, ndiv=WORLD_NDIV, bounds=WORLD, frame=True)
    assert table_of(frame) == expected
    # cover() of each alone is its feature's part.
    offsets, codes = tessary.cover_many(inputs, ndiv=WORLD_NDIV, bounds=WORLD)
    for f, geometry in enumerate(inputs):
        alone = tessary.cover(geometry, ndiv=WORLD_NDIV, bounds=WORLD)
        np.testing.assert_array_equal(alone, codes[offsets[f]:offsets[f + 1]])


# Options of the package and of the program that ask for the same covers.
OPTIONS = [
    ({}, []),
    ({"mode": "overlap"}, ["--mode", "overlap"]),
    ({"mode": "inside"}, ["--mode", "inside"]),
    ({"mode": "boundary"}, ["--mode", "boundary"]),
    ({"mode": "scan"}, ["--mode", "scan"]),
    ({"flags": True}, ["--flags"]),
    ({"ranges": True}, ["--format", "csv-ranges"]),
    ({"ranges": True, "flags": True}, ["--format", "csv-ranges", "--flags"]),
    ({"min_level": 9}, ["--min-level", "9"]),
    ({"level": 6, "flags": True}, ["--level", "6", "--flags"]),
    ({"max_cells": 5}, ["--max-cells", "5"]),
    ({"max_ranges": 3, "ranges": True}, ["--max-ranges", "3", "--format", "csv-ranges"]),
    ({"interior_cells": 2, "level": 8}, ["--interior-cells", "2", "--level", "8"]),
    ({"threads": 1, "mode": "overlap"}, ["--threads", "1", "--mode", "overlap"]),
]


@pytest.mark.parametrize("options,args", OPTIONS, ids=[str(o) for o, _ in OPTIONS])
def test_options_cover_as_the_program(options, args, run_program):
    shapes = seeded_polygons(11, 40)
    if "--format" not in args:
        args = [*args, "--format", "csv"]
    expected = run_program(feature_collection(shapes), "--per-feature", *world_args(), *args)
    frame = tessary.cover_many(shapes, ndiv=WORLD_NDIV, bounds=WORLD, frame=True, **options)
    assert table_of(frame) == expected


def test_grid_units_and_extent_as_the_program(run_program):
    lake = json.loads((EXAMPLES / "lake.geojson").read_text())
    expected = run_program(lake, "--format", "csv-ranges", "--ndiv", "64")
    frame = tessary.cover_many([lake], ndiv=64, ranges=True, frame=True)
    assert table_of(frame) == expected
    per_feature = run_program(lake, "--per-feature", "--format", "csv", "--ndiv", "64")
    assert table_of(tessary.cover_many(lake, ndiv=64, frame=True)) == per_feature
    # An extent that mirrors the rows, as the program's --extent.
    extent = (0.0, 64.0, 64.0, 0.0)
    mirrored = run_program(lake, "--format", "csv", "--ndiv", "32", "--extent", "0,64,64,0")
    assert table_of(tessary.cover_many([lake], ndiv=32, extent=extent, frame=True)) == mirrored


def test_threads_give_the_same_results_and_frames_keep_labels():
    import geopandas

    shapes = seeded_polygons(3, 50) + [None]
    one = tessary.cover_many(shapes, ndiv=WORLD_NDIV, bounds=WORLD, flags=True, threads=1)
    many = tessary.cover_many(shapes, ndiv=WORLD_NDIV, bounds=WORLD, flags=True, threads=4)
    for a, b in zip(one, many):
        np.testing.assert_array_equal(a, b)
    assert one[0][-1] == one[0][-2]  # None covers nothing
    series = geopandas.GeoSeries(shapes, index=[f"f{k}" for k in range(len(shapes))])
    frame = tessary.cover_many(geopandas.GeoDataFrame(geometry=series), ndiv=WORLD_NDIV,
                               bounds=WORLD, flags=True, frame=True)
    assert list(frame.columns) == ["feature", "code", "level", "flag"]
    assert list(frame["feature"].unique()) == [f"f{k}" for k in range(len(shapes) - 1)]
    np.testing.assert_array_equal(frame["code"].to_numpy(), one[1])
    assert (frame["flag"] == "inside").tolist() == one[2].tolist()


ring = [(1, 1), (5, 1), (5, 5), (1, 5)]

# What each bad call raises, and a part of its message.
ERRORS = [
    (lambda: tessary.cover("POLYGON", ndiv=8), TypeError, "a geometry"),
    (lambda: tessary.cover(42, ndiv=8), TypeError, "not int"),
    (lambda: tessary.cover(b"\x01\x03\x00\x00", ndiv=8), ValueError, "invalid WKB at byte 1"),
    (lambda: tessary.cover(b"\x02\x03\x00\x00\x00", ndiv=8), ValueError, "byte order"),
    (lambda: tessary.cover(sg.Point(0, 0).wkb + b"\x00", ndiv=8), ValueError, "end of the WKB"),
    (lambda: tessary.cover({"type": "Polygon"}, ndiv=8), ValueError, 'member "coordinates"'),
    (lambda: tessary.cover({"type": "Circle"}, ndiv=8), ValueError, '"Circle"'),
    (lambda: tessary.cover({"type": "Polygon", "coordinates": [[[1]]]}, ndiv=8), ValueError,
     "at least two numbers"),
    (lambda: tessary.cover([(1, 1), (np.nan, 1), (5, 5)], ndiv=8), ValueError, "finite"),
    (lambda: tessary.cover([(1, 1), ("x", 1), (5, 5)], ndiv=8), TypeError, "real number"),
    (lambda: tessary.cover(ring, ndiv=0), ValueError, "ndiv 0 is outside"),
    (lambda: tessary.cover(ring, ndiv=2**31), ValueError, "ndiv 2147483648 is outside"),
    (lambda: tessary.cover(ring, ndiv=8.0), TypeError, "ndiv"),
    (lambda: tessary.cover(ring, ndiv=8, extent=(0, 0, 0, 1)), ValueError, "extent"),
    (lambda: tessary.cover(ring, ndiv=8, bounds=(1, 0, 0, 1)), ValueError, "xmin < xmax"),
    (lambda: tessary.cover(ring, ndiv=8, bounds=WORLD, extent=WORLD), TypeError, "not both"),
    (lambda: tessary.cover(ring, ndiv=8, mode="middle"), ValueError, "mode"),
    (lambda: tessary.cover(ring, ndiv=8, level=4), ValueError, "level"),
    (lambda: tessary.cover(ring, ndiv=8, max_cells=0), ValueError, "at least 1"),
    (lambda: tessary.cover(ring, ndiv=8, max_cells=2, max_ranges=2), TypeError, "one of"),
    (lambda: tessary.cover(ring, ndiv=8, max_cells=2, flags=True), ValueError, "no flags"),
    (lambda: tessary.cover(ring, ndiv=8, threads=-1), ValueError, "threads"),
    (lambda: tessary.union([tessary.from_text("1")[0], tessary.from_text("0")[0]], [], ndiv=8),
     ValueError, "cover A"),
    (lambda: tessary.contains(tessary.from_text(["00", "01", "02", "03"]), [], ndiv=8),
     ValueError, "normal form"),
    (lambda: tessary.from_text("04"), ValueError, "digits 0-3"),
    (lambda: tessary.cells([0]), ValueError, "invalid cell code 0"),
    (lambda: tessary.children(tessary.from_cells(0, 0, 30)), ValueError, "no children"),
    (lambda: tessary.parent(tessary.from_text("1"), 2), ValueError, "levels up"),
    (lambda: tessary.from_cells(4, 0, 2), ValueError, "not a cell of level 2"),
]


@pytest.mark.parametrize("call,error,message", ERRORS, ids=[m for _, _, m in ERRORS])
def test_errors_carry_the_reason(call, error, message):
    with pytest.raises(error, match=message) as raised:
        call()
    assert "\n" not in str(raised.value)


def plain_id(row, column, level):
    """A CellCode id from its definition: the quits, row bit first."""
    quits = 0
    for k in reversed(range(level)):
        quits = quits * 4 + 2 * ((row >> k) & 1) + ((column >> k) & 1)
    return ((quits << 1) | 1) << (2 * (30 - level))


def test_codes_agree_with_their_definition():
    rng = random.Random(5)
    levels = [rng.randint(1, 30) for _ in range(300)]
    rows = [rng.randrange(2**lv) for lv in levels]
    columns = [rng.randrange(2**lv) for lv in levels]
    codes = np.concatenate([tessary.from_cells(r, c, lv)
                            for r, c, lv in zip(rows, columns, levels)])
    assert codes.tolist() == [plain_id(*cell) for cell in zip(rows, columns, levels)]
    got_rows, got_columns, got_levels = tessary.cells(codes)
    assert (got_rows.tolist(), got_columns.tolist(), got_levels.tolist()) == \
        (rows, columns, levels)
    assert tessary.parent(codes).tolist() == \
        [plain_id(r >> 1, c >> 1, lv - 1) for r, c, lv in zip(rows, columns, levels)]
    fine = codes[np.array(levels) < 30]
    for code, kids in zip(fine, tessary.children(fine)):
        r, c, lv = (a[0] for a in tessary.cells([code]))
        assert kids.tolist() == [plain_id(2 * r + q // 2, 2 * c + q % 2, lv + 1)
                                 for q in range(4)]
    texts = tessary.to_text(codes)
    assert texts == ["".join(str(2 * ((r >> k) & 1) + ((c >> k) & 1))
                             for k in reversed(range(lv)))
                     for r, c, lv in zip(rows, columns, levels)]
    np.testing.assert_array_equal(tessary.from_text(texts), codes)


def unit_cells(codes, ndiv):
    """The set of unit-cell numbers of codes: the plain model of a cover."""
    return {n for first, last in tessary.unit_ranges(codes, ndiv=ndiv).tolist()
            for n in range(first, last + 1)}


def test_algebra_agrees_with_sets_of_unit_cells():
    ndiv = 100
    shapes = seeded_polygons(9, 6, radius=40)
    covers = [tessary.cover(s, ndiv=ndiv, bounds=WORLD, mode="overlap") for s in shapes]
    operations = {
        tessary.union: set.union,
        tessary.intersection: set.intersection,
        tessary.difference: set.difference,
        tessary.xor: set.symmetric_difference,
    }
    for a, b in zip(covers, covers[1:]):
        cells_a, cells_b = unit_cells(a, ndiv), unit_cells(b, ndiv)
        for operation, plain in operations.items():
            result = operation(a, b, ndiv=ndiv)
            assert unit_cells(result, ndiv) == plain(cells_a, cells_b)
            np.testing.assert_array_equal(tessary.normalize(result[::-1], ndiv=ndiv), result)
        quits = 7
        probes = tessary.from_cells(np.arange(0, 100, 3), np.arange(0, 100, 3)[::-1], quits)
        expected = [n in cells_a for n in tessary.unit_ranges(probes, ndiv=ndiv)[:, 0].tolist()]
        assert tessary.contains(a, probes, ndiv=ndiv).tolist() == expected


# A cover that takes long: a triangle over a grid of 2^20 a side, brought to
# one code; thousands of them take hours.
LONG_NDIV = 2**20
LONG_TRIANGLE = np.array([(0.5, 0.5), (LONG_NDIV - 0.5, 3.7), (LONG_NDIV / 2, LONG_NDIV - 1.3)])


def test_the_gil_is_released_while_a_cover_builds():
    # With this switch interval a thread that waits for the GIL gets it
    # within a build only if the build lets it go.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(60)
    ticks = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(1)
            time.sleep(0.001)

    ticker = threading.Thread(target=tick)
    try:
        ticker.start()
        before = len(ticks)
        tessary.cover_many([LONG_TRIANGLE] * 3, ndiv=LONG_NDIV, level=0, threads=1)
        during = len(ticks) - before
    finally:
        stop.set()
        ticker.join()
        sys.setswitchinterval(interval)
    assert during > 0


@pytest.mark.parametrize("threads", [1, 4])
def test_ctrl_c_interrupts_cover_many(threads):
    # Uninterrupted, this runs for hours, past CTest's timeout.
    features = [LONG_TRIANGLE] * 20000
    timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            tessary.cover_many(features, ndiv=LONG_NDIV, mode="overlap", level=0,
                               threads=threads)
    finally:
        timer.cancel()
    # The module works on after an interrupt.
    assert tessary.cover(ring, ndiv=8).size > 0


def test_help_explains_the_options():
    for function, words in [(tessary.cover, ["ndiv", "bounds", "flags", "ranges", "WKB"]),
                            (tessary.cover_many, ["offsets", "frame", "feature", "threads"])]:
        assert all(word in function.__doc__ for word in words)
    assert pd.api.types.is_unsigned_integer_dtype(tessary.cover(ring, ndiv=8).dtype)
