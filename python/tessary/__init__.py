"""Quadtree covers of polygons, on numpy arrays.

A grid of ``ndiv`` x ``ndiv`` unit cells (up to 2**30 a side) divides a
rectangle of the data's plane (``extent`` or ``bounds``; without one, the
coordinates are grid units: x is the column, y the row). A cover is the set
of the largest quadtree cells all of whose unit cells belong to a polygon,
in ascending order: every position is taken as the exact rational number its
double is, nothing is rounded.

Codes are the 64-bit CellCode ids (numpy ``uint64``): a cell of level L
with base-four digits (quits) q0 .. q(L-1) is
``(Q << 1 | 1) << 2 * (30 - L)`` with Q the quits read as one number, so
that ids sort in quadtree order and carry their level. Ranges are
``(n, 2)`` ``uint64`` arrays of inclusive unit-cell numbers (a unit cell's
quits read as one base-four number), the key ranges of
``tessary cover --format ranges``.

Functions:
  cover, cover_many         covers of one geometry, or of many, one each
  from_cells, cells         codes from and to row, column and level
  parent, children          the quadtree around codes
  to_text, from_text        codes as the program's digit strings
  unit_ranges               each code's first and last unit cell
  union, intersection, difference, xor, contains, normalize
                            the algebra on covers of one grid
"""

from __future__ import annotations

from collections.abc import Mapping

import numpy as np

from . import _tessary

__all__ = [
    "cover",
    "cover_many",
    "from_cells",
    "cells",
    "parent",
    "children",
    "to_text",
    "from_text",
    "unit_ranges",
    "union",
    "intersection",
    "difference",
    "xor",
    "contains",
    "normalize",
]

# The flag column's names of the core's CellFlag kInside and kBoundary; a
# code of kNone, a plain cover's, has the mode's name.
_FLAG_NAMES = ("inside", "boundary")


def _extent_of(extent, bounds):
    """The core's extent (x0, y0, x1, y1) of either argument, or None."""
    if extent is not None and bounds is not None:
        raise TypeError("give extent or bounds, not both")
    if bounds is not None:
        xmin, ymin, xmax, ymax = (float(v) for v in bounds)
        if not (xmin < xmax and ymin < ymax):
            raise ValueError("bounds need xmin < xmax and ymin < ymax")
        return (xmin, ymax, xmax, ymin)
    if extent is not None:
        return tuple(float(v) for v in extent)
    return None


def _budget_of(max_cells, max_ranges, interior_cells):
    """The budget's kind and limit, or (None, 1)."""
    given = [
        (kind, limit)
        for kind, limit in (
            ("cells", max_cells),
            ("ranges", max_ranges),
            ("interior", interior_cells),
        )
        if limit is not None
    ]
    if len(given) > 1:
        raise TypeError("give one of max_cells, max_ranges and interior_cells")
    if not given:
        return None, 1
    kind, limit = given[0]
    if int(limit) < 1:
        raise ValueError(f"a budget is at least 1, not {limit}")
    return kind, int(limit)


def _run(geometries, ndiv, extent, bounds, mode, flags, min_level, level,
         max_cells, max_ranges, interior_cells, ranges, threads,
         feature_threads):
    if isinstance(ndiv, bool) or not isinstance(ndiv, (int, np.integer)):
        raise TypeError(f"ndiv is an integer, not {type(ndiv).__name__}")
    budget, limit = _budget_of(max_cells, max_ranges, interior_cells)
    if budget is not None and flags:
        raise ValueError("a budget's cover has no flags: give flags or a budget, not both")
    if int(threads) < 0:
        raise ValueError(f"threads is 0 (all) or more, not {threads}")
    return _tessary.cover_geometries(
        geometries,
        int(ndiv),
        _extent_of(extent, bounds),
        mode,
        bool(flags),
        0 if min_level is None else int(min_level),
        None if level is None else int(level),
        budget,
        limit,
        bool(ranges),
        int(threads),
        int(feature_threads),
    )


_COVER_OPTIONS = """
    ndiv : int
        Unit cells per side of the grid, 1 .. 2**30.
    extent : (x0, y0, x1, y1), optional
        The rectangle that the grid divides: (x0, y0) at column 0, row 0
        and (x1, y1) at column ndiv, row ndiv (y1 < y0 puts north at row
        0). Without it (and without bounds) coordinates are grid units.
    bounds : (xmin, ymin, xmax, ymax), optional
        The same rectangle in GeoJSON's bbox order, north at row 0:
        extent (xmin, ymax, xmax, ymin). Give extent or bounds, not both.
    mode : str
        Which cells belong: "centre" (centre inside; one on an edge goes
        with the side of larger columns), "overlap" (sharing some area),
        "inside" (wholly inside), "boundary" (overlap less inside) or
        "scan" (the region engine's rule, sampling each cell's corner).
    flags : bool
        Cover in "overlap" and tell each code's flag: True where the cell
        lies wholly inside (the "inside" cover), False where an edge
        crosses it. mode is not used.
    min_level : int, optional
        Split every coarser code into its cells of this level.
    level : int, optional
        Give exactly the cells of this level that hold any covered cell
        (flag False where only part of one is covered with flags).
    max_cells, max_ranges, interior_cells : int, optional
        One budget a feature: the cover of at most K cells, or K ranges,
        that holds the "overlap" cover and adds the least area; or the K
        largest cells of the "inside" cover. It sets the mode, comes
        before the levels, and cannot go with flags.
    ranges : bool
        Give (n, 2) uint64 arrays of inclusive unit-cell numbers, adjacent
        codes of one flag joined, instead of codes.
    threads : int
        0: a build takes one for each 2^20 rows its edges cross, at most 8,
        and features as many as the machine has; 1: the calling thread; n: n."""


def _with_options(function):
    """Puts the description of the options into the function's docstring."""
    function.__doc__ = function.__doc__.replace("{options}", _COVER_OPTIONS.strip("\n"))
    return function


@_with_options
def cover(geometry, *, ndiv, extent=None, bounds=None, mode="centre", flags=False,
          min_level=None, level=None, max_cells=None, max_ranges=None,
          interior_cells=None, ranges=False, threads=0):
    """The quadtree cover of one geometry.

    Parameters
    ----------
    geometry
        A shapely geometry, any object with ``__geo_interface__``, a
        GeoJSON mapping (Polygon, MultiPolygon, GeometryCollection, Feature
        or FeatureCollection), WKB bytes, or coordinates: an (n, 2) array as
        one ring, or a sequence of rings. The rings of a polygon combine by
        even-odd (holes), polygons and features by union; points and lines
        add nothing. A ring's closing position may be left out; a ring of
        fewer than three distinct positions is left out.
{options}

    Returns
    -------
    codes : numpy.ndarray of uint64
        The CellCode ids in ascending order; with ranges=True an (n, 2)
        array of inclusive unit-cell numbers.
    inside : numpy.ndarray of bool
        With flags=True only, one per code or range: (codes, inside).

    Raises
    ------
    TypeError
        For an object that is not a geometry, or a wrong argument type.
    ValueError
        With the core's one-line reason, for malformed geometry (WKB that
        ends early, GeoJSON without its members, coordinates that are not
        finite), an invalid grid, extent, level or budget.
    KeyboardInterrupt
        On Ctrl+C during the build, which runs without the GIL.

    Examples
    --------
    >>> tessary.cover([(1, 1), (5, 1), (5, 5), (1, 5)], ndiv=8)
    array([...], dtype=uint64)
    >>> tessary.cover(shapely_polygon, ndiv=4096, bounds=(-180, -90, 180, 90))
    """
    _, values, codes_flags, _ = _run(
        (geometry,), ndiv, extent, bounds, mode, flags, min_level, level, max_cells,
        max_ranges, interior_cells, ranges, threads, 1)
    if flags:
        return values, codes_flags == 1
    return values


def _geometries_of(geometries):
    """The geometries of a sequence, a GeoSeries or GeoDataFrame, or a
    FeatureCollection mapping, and the labels of their features."""
    if isinstance(geometries, Mapping) and geometries.get("type") == "FeatureCollection":
        features = list(geometries["features"])
        return features, np.arange(len(features))
    frame_geometry = getattr(geometries, "geometry", None)
    if hasattr(geometries, "index") and frame_geometry is not None and not callable(frame_geometry):
        # A GeoDataFrame: its active geometry column.
        geometries = frame_geometry
    if hasattr(geometries, "index") and hasattr(geometries, "values"):
        return list(geometries.values), np.asarray(geometries.index)
    geometries = list(geometries)
    return geometries, np.arange(len(geometries))


@_with_options
def cover_many(geometries, *, ndiv, extent=None, bounds=None, mode="centre", flags=False,
               min_level=None, level=None, max_cells=None, max_ranges=None,
               interior_cells=None, ranges=False, threads=0, frame=False):
    """The quadtree cover of each of many geometries, one feature each.

    The features are covered on ``threads`` threads, each feature whole on
    one, without the GIL; the result is the same whatever the threads. Each
    feature's cover is exactly cover() of it.

    Parameters
    ----------
    geometries
        A sequence of geometries (any that cover() takes, None for an empty
        feature), a GeoSeries or GeoDataFrame (its geometry column), or a
        GeoJSON FeatureCollection mapping (one feature each).
{options}
    frame : bool
        Give a pandas DataFrame instead of arrays.

    Returns
    -------
    offsets : numpy.ndarray of int64
        len(geometries) + 1 entries: feature f's codes (or ranges) are
        ``codes[offsets[f]:offsets[f + 1]]``.
    codes : numpy.ndarray of uint64
        The CellCode ids, each feature's ascending; with ranges=True an
        (n, 2) array of inclusive unit-cell numbers.
    inside : numpy.ndarray of bool
        With flags=True only: (offsets, codes, inside).

    With frame=True, a DataFrame of the columns of
    ``tessary cover --per-feature --format csv``: ``feature`` (the index
    label of a GeoSeries or GeoDataFrame, else the position from 0),
    ``code`` (the uint64 id; to_text() gives the program's digits),
    ``level`` and ``flag`` (categorical: the mode's name, or with flags
    "inside" or "boundary"); with ranges=True, as ``--format csv-ranges``:
    ``feature``, ``first``, ``last``, ``flag``.

    Raises
    ------
    TypeError, ValueError, KeyboardInterrupt
        As cover(); Ctrl+C stops the covers within some milliseconds.
    """
    geometries, labels = _geometries_of(geometries)
    offsets, values, codes_flags, mode_name = _run(
        geometries, ndiv, extent, bounds, mode, flags, min_level, level, max_cells,
        max_ranges, interior_cells, ranges, threads, threads)
    if frame:
        return _frame_of(labels, offsets, values, codes_flags, mode_name, ranges)
    if flags:
        return offsets, values, codes_flags == 1
    return offsets, values


def _frame_of(labels, offsets, values, codes_flags, mode_name, ranges):
    import pandas as pd

    feature = np.repeat(labels, np.diff(offsets))
    names = [mode_name, *_FLAG_NAMES]
    categories = list(dict.fromkeys(names))  # the mode may be "inside"
    category_of = np.array([categories.index(name) for name in names], dtype=np.int8)
    flag = pd.Categorical.from_codes(category_of[codes_flags], categories)
    if ranges:
        columns = {"first": values[:, 0], "last": values[:, 1]}
    else:
        columns = {"code": values, "level": _tessary.levels(values)}
    # Added column by column, each array becomes a block of its own, where
    # the constructor would copy the arrays of one type into one.
    table = pd.DataFrame({"feature": feature})
    for name, column in columns.items():
        table[name] = column
    table["flag"] = flag
    return table


def _codes(codes):
    return np.ascontiguousarray(codes, dtype=np.uint64)


def from_cells(rows, columns, level):
    """The codes of the cells at rows and columns of one level (0 .. 30),
    both counted at that level (0 .. 2**level - 1). On a grid of ndiv
    divisions, the unit cell at row i, column j is
    ``from_cells(i, j, level)`` with level the grid's quits, the smallest n
    with 2**n >= ndiv."""
    rows = np.atleast_1d(np.asarray(rows, dtype=np.int64))
    columns = np.atleast_1d(np.asarray(columns, dtype=np.int64))
    return _tessary.from_cells(rows, columns, int(level))


def cells(codes):
    """(rows, columns, levels) of codes: each cell's row and column counted
    at its own level, as int64 arrays. ValueError for an invalid id."""
    return _tessary.cells(_codes(codes))


def parent(codes, levels=1):
    """The ancestors ``levels`` levels up of codes (each of at least that
    level)."""
    return _tessary.ancestors(_codes(codes), int(levels))


def children(codes):
    """The four children of each code, as an (n, 4) array in quit order."""
    return _tessary.children(_codes(codes))


def to_text(codes):
    """The codes as the program writes them: one digit 0-3 a quit, top
    level first ("" for the whole grid); a list of str."""
    return _tessary.texts(_codes(codes))


def from_text(texts):
    """The codes of digit strings, as to_text() writes them."""
    if isinstance(texts, str):
        texts = [texts]
    return _tessary.from_texts(list(texts))


def unit_ranges(codes, *, ndiv):
    """The inclusive unit-cell numbers (first, last) that each code of the
    grid of ndiv divisions spans, as an (n, 2) uint64 array."""
    return _tessary.unit_ranges(_codes(codes), int(ndiv))


def _combine(operation, a, b, ndiv):
    return _tessary.combine(operation, _codes(a), _codes(b), int(ndiv))


def union(a, b, *, ndiv):
    """The cover of the cells in a or in b: two covers (ascending, disjoint
    codes) of the grid of ndiv divisions; the result in normal form."""
    return _combine("union", a, b, ndiv)


def intersection(a, b, *, ndiv):
    """The cover of the cells in both a and b (see union)."""
    return _combine("intersection", a, b, ndiv)


def difference(a, b, *, ndiv):
    """The cover of the cells in a and not in b (see union)."""
    return _combine("difference", a, b, ndiv)


def xor(a, b, *, ndiv):
    """The cover of the cells in exactly one of a and b (see union)."""
    return _combine("xor", a, b, ndiv)


def contains(cover_codes, codes, *, ndiv):
    """For each code, whether all its unit cells lie in the cover (a cover
    in normal form, as cover() gives it), as a bool array."""
    return _tessary.contains(_codes(cover_codes), _codes(codes), int(ndiv))


def normalize(codes, *, ndiv):
    """The normal form of any codes of the grid: sorted, duplicates and
    codes inside others dropped, four siblings merged."""
    return _tessary.normalize(_codes(codes), int(ndiv))
