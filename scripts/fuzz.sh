#!/usr/bin/env bash
# Coverage-guided fuzzing of the module with atheris.
#   bash scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
# The module is built with clang, instrumented for coverage and with
# AddressSanitizer + UndefinedBehaviorSanitizer (build/fuzz); libFuzzer and
# the sanitizer runtime are preloaded together. Crashing inputs are written
# to fuzz-artifacts/ and the run fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

bash scripts/setup.sh clang libclang-rt-14-dev
python3 -c "import atheris" 2>/dev/null || python3 -m pip install --quiet atheris

# One shared library holding the ASan runtime and libFuzzer without its main.
runtime_dir=build/fuzz-runtime
runtime=$runtime_dir/asan_with_fuzzer.so
if [[ ! -f $runtime ]]; then
  rt="$(clang -print-resource-dir)/lib/linux"
  rm -rf "$runtime_dir" && mkdir -p "$runtime_dir/objects"
  (cd "$runtime_dir/objects" && ar x "$rt/libclang_rt.fuzzer_no_main-x86_64.a")
  cp "$rt/libclang_rt.asan-x86_64.a" "$runtime_dir/asan_with_fuzzer.a"
  ar d "$runtime_dir/asan_with_fuzzer.a" asan_preinit.cpp.o
  ar q "$runtime_dir/asan_with_fuzzer.a" "$runtime_dir"/objects/*.o
  clang++ -shared -o "$runtime" -Wl,--whole-archive "$runtime_dir/asan_with_fuzzer.a" \
    "$rt/libclang_rt.asan_cxx-x86_64.a" -Wl,--no-whole-archive -lpthread -ldl -lrt -lm
fi

CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DVANTREL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPython_EXECUTABLE="$(command -v python3)" >/dev/null
cmake --build build/fuzz -j 2 >/dev/null

mkdir -p fuzz-artifacts
python="$(python3 -c 'import sys; print(sys.executable)')"
export LD_PRELOAD="$PWD/$runtime $(g++ -print-file-name=libstdc++.so)"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export PYTHONPATH="$PWD/build/fuzz:$PWD/fuzz"
export VANTREL_FUZZ_RUNTIME=1
status=0
for path in fuzz/fuzz_*.py; do
  target=$(basename "$path" .py)
  # Work on a copy of the committed seeds; new inputs stay out of the tree.
  corpus=build/fuzz-corpus/$target
  mkdir -p "$corpus"
  [[ -d fuzz/seeds/$target ]] && cp -n fuzz/seeds/$target/* "$corpus"/ 2>/dev/null || true
  echo "fuzzing $target for ${seconds}s"
  # Panic reports on standard error are expected outcomes, not findings.
  set +e
  "$python" "fuzz/$target.py" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -artifact_prefix=fuzz-artifacts/ -print_final_stats=1 "$corpus" 2>&1 \
    | grep -v '^vantrel: native code failed' | tail -n 8
  rc=${PIPESTATUS[0]}
  set -e
  [[ $rc -eq 0 ]] || status=1
done
if compgen -G "fuzz-artifacts/*" >/dev/null; then
  echo "fuzzing found inputs that fail: see fuzz-artifacts/" >&2
  status=1
fi
exit $status
