#!/usr/bin/env bash
# Runs the whole Python test suite against an AddressSanitizer +
# UndefinedBehaviorSanitizer build of the module (build/asan).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/dev-build.sh --sanitize
build/asan/native_tests --gtest_brief=1
# The sanitizer runtimes must come first, and libstdc++ with them so that
# ASan sees C++ exceptions thrown through the module. Run the interpreter
# binary itself, not a wrapper script that would load the runtimes too.
python="$(python3 -c 'import sys; print(sys.executable)')"
export LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so) $(g++ -print-file-name=libstdc++.so)"
# The interpreter itself keeps memory until exit; leaks are checked by the
# test suite (tracemalloc and resident size), not by LeakSanitizer.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export PYTHONPATH="$PWD/build/asan"
export VANTREL_SANITIZED=1
"$python" -m pytest -q -p no:cacheprovider tests "$@"
