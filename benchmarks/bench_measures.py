"""The term measures on the term kernel, against Resnik's time, and the null
distribution of random queries with the ranking it serves.

Workloads (HPO with IC from the OMIM rows of phenotype.hpoa):
- term kernel: `pairwise` of 2,000 x 2,000 random HPO terms on 2 threads for
  every term measure, rounds interleaved, each measure's median time over
  Resnik's median in the same rounds;
- null distribution: `null_distribution` of SAMPLES random 8-term queries
  against every OMIM disease, prepared once, on 2 threads;
- ranking with p-values: `rank(patient, diseases, null=...)` of an 8-term
  patient, median of many calls; then the same with two excluded
  phenotypes (`excluded=`), and the patient's table with p-values,
  conflicts and evidence (`frames.top_matches(..., evidence=True)`, top 10).

The load average is printed at the start and the end: the machine may be
shared.

Run: PYTHONPATH=build/dev python3 benchmarks/bench_measures.py [--samples N] [--rank-only]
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
    # Two phenotypes the patient is known not to have, drawn apart from its
    # own terms.
    excluded = rng.sample([t for t in pool if t not in patient], 2)
    from vantrel_index import frames
    cases = {
        "rank with p-values": lambda: index.rank(
            patient, prepared, "resnik", "bma", top=10, null=null, threads=2),
        "rank with p-values, excluded": lambda: index.rank(
            patient, prepared, "resnik", "bma", top=10, null=null, threads=2,
            excluded=excluded),
        "table with p-values, excluded, evidence": lambda: frames.top_matches(
            index, {"patient": patient}, prepared, measure="resnik", method="bma", top=10,
            null=null, threads=2, excluded=excluded, evidence=True),
    }
    times = {name: [] for name in cases}
    for _ in range(calls):  # the cases interleaved, so load changes hit them alike
        for name, case in cases.items():
            start = time.perf_counter()
            case()
            times[name].append(time.perf_counter() - start)
    for name in cases:
        print(f"{name}, 8-term patient: median {statistics.median(times[name]) * 1e3:.2f} ms"
              f" over {calls} calls")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--samples", type=int, default=10_000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--size", type=int, default=2000)
    parser.add_argument("--rank-only", action="store_true",
                        help="skip the term kernel: the null distribution and rankings only")
    args = parser.parse_args()
    print("load average at start:", os.getloadavg())
    index, diseases = load()
    if not args.rank_only:
        term_kernel(index, args.rounds, args.size)
    null_and_rank(index, diseases, args.samples, 50)
    print("load average at end:", os.getloadavg())


if __name__ == "__main__":
    main()
