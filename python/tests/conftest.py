"""What the package's tests share: seeded polygons, the example data, and
the tessary program (TESSARY_PROGRAM, which CTest sets) to compare with."""

import csv
import io
import json
import os
import random
import subprocess
from pathlib import Path

import numpy as np
import pytest
import shapely.geometry as sg

import tessary

EXAMPLES = Path(__file__).resolve().parents[2] / "cli" / "examples"

# The rectangle and grid of the seeded polygons: degrees, north at row 0.
WORLD = (-180.0, -90.0, 180.0, 90.0)
WORLD_NDIV = 1000


def star_ring(rng, cx, cy, radius, points):
    """A star-shaped ring around (cx, cy): simple, of `points` vertices."""
    angles = sorted(rng.uniform(0, 2 * np.pi) for _ in range(points))
    return [(cx + radius * rng.uniform(0.3, 1) * np.cos(a),
             cy + radius * rng.uniform(0.3, 1) * np.sin(a)) for a in angles]


def seeded_polygons(seed, count, *, radius=6.0):
    """Polygons in degrees, some with a hole, some of two parts; seeded."""
    rng = random.Random(seed)
    shapes = []
    for _ in range(count):
        cx, cy = rng.uniform(-170, 170), rng.uniform(-80, 80)
        outer = star_ring(rng, cx, cy, radius, rng.randint(3, 12))
        kind = rng.random()
        if kind < 0.3:
            hole = star_ring(rng, cx, cy, radius * 0.2, 5)
            shapes.append(sg.Polygon(outer, [hole]))
        elif kind < 0.5:
            other = star_ring(rng, cx + 2 * radius, cy, radius / 2, rng.randint(3, 8))
            shapes.append(sg.MultiPolygon([sg.Polygon(outer), sg.Polygon(other)]))
        else:
            shapes.append(sg.Polygon(outer))
    return shapes


def feature_collection(geometries):
    return {"type": "FeatureCollection",
            "features": [{"type": "Feature", "properties": {},
                          "geometry": None if g is None else sg.mapping(g)}
                         for g in geometries]}


@pytest.fixture(scope="session")
def program():
    path = os.environ.get("TESSARY_PROGRAM")
    if not path or not Path(path).exists():
        pytest.skip("TESSARY_PROGRAM names no tessary program to compare with")
    return path


@pytest.fixture
def run_program(program, tmp_path):
    """Runs `tessary cover ARGS` on a GeoJSON object; the csv table it
    writes as a list of rows (dicts)."""

    def run(geojson, *args):
        path = tmp_path / "input.geojson"
        path.write_text(json.dumps(geojson))
        done = subprocess.run([program, "cover", *args, str(path)], capture_output=True,
                              text=True, check=True)
        return list(csv.DictReader(io.StringIO(done.stdout)))

    return run


def table_of(frame):
    """A DataFrame of cover_many(frame=True) as the program's csv rows."""
    rows = []
    for record in frame.to_dict("records"):
        row = {key: str(value) for key, value in record.items()}
        if "code" in row:
            row["code"] = tessary.to_text([record["code"]])[0]
        rows.append(row)
    return rows
