"""One Dask worker against two: all against all among OMIM diseases.

funSimAvg of Resnik with IC from the OMIM annotations, on the HPO data under
the user's cache folder (see data_builders/cache.py). The number of
diseases is chosen so one worker (one kernel thread) takes about --seconds.
Each round, interleaved: the index's own kernel in this process on one
thread and on two (what a user runs without Dask), then the Dask adapter on a
LocalCluster of one and of two single-threaded worker processes. Cluster
start-up is not timed; shipping the index (client.scatter, broadcast to
every worker) is timed on its own. Prints medians and ratios, and checks that
every way gives the same bits.

    python3 benchmarks/bench_dask.py [--seconds 60] [--rounds 1]

On a 2-core machine shared with other work, the figures are noisy: run it
when the machine is otherwise quiet.
"""
from __future__ import annotations

import argparse
import csv
import math
import os
import pickle
import random
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from data_builders.cache import data_root  # noqa: E402

import numpy as np

import vantrel_index
from vantrel_index import dask as vantrel_dask

try:
    from distributed import Client, LocalCluster
except ImportError:  # pragma: no cover
    sys.exit("needs distributed: pip install 'dask[array,dataframe]' distributed")

DATA = data_root() / "hpo"
SEED = 20250116


def omim_diseases():
    sets: dict = {}
    with open(DATA / "omim_associations.csv", newline="", encoding="utf-8") as stream:
        for disease, term in csv.reader(stream):
            sets.setdefault(disease, set()).add(term)
    return dict(sorted(sets.items()))


def pairs_per_second(index, sets):
    """Set pairs per second of the kernel on one thread, all against all."""
    sample = list(sets.values())[:300]
    start = time.perf_counter()
    index.set_similarity_matrix(sample, measure="resnik", method="funsimavg", threads=1)
    elapsed = time.perf_counter() - start
    return len(sample) * (len(sample) + 1) / 2 / elapsed


def timed(function):
    start = time.perf_counter()
    result = function()
    return time.perf_counter() - start, result


def cpu_timed(function):
    """(wall seconds, CPU seconds of this process, result)."""
    cpu = time.process_time()
    seconds, result = timed(function)
    return seconds, time.process_time() - cpu, result


def on_cluster(workers, index, sets, chunks):
    """(shipping seconds, compute seconds, workers' CPU seconds, result) on
    `workers` processes."""
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        client.wait_for_workers(workers)
        shipping, shared = timed(lambda: client.scatter(index, broadcast=True))
        matrix = vantrel_dask.set_similarity_matrix(shared, sets, measure="resnik",
                                                    method="funsimavg", chunks=chunks)
        before = client.run(time.process_time)
        seconds, result = timed(matrix.compute)
        after = client.run(time.process_time)
        cpu = sum(after[worker] - before[worker] for worker in before)
        return shipping, seconds, cpu, result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=60.0,
                        help="about how long one worker should take (default 60)")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--chunks-per-side", type=int, default=4)
    args = parser.parse_args()

    start = time.perf_counter()
    index = vantrel_index.AncestorIndex.from_closure_file(str(DATA / "hp_closure.csv"))
    diseases = omim_diseases()
    index = index.with_annotation_ic(diseases)
    print(f"index of {len(index):,} terms, IC from {len(diseases):,} OMIM diseases, "
          f"loaded in {time.perf_counter() - start:.2f} s; pickled "
          f"{len(pickle.dumps(index)) / 1e6:.2f} MB")

    rate = pairs_per_second(index, diseases)
    count = min(len(diseases), int(math.sqrt(2 * rate * args.seconds)))
    names = sorted(random.Random(SEED).sample(sorted(diseases), count))
    sets = [diseases[name] for name in names]
    pairs = count * (count + 1) // 2
    # Term pairs behind the set pairs (each on and above the diagonal): the
    # measure of work that carries over to collections of other sizes.
    sizes = np.array([len(terms) for terms in sets], dtype=np.float64)
    term_pairs = (sizes.sum() ** 2 + (sizes ** 2).sum()) / 2
    chunks = math.ceil(count / args.chunks_per_side)
    print(f"workload: {count:,} diseases all against all, {pairs:,} set pairs "
          f"({term_pairs / pairs:.0f} term pairs each on average) "
          f"(one thread ran {rate:,.0f} pairs/s), chunks of {chunks}; "
          f"{os.cpu_count()} cores, load average {os.getloadavg()[0]:.2f}")

    times: dict = {name: [] for name in ("kernel, 1 thread", "kernel, 2 threads",
                                         "dask, 1 worker", "dask, 2 workers")}
    cpu_times: dict = {name: [] for name in times}
    shipping: dict = {1: [], 2: []}
    reference = None
    for round_number in range(args.rounds):
        for threads in (1, 2):
            seconds, cpu, result = cpu_timed(lambda: index.set_similarity_matrix(
                sets, measure="resnik", method="funsimavg", threads=threads))
            times[f"kernel, {threads} thread{'s' * (threads > 1)}"].append(seconds)
            cpu_times[f"kernel, {threads} thread{'s' * (threads > 1)}"].append(cpu)
            reference = result if reference is None else reference
            assert result.tobytes() == reference.tobytes()
        for workers in (1, 2):
            ship, seconds, cpu, result = on_cluster(workers, index, sets, chunks)
            times[f"dask, {workers} worker{'s' * (workers > 1)}"].append(seconds)
            cpu_times[f"dask, {workers} worker{'s' * (workers > 1)}"].append(cpu)
            shipping[workers].append(ship)
            assert np.asarray(result).tobytes() == reference.tobytes(), "results differ"
        print(f"round {round_number + 1}: " + ", ".join(
            f"{name} {values[-1]:.2f} s" for name, values in times.items()), flush=True)

    medians = {name: statistics.median(values) for name, values in times.items()}
    print()
    # CPU seconds show the work done, whatever else the machine runs: a
    # speed-up below the number of workers with CPU time unchanged means the
    # cores were busy elsewhere, not that the work grew.
    for name, median in medians.items():
        print(f"{name:<20} {median:8.2f} s  (CPU {statistics.median(cpu_times[name]):7.2f} s)  "
              f"{pairs / median:12,.0f} set pairs/s  "
              f"{term_pairs / median / 1e6:8.1f} M term pairs/s")
    for workers, values in shipping.items():
        print(f"shipping the index to {workers} worker{'s' * (workers > 1)}: "
              f"{statistics.median(values) * 1e3:.0f} ms (median)")
    print(f"speed-up, 2 workers over 1: x{medians['dask, 1 worker'] / medians['dask, 2 workers']:.2f}")
    print(f"dask on 2 workers against the kernel on 2 threads: "
          f"x{medians['kernel, 2 threads'] / medians['dask, 2 workers']:.2f}")


if __name__ == "__main__":
    main()
