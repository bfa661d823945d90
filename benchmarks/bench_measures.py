"""The term measures on the term kernel, against Resnik's time, and the null
distribution of random queries with the ranking it serves.

Workloads (HPO with IC from the OMIM rows of phenotype.hpoa):
- term kernel: `pairwise` of 2,000 x 2,000 random HPO terms on 2 threads for
  every term measure, rounds interleaved, each measure's median time over
  Resnik's median in the same rounds;
- null distribution: `null_distribution` of SAMPLES random 8-term queries
  against every OMIM disease, prepared once, on 2 threads;
- ranking with p-values: `rank(patient, diseases, null=...)` of an 8-term
  patient, median of many calls.

The load average is printed at the start and the end: the machine may be
shared.

Run: PYTHONPATH=build/dev python3 benchmarks/bench_measures.py [--samples N]
"""

import argparse
import os
import random
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from data_builders import real_data  # noqa: E402
import vantrel_index  # noqa: E402

TERM_MEASURES = [m for m in vantrel_index._native.MEASURES
                 if m not in vantrel_index._native.SET_LEVEL_MEASURES]


def load():
    hpo = real_data.hpo_dir()
    index = vantrel_index.load(hpo / "hp.obo", hpo / "phenotype.hpoa", sources={"OMIM"})
    diseases = vantrel_index.read_hpoa(hpo / "phenotype.hpoa", sources={"OMIM"})
    return index, diseases


def term_kernel(index, rounds, size):
    rng = random.Random(1)
    terms = [t for t in index.terms() if t in index]
    a, b = rng.sample(terms, size), rng.sample(terms, size)
    times = {m: [] for m in TERM_MEASURES}
    for _ in range(rounds):
        for measure in TERM_MEASURES:
            start = time.perf_counter()
            index.pairwise(a, b, measure, threads=2)
            times[measure].append(time.perf_counter() - start)
    resnik = statistics.median(times["resnik"])
    for measure in TERM_MEASURES:
        median = statistics.median(times[measure])
        print(f"pairwise {size}x{size} {measure:<24} {median:8.3f} s  "
              f"{median / resnik:5.2f} x resnik")


def null_and_rank(index, diseases, samples, calls):
    prepared = index.prepare(diseases)
    start = time.perf_counter()
    null = index.null_distribution(prepared, 8, "resnik", "bma", samples=samples, threads=2)
    built = time.perf_counter() - start
    print(f"null distribution: {samples} random 8-term queries x {len(prepared.names)} "
          f"diseases, 2 threads: {built:.1f} s")
    rng = random.Random(7)
    pool = sorted({t for terms in diseases.values() for t in terms if t in index})
    patient = rng.sample(pool, 8)
    times = []
    for _ in range(calls):
        start = time.perf_counter()
        index.rank(patient, prepared, "resnik", "bma", top=10, null=null, threads=2)
        times.append(time.perf_counter() - start)
    print(f"rank with p-values, 8-term patient: median {statistics.median(times) * 1e3:.2f} ms"
          f" over {calls} calls")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--samples", type=int, default=10_000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--size", type=int, default=2000)
    args = parser.parse_args()
    print("load average at start:", os.getloadavg())
    index, diseases = load()
    term_kernel(index, args.rounds, args.size)
    null_and_rank(index, diseases, args.samples, 50)
    print("load average at end:", os.getloadavg())


if __name__ == "__main__":
    main()
