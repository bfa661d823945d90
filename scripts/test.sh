#!/usr/bin/env bash
# Installs the package and runs every test: the native GoogleTest suite of
# the core, then the Python suite against the installed module. The package
# is installed with the extras named in VANTREL_EXTRAS (default: test).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
python3 -m pip install --quiet --disable-pip-version-check ".[${VANTREL_EXTRAS:-test}]"
cmake -S . -B build/native -G Ninja -DVANTREL_BUILD_MODULE=OFF -DVANTREL_BUILD_NATIVE_TESTS=ON >/dev/null
cmake --build build/native -j 2
ctest --test-dir build/native --output-on-failure
# Run from tests/ so that the installed module is the one imported.
cd tests && python3 -m pytest -q "$@"
