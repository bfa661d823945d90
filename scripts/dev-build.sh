#!/usr/bin/env bash
# Builds the module and the native tests into build/dev without installing.
# Use the module with: PYTHONPATH=build/dev python ...
# Pass --sanitize for an AddressSanitizer + UBSan build in build/asan.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/dev
extra=()
if [[ "${1:-}" == "--sanitize" ]]; then
  dir=build/asan
  extra=(-DVANTREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S . -B "$dir" -G Ninja -DVANTREL_BUILD_NATIVE_TESTS=ON \
  -DPython_EXECUTABLE="$(command -v python3)" "${extra[@]}" >/dev/null
cmake --build "$dir" -j 2
