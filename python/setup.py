"""Builds the extension tessary._tessary from the module's sources in src/
and every source of the core library beside this folder (../core/src), the
same files that the core's CMake target compiles."""

import os
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

here = Path(__file__).resolve().parent
core = here.parent / "core"

# Compiles on up to 4 jobs (or NPY_NUM_BUILD_JOBS) at once.
ParallelCompile("NPY_NUM_BUILD_JOBS", default=4).install()


def relative(paths):
    """setuptools takes paths relative to this folder only."""
    return [Path(os.path.relpath(p, here)).as_posix() for p in paths]


setup(
    ext_modules=[
        Pybind11Extension(
            "tessary._tessary",
            relative(sorted((here / "src").glob("*.cpp")) + sorted((core / "src").rglob("*.cpp"))),
            include_dirs=relative([core / "include", core / "src", here / "src"]),
            cxx_std=20,
        )
    ],
    cmdclass={"build_ext": build_ext},
)
