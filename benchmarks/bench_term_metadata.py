"""What keeping term metadata costs and how fast it answers, on the HPO
release: from_obo and from_obographs_json time, the memory the index holds,
its pickle, and find/name/term calls.

Run: PYTHONPATH=build/dev python3 benchmarks/bench_term_metadata.py
     [--baseline BUILD_DIR]

With --baseline (a build of an earlier revision, e.g. one without
metadata), reading time and index memory are measured in fresh processes
of both builds, interleaved round by round, and given as ratios. Figures
are medians; on a shared machine they are noisy (see `uptime`).
"""

import argparse
import json
import os
import pickle
import statistics
import subprocess
import sys
import timeit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from data_builders.real_data import hpo_dir  # noqa: E402

PROBE = r"""
import ctypes, gc, json, sys, time
from vantrel_index import AncestorIndex

libc = ctypes.CDLL("libc.so.6")

def resident():
    gc.collect()
    libc.malloc_trim(0)  # freed parser memory back to the system first
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096

path = sys.argv[1]
read = AncestorIndex.from_obo if path.endswith(".obo") else AncestorIndex.from_obographs_json
before = resident()
index = read(path)
held = resident() - before
if hasattr(index, "find"):  # a build with the name search and navigation
    index.find("x")
    index.parents(next(iter(index)))
derived = resident() - before - held
size = len(index._to_bytes())
del index
times, cpu = [], []
for _ in range(int(sys.argv[2])):
    start, start_cpu = time.perf_counter(), time.process_time()
    index = read(path)
    times.append(time.perf_counter() - start)
    cpu.append(time.process_time() - start_cpu)
    del index
print(json.dumps({"times": times, "cpu": cpu, "held": held, "derived": derived, "pickle": size}))
"""

# One fresh process: the resident memory one index holds (parser memory
# freed and trimmed first), then the reader timed a few times, wall and CPU.
def probe(build, path, runs):
    environment = dict(os.environ, PYTHONPATH=build)
    out = subprocess.run([sys.executable, "-c", PROBE, str(path), str(runs)], env=environment,
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def compare_builds(path, arguments):
    """from_obo or from_obographs_json of `path` in fresh processes of the
    current build and the baseline, interleaved."""
    current = os.environ.get("PYTHONPATH", "build/dev")
    builds = {"current": current}
    if arguments.baseline:
        builds["baseline"] = arguments.baseline
    results = {name: {"times": [], "cpu": [], "held": [], "derived": [], "pickle": 0}
               for name in builds}
    for _ in range(arguments.rounds):
        for name, build in builds.items():
            found = probe(build, path, 3)
            results[name]["times"] += found["times"]
            results[name]["cpu"] += found["cpu"]
            results[name]["held"].append(found["held"])
            results[name]["derived"].append(found.get("derived", 0))
            results[name]["pickle"] = found["pickle"]
    for name, found in results.items():
        print(f"{name:9s} {path.name} {statistics.median(found['times']) * 1e3:7.1f} ms "
              f"({statistics.median(found['cpu']) * 1e3:.1f} ms CPU), "
              f"index holds {statistics.median(found['held']) / 2**20:5.1f} MB "
              f"(+{statistics.median(found['derived']) / 2**20:.1f} MB once searched), "
              f"pickle {found['pickle'] / 2**20:5.2f} MB")
    if "baseline" in results:
        ratio = statistics.median(results["current"]["times"]) / statistics.median(
            results["baseline"]["times"])
        extra = statistics.median(results["current"]["held"]) - statistics.median(
            results["baseline"]["held"])
        cpu_ratio = statistics.median(results["current"]["cpu"]) / statistics.median(
            results["baseline"]["cpu"])
        print(f"metadata: {path.name} x{ratio:.2f} (CPU x{cpu_ratio:.2f}), "
              f"{extra / 2**20:+.1f} MB held")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--baseline", help="a build directory to compare with")
    parser.add_argument("--rounds", type=int, default=5)
    arguments = parser.parse_args()
    for path in (hpo_dir() / "hp.obo", hpo_dir() / "hp.json"):
        compare_builds(path, arguments)

    from vantrel_index import AncestorIndex

    path = hpo_dir() / "hp.obo"
    index = AncestorIndex.from_obo(path)
    pickled = pickle.dumps(index)
    print(f"pickle of HPO with names: {len(pickled) / 2**20:.2f} MB")
    index.find("Seizure")  # builds the search tables once
    for label, call in [
        ("find(exact name)", lambda: index.find("Seizure")),
        ("find(synonym)", lambda: index.find("Epileptic seizure")),
        ("find(other case)", lambda: index.find("SEIZURE")),
        ("find(no match)", lambda: index.find("no such phenotype")),
        ("name(term)", lambda: index.name("HP:0001250")),
        ("term(term)", lambda: index.term("HP:0001250")),
        ("parents(term)", lambda: index.parents("HP:0001250")),
        ("depth(term)", lambda: index.depth("HP:0001250")),
    ]:
        loops = 20000
        best = min(timeit.repeat(call, number=loops, repeat=5)) / loops
        print(f"{label:18s} {best * 1e6:6.2f} us")
    start = timeit.default_timer()
    AncestorIndex.from_obo(path).find("Seizure")
    print(f"from_obo + first find (search tables built): "
          f"{(timeit.default_timer() - start) * 1e3:.0f} ms")


if __name__ == "__main__":
    main()
