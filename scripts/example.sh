#!/usr/bin/env bash
# Installs vantrel and shows it at work on the bundled example data:
#   1. the batch comparison: every named term set of examples/associations.csv
#      against "set1", through the ancestors listed in examples/closure.csv
#      (arguments are passed on to vantrel-compare);
#   2. the index's job: a small patient ranked against the diseases of
#      tests/data/small.hpoa, with their names, and why the best one matched.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
python3 -m pip install --quiet --disable-pip-version-check .
echo "== set1 against every set of examples/associations.csv"
vantrel-compare examples/associations.csv examples/closure.csv "$@"
echo
echo "== a patient against the bundled diseases (examples/tutorials/patient_vs_diseases.py)"
python3 examples/tutorials/patient_vs_diseases.py
echo
echo "Documentation: docs/ (bash scripts/docs.sh builds the site into build/site/index.html)."
