"""Covers of Dask collections, partition by partition.

Each partition is covered by tessary.cover_many on the worker that holds
it, so the result is the same as one cover_many of the whole collection,
whether the scheduler is local threads, local processes or a remote cluster
(``distributed.Client("tcp://host:8786")``): the workers need the tessary
package installed, nothing else.

  cover_frame(frame, ndiv=..., ...)
      A dask_geopandas GeoDataFrame, or a dask DataFrame whose column
      holds geometries (WKB bytes, shapely geometries, GeoJSON mappings),
      to a dask DataFrame of the table that cover_many(frame=True) gives:
      ``feature, code, level, flag`` or, with ranges=True,
      ``feature, first, last, flag``; the feature is the row's index label.
  cover_bag(bag, ndiv=..., ...)
      A dask Bag of geometries to a Bag of each one's cover() result.
  from_geopandas(frame, npartitions)
      A GeoDataFrame or GeoSeries as a dask DataFrame of WKB, for
      cover_frame where dask_geopandas is not installed.

The options are those of tessary.cover; threads defaults to 1 here, one
thread a partition, leaving the parallelism to Dask's workers.
"""

from __future__ import annotations

import numpy as np
import pandas as pd

import tessary

__all__ = ["cover_frame", "cover_bag", "from_geopandas"]


def _cover_partition(partition, geometry, options):
    geometries = partition[geometry] if geometry in partition else partition.geometry
    # Each partition's rows are numbered from 0; the index says nothing.
    return tessary.cover_many(geometries, frame=True, **options)


def cover_frame(frame, *, geometry="geometry", threads=1, **options):
    """The per-feature cover table of a dask (Geo)DataFrame's geometries.

    Parameters
    ----------
    frame : dask.dataframe.DataFrame or dask_geopandas.GeoDataFrame
        Its column ``geometry`` (or a GeoDataFrame's active geometry) holds
        one geometry a row, of any kind that tessary.cover takes.
    geometry : str
        The column of the geometries.
    threads : int
        Threads of each partition's cover_many (default 1).
    **options
        ndiv, extent or bounds, mode, flags, min_level, level, max_cells,
        max_ranges, interior_cells, ranges: as for tessary.cover.

    Returns
    -------
    dask.dataframe.DataFrame
        Partition by partition, the table of tessary.cover_many(...,
        frame=True): ``feature`` (the row's index label), ``code`` (uint64
        CellCode id), ``level``, ``flag``; or with ranges=True ``feature``,
        ``first``, ``last``, ``flag``. Concatenated in partition order it
        equals that table of the whole frame.
    """
    options = dict(options, threads=threads)
    if "ndiv" not in options:
        raise TypeError("cover_frame needs ndiv")
    meta = _cover_partition(frame._meta, geometry, options)
    return frame.map_partitions(_cover_partition, geometry, options, meta=meta)


def _cover_bag_partition(geometries, options):
    geometries = list(geometries)
    result = tessary.cover_many(geometries, **options)
    offsets = result[0]
    parts = []
    for f in range(len(geometries)):
        pieces = tuple(values[offsets[f]:offsets[f + 1]] for values in result[1:])
        parts.append(pieces if len(pieces) > 1 else pieces[0])
    return parts


def cover_bag(bag, *, threads=1, **options):
    """A dask Bag of each geometry's cover, as tessary.cover gives it (an
    array of codes or ranges, or (codes, inside) with flags=True), covered
    partition by partition with cover_many. Options as for cover_frame."""
    options = dict(options, threads=threads)
    if "ndiv" not in options:
        raise TypeError("cover_bag needs ndiv")
    return bag.map_partitions(_cover_bag_partition, options)


def from_geopandas(frame, npartitions):
    """A GeoDataFrame's (or GeoSeries') geometries as a dask DataFrame of one
    column "geometry" of WKB bytes, with the same index, in npartitions."""
    import dask.dataframe as dd

    geometries = getattr(frame, "geometry", frame)
    wkb = pd.DataFrame({"geometry": np.asarray(geometries.to_wkb(), dtype=object)},
                       index=geometries.index)
    return dd.from_pandas(wkb, npartitions=npartitions)
