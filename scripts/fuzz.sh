#!/usr/bin/env bash
# Fuzzes the module with atheris against the sanitizer build.
#   bash scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
# Crashing inputs are written to fuzz-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
python3 -c "import atheris" 2>/dev/null || python3 -m pip install --quiet atheris
bash scripts/dev-build.sh --sanitize >/dev/null
mkdir -p fuzz-artifacts
# The sanitizer runtimes must come first, and libstdc++ with them so that
# ASan sees C++ exceptions thrown through the module. Run the interpreter
# binary itself, not a wrapper script that would load the runtimes too.
python="$(python3 -c 'import sys; print(sys.executable)')"
export LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so) $(g++ -print-file-name=libstdc++.so)"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export PYTHONPATH="$PWD/build/asan:$PWD/fuzz"
for target in fuzz_functions fuzz_run; do
  # Work on a copy of the committed seeds; new inputs stay out of the tree.
  corpus=build/fuzz-corpus/$target
  mkdir -p "$corpus"
  [[ -d fuzz/seeds/$target ]] && cp -n fuzz/seeds/$target/* "$corpus"/ 2>/dev/null || true
  echo "fuzzing $target for ${seconds}s"
  "$python" "fuzz/$target.py" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -artifact_prefix=fuzz-artifacts/ -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
done
