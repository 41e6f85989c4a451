#!/usr/bin/env bash
# Installs the package as the README says, with pip into a fresh virtual
# environment of Debian's Python, from a copy of the tree's python/ and core/
# (the build writes beside its sources), and runs the package's tests
# against that install. Usage: pip_install.sh SOURCE_TREE WORK_FOLDER
set -euo pipefail
tree=$1
work=$2
rm -rf "$work"
mkdir -p "$work/tree"
cp -r "$tree/python" "$tree/core" "$work/tree/"
rm -rf "$work/tree/python/build" "$work/tree/python/"*.egg-info
/usr/bin/python3 -m venv --system-site-packages "$work/env"
"$work/env/bin/pip" install --quiet --no-index --no-build-isolation "$work/tree/python"
cd "$work"
unset PYTHONPATH
"$work/env/bin/python" -c 'import sys, tessary; assert tessary.__file__.startswith(sys.prefix)'
"$work/env/bin/python" -m pytest -q -p no:cacheprovider "$tree/python/tests/test_package.py"
