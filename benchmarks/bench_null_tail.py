"""The compact null distribution with its fitted tail, on HPO and the OMIM
diseases of phenotype.hpoa (IC from their annotations), Resnik with FunSimAvg:

- build: `null_distribution` of SAMPLES random 5-term queries against every
  OMIM disease on 2 threads: time, the null's bytes, and the process's peak
  resident memory before and after;
- calibration: the p-values of QUERIES fresh random 5-term queries (another
  seed) against every disease should be uniform: the Kolmogorov-Smirnov
  statistic against U(0, 1) (scipy), the share of each p_method, and a QQ
  plot (linear and -log10) written to --plot (default: the user's cache
  folder, never the repository);
- the tail: for TAILS diseases, BRUTE random queries scored directly; at the
  score whose brute-force p-value is 1e-5 (the 10th best of 1,000,000), the
  null's p-value over the brute-force one, per disease.

The load average is printed at the start and the end: the machine may be
shared.

Run: PYTHONPATH=build/dev python3 benchmarks/bench_null_tail.py [--plot PATH]
"""

import argparse
import os
import sys
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from data_builders import real_data  # noqa: E402
from data_builders.cache import data_root  # noqa: E402
import vantrel_index  # noqa: E402
from vantrel_index import significance  # noqa: E402

MEASURE, METHOD, SIZE = "resnik", "funsimavg", 5


def peak_resident_mb():
    """The process's peak resident memory (VmHWM), in MB."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def random_queries(pool, count, seed):
    """`count` random SIZE-term queries of distinct pool terms (uniform
    subsets, as the null draws them), from one numpy generator."""
    rng = np.random.default_rng(seed)
    draws = rng.integers(0, len(pool), (count, SIZE))
    while True:
        ordered = np.sort(draws, axis=1)
        repeated = (ordered[:, 1:] == ordered[:, :-1]).any(axis=1)
        if not repeated.any():
            break
        draws[repeated] = rng.integers(0, len(pool), (int(repeated.sum()), SIZE))
    terms = np.array(pool, dtype=object)
    return [terms[row].tolist() for row in draws]


def build(index, prepared, samples):
    before = peak_resident_mb()
    start, cpu = time.perf_counter(), time.process_time()
    null = index.null_distribution(prepared, SIZE, MEASURE, METHOD, samples=samples, seed=0,
                                   threads=2)
    built, cpu = time.perf_counter() - start, time.process_time() - cpu
    # On a shared machine the wall time says little; the CPU time over the
    # two threads is what a quiet machine's wall time would be, near enough.
    print(f"build: {samples:,} random {SIZE}-term queries x {len(prepared):,} diseases, "
          f"2 threads: {built:.1f} s wall, {cpu:.1f} s CPU ({cpu / 2:.1f} s on two quiet "
          f"cores); null {null.nbytes / 1e6:.1f} MB; peak resident {before:.0f} MB before, "
          f"{peak_resident_mb():.0f} MB after")
    tails = null._tails
    print(f"tails fitted: {int((tails[:, 3] > 0).sum()):,} of {len(tails):,} diseases; "
          f"exceedances median {np.median(tails[tails[:, 3] > 0, 3]):.0f}")
    return null


def calibration(index, prepared, null, pool, queries, plot):
    from scipy import stats
    fresh = random_queries(pool, queries, seed=20_261_218)
    scores = index.set_similarity_matrix(fresh, prepared, MEASURE, METHOD, threads=2)
    p_parts, how_parts = [], []
    for row in scores:
        p, how = null.p_values_with_methods(row)
        p_parts.append(p)
        how_parts.append(how)
    p = np.concatenate(p_parts)
    how = np.concatenate(how_parts)
    p = p[~np.isnan(p)]
    ks = stats.kstest(p, "uniform")
    print(f"calibration: {queries} fresh queries x {len(prepared):,} diseases = {len(p):,} "
          f"p-values; KS statistic {ks.statistic:.4f}")
    for method in significance.P_METHODS:
        share = float((how == method).mean())
        if share:
            print(f"  p_method {method:<16} {share:8.4%}")
    for level in (0.05, 0.01, 1e-3, 1e-4):
        print(f"  share of p <= {level:g}: {float((p <= level).mean()):.2e}")
    write_qq_plot(p, plot)


def write_qq_plot(p, plot):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    observed = np.sort(p)
    expected = (np.arange(1, len(observed) + 1) - 0.5) / len(observed)
    # Every point of the tail, a thinned sample of the bulk.
    keep = np.unique(np.concatenate([np.arange(min(len(observed), 2000)),
                                     np.linspace(0, len(observed) - 1, 4000).astype(int)]))
    figure, (linear, logs) = plt.subplots(1, 2, figsize=(11, 5))
    linear.plot(expected[keep], observed[keep], ".", markersize=2)
    linear.plot([0, 1], [0, 1], "k--", linewidth=0.8)
    linear.set(xlabel="expected p (uniform)", ylabel="observed p",
               title="p-values of fresh random queries")
    logs.plot(-np.log10(expected[keep]), -np.log10(observed[keep]), ".", markersize=2)
    top = -np.log10(expected[0])
    logs.plot([0, top], [0, top], "k--", linewidth=0.8)
    logs.set(xlabel="expected -log10 p", ylabel="observed -log10 p", title="the tail")
    figure.tight_layout()
    plot.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(plot, dpi=110)
    print(f"QQ plot: {plot}")


def tail_against_brute_force(index, prepared, null, pool, targets, brute):
    # Other diseases than those the tail's shape floor was chosen on.
    rng = np.random.default_rng(6)
    chosen = sorted(rng.choice(len(prepared), targets, replace=False).tolist())
    subset_names = [prepared.names[t] for t in chosen]
    columns = []
    start = time.perf_counter()
    block = 100_000
    picked = [prepared[t:t + 1] for t in chosen]
    for first in range(0, brute, block):
        queries = index.prepare(random_queries(pool, min(block, brute - first), seed=first + 7))
        columns.append(np.column_stack([
            index.set_similarity_matrix(queries, one, MEASURE, METHOD, threads=2)[:, 0]
            for one in picked]).astype(np.float32))
    scores = np.concatenate(columns)
    print(f"brute force: {brute:,} random queries x {targets} diseases in "
          f"{time.perf_counter() - start:.0f} s")
    ratios = []
    for column, (t, name) in enumerate(zip(chosen, subset_names)):
        ranked = np.sort(scores[:, column])[::-1]
        x = float(ranked[9])  # the 10th best: brute-force p = 1e-5
        brute_p = float((scores[:, column] >= np.float32(x)).sum()) / brute
        observed = np.full(len(prepared), np.nan)
        observed[t] = x
        p, how = null.p_values_with_methods(observed)
        ratio = p[t] / brute_p
        if how[t] == "pareto_tail":
            ratios.append(ratio)
        print(f"  {name:<14} score {x:7.4f}  brute p {brute_p:.1e}  null p {p[t]:.2e} "
              f"({how[t]})  ratio {ratio:6.2f}")
    if ratios:
        inside = sum(1 for r in ratios if 0.5 <= r <= 2)
        print(f"fitted tails within a factor of 2: {inside} of {len(ratios)}; ratios' "
              f"geometric mean {float(np.exp(np.mean(np.log(ratios)))):.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--samples", type=int, default=10_000)
    parser.add_argument("--queries", type=int, default=200)
    parser.add_argument("--tails", type=int, default=20)
    parser.add_argument("--brute", type=int, default=1_000_000)
    parser.add_argument("--plot", type=Path, default=data_root() / "bench" / "null_tail_qq.png")
    args = parser.parse_args()
    print("load average at start:", os.getloadavg())
    hpo = real_data.hpo_dir()
    index = vantrel_index.load(hpo / "hp.obo", hpo / "phenotype.hpoa", sources={"OMIM"})
    diseases = vantrel_index.read_hpoa(hpo / "phenotype.hpoa", sources={"OMIM"})
    prepared = index.prepare(diseases)
    pool = significance._default_pool(index)
    null = build(index, prepared, args.samples)
    calibration(index, prepared, null, pool, args.queries, args.plot)
    tail_against_brute_force(index, prepared, null, pool, args.tails, args.brute)
    print("load average at end:", os.getloadavg())


if __name__ == "__main__":
    main()
