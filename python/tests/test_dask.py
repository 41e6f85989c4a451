"""Covers through Dask on a local cluster of worker processes equal the
covers of one process."""

import json

import geopandas
import numpy as np
import pandas as pd
import pytest
import shapely.geometry as sg

import tessary
import tessary.dask
from conftest import EXAMPLES, WORLD, WORLD_NDIV, seeded_polygons

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")
import dask.bag  # noqa: E402
import dask.dataframe  # noqa: E402


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=3, processes=True, threads_per_worker=1,
                                       dashboard_address=None)
    with cluster, distributed.Client(cluster) as client:
        yield client


@pytest.fixture(scope="module")
def features():
    """Seeded polygons and the example's features, in degrees."""
    lake = json.loads((EXAMPLES / "lake.geojson").read_text())
    # The example in grid units of 64, placed on the world map.
    lake_shapes = [sg.shape(f["geometry"]) for f in lake["features"]]
    lake_shapes = [geopandas.GeoSeries([s]).affine_transform([2, 0, 0, -2, -60, 60])[0]
                   for s in lake_shapes]
    shapes = seeded_polygons(21, 400) + lake_shapes
    return geopandas.GeoDataFrame(geometry=shapes, index=np.arange(len(shapes)) * 10 + 5)


OPTIONS = [
    {},
    {"flags": True, "ranges": True},
    {"mode": "overlap", "max_cells": 4},
    {"level": 7, "flags": True},
]


# Dask frames of the features: of WKB, and of GeoDataFrame partitions (as
# dask_geopandas makes them).
FRAMES = {
    "wkb": lambda features: tessary.dask.from_geopandas(features, npartitions=7),
    "geodataframe": lambda features: dask.dataframe.from_pandas(features, npartitions=7),
}


@pytest.mark.parametrize("kind", sorted(FRAMES))
@pytest.mark.parametrize("options", OPTIONS, ids=[str(o) for o in OPTIONS])
def test_frames_cover_on_the_cluster_as_in_one_process(client, features, options, kind):
    expected = tessary.cover_many(features, ndiv=WORLD_NDIV, bounds=WORLD, frame=True,
                                  **options)
    frame = FRAMES[kind](features)
    covered = tessary.dask.cover_frame(frame, ndiv=WORLD_NDIV, bounds=WORLD, **options)
    got = covered.compute().reset_index(drop=True)
    pd.testing.assert_frame_equal(got, expected)
    assert covered.npartitions == 7
    assert len(client.scheduler_info()["workers"]) == 3


def test_bags_cover_on_the_cluster_as_in_one_process(client, features):
    geometries = list(features.geometry)
    bag = dask.bag.from_sequence([g.wkb for g in geometries], npartitions=5)
    got = tessary.dask.cover_bag(bag, ndiv=WORLD_NDIV, bounds=WORLD, flags=True).compute()
    assert len(got) == len(geometries)
    for (codes, inside), geometry in zip(got, geometries):
        want_codes, want_inside = tessary.cover(geometry, ndiv=WORLD_NDIV, bounds=WORLD,
                                                flags=True)
        np.testing.assert_array_equal(codes, want_codes)
        np.testing.assert_array_equal(inside, want_inside)
