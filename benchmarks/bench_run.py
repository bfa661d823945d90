"""run() against the Python a user would write instead, on realistic files.

Times, in one process and interleaved (the two alternate within every
repetition), vantrel.run and a pure-Python version (csv module, dict of
sets, the same expansion and Jaccard index) on the association file and on
its ten-times larger sibling, each with the same closure file. Also prints
the time to read both files' bytes (the floor of any reader) and the peak
resident memory of a run on the ten-times file, measured in a fresh process.

Run with the module on the path, e.g.
    PYTHONPATH=build/dev python3 benchmarks/bench_run.py
"""

import csv
import gc
import json
import os
import statistics
import subprocess
import sys
import time

import vantrel
from data_builders.batch_files import describe, ensure_files


def python_run(associations_path, closure_path):
    def read(path):
        groups = {}
        with open(path, newline="", encoding="utf-8-sig") as stream:
            for row in csv.reader(stream):
                if row:
                    groups.setdefault(row[0], set()).add(row[1])
        return groups

    sets = read(associations_path)
    ancestors = read(closure_path)

    def expand(terms):
        expanded = set()
        for term in terms:
            expanded |= ancestors[term]
        return expanded

    subject = expand(sets["set1"])
    results = []
    for set_id, terms in sets.items():
        expanded = expand(terms)
        results.append((set_id, len(subject & expanded) / len(subject | expanded)))
    return results


def read_bytes(*paths):
    for path in paths:
        with open(path, "rb") as stream:
            stream.read()


def timed(function, *args):
    start = time.perf_counter()
    result = function(*args)
    elapsed = time.perf_counter() - start
    del result  # released outside the timed span
    gc.collect()
    return elapsed


def ms(seconds):
    return f"{seconds * 1e3:9.1f} ms"


def compare(label, associations, closure, repeats):
    native, python, floor = [], [], []
    for _ in range(repeats):
        floor.append(timed(read_bytes, associations, closure))
        native.append(timed(vantrel.run, associations, closure))
        python.append(timed(python_run, associations, closure))
    native_median = statistics.median(native)
    python_median = statistics.median(python)
    print(f"{label:<22} vantrel {ms(native_median)}   python {ms(python_median)}   "
          f"x{python_median / native_median:6.1f}   (reading the bytes: "
          f"{ms(statistics.median(floor)).strip()})")


PEAK_RSS = """
import json, resource, sys
import vantrel
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
records = {call}
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps([before, after, len(records)]))
"""


# Linux carries a process's peak RSS over into the programs it starts, so
# the measured process is started by a small go-between rather than by this
# one, whose own peak is high after the timings.
LAUNCH = "import subprocess, sys; sys.exit(subprocess.run(sys.argv[1:]).returncode)"


def peak_rss(call, associations, closure):
    """(peak KiB before the call, peak KiB after, records) in a fresh process."""
    code = PEAK_RSS.format(call=call)
    # Run beside this file, so that the pure-Python version can be imported;
    # the import path given to this process, relative to where it started,
    # must then be made absolute.
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        os.path.abspath(entry) for entry in env.get("PYTHONPATH", "").split(os.pathsep) if entry)
    out = subprocess.run([sys.executable, "-c", LAUNCH,
                          sys.executable, "-c", code, associations, closure],
                         check=True, capture_output=True, text=True, env=env,
                         cwd=os.path.dirname(os.path.abspath(__file__))).stdout
    return json.loads(out)


def main():
    associations, associations_x10, closure = ensure_files()
    for path in (associations, associations_x10, closure):
        print(describe(path))
    print()
    # Same results first: the two versions must agree.
    native = {r.get_set_id(): r.get_best_score() for r in vantrel.run(associations, closure)}
    assert native == dict(python_run(associations, closure))

    compare("associations", associations, closure, repeats=11)
    compare("associations x10", associations_x10, closure, repeats=3)

    print()
    native_call = "vantrel.run(sys.argv[1], sys.argv[2])"
    before, after, count = peak_rss(native_call, associations_x10, closure)
    print(f"peak RSS, vantrel.run on the x10 file: {after / 1024:7.1f} MiB "
          f"({before / 1024:.1f} MiB before the call; {count:,} records)")
    python_call = ("__import__('bench_run').python_run(sys.argv[1], sys.argv[2])")
    before, after, count = peak_rss(python_call, associations_x10, closure)
    print(f"peak RSS, pure Python on the x10 file: {after / 1024:7.1f} MiB "
          f"({before / 1024:.1f} MiB before the call; {count:,} results)")


if __name__ == "__main__":
    main()
