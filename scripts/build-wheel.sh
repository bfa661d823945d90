#!/usr/bin/env bash
# Builds the self-contained wheel for the version of the default python3 into
# dist/ (scripts/build-wheels.sh builds one for every supported CPython).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-wheels.sh "$(python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')"
