#!/usr/bin/env bash
# Installs vantrel and runs the batch comparison on the bundled example data:
# every named term set of examples/associations.csv against "set1", through
# the ancestors listed in examples/closure.csv.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
python3 -m pip install --quiet --disable-pip-version-check .
vantrel-compare examples/associations.csv examples/closure.csv "$@"
