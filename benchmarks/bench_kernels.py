"""The batch kernels before and after a change, interleaved, with the peer hpo3.

    python3 benchmarks/bench_kernels.py --before build/base --after build/dev \
        [--rounds 3] [--repeats 5] [--skip-peer] [--genes]

Each round runs every workload once per side, each side in a subprocess of
its own whose PYTHONPATH is that side's build directory, the sides in
turns so both meet the same load; hpo3 runs in its own environment in the
same turns (through real_data.run_peer). Figures are medians over every
timed call; the load average is printed at the start and the end.

Workloads: Resnik GO BP 2,000 x 2,000 terms on 2 threads; Resnik HPO
1,000 x 1,000; one 10-term patient against 8,359 OMIM diseases (funSimAvg
of Resnik; prepared once where the build can prepare); 300 OMIM diseases
all against all; a 1 x 1 set matrix with threads=None and threads=1; with
--genes, every human gene with a GO BP annotation against every other,
BMA of Resnik, best 10 per gene on 2 threads, with peak memory (the after
side only: it needs top_matches).

    python3 benchmarks/bench_kernels.py --worker WORKLOAD --repeats N

runs one workload in this interpreter and prints its figures as JSON.
"""

import argparse
import json
import os
import random
import resource
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from data_builders import real_data  # noqa: E402

WORKLOADS = ("go_matrix", "term_matrix", "patient_vs_omim", "diseases_all_vs_all", "small")
PEER = {"term_matrix", "patient_vs_omim", "diseases_all_vs_all"}


def timed(function, repeats):
    seconds = []
    for _ in range(repeats):
        start = time.perf_counter()
        function()
        seconds.append(time.perf_counter() - start)
    return seconds


def hpo_index():
    import vantrel_index
    hpo = real_data.hpo_dir()
    return vantrel_index.load(hpo / "hp.obo", hpo / "phenotype.hpoa", sources={"OMIM"})


def go_genes():
    """GO (is_a) with IC from the human GAF's biological-process genes."""
    import vantrel_index
    go = real_data.data_root() / "go"
    index = vantrel_index.AncestorIndex.from_obo(go / "go.obo")
    genes = vantrel_index.read_gaf(go / "human.gaf", aspect="P")
    return index.with_annotation_ic(genes, unknown="skip"), genes


def worker(workload, repeats):
    if workload == "go_matrix":
        from vantrel_index import AncestorIndex
        go = real_data.go_dir()
        index = AncestorIndex.from_closure_file(go / "bp_closure.csv")
        terms = (go / "bp_terms.txt").read_text(encoding="utf-8").split()
        rng = random.Random(real_data.SEED)
        rows, columns = rng.sample(terms, 2000), rng.sample(terms, 2000)
        return {"seconds": timed(lambda: index.pairwise(rows, columns, threads=2), repeats),
                "pairs": len(rows) * len(columns)}
    if workload == "genes":
        index, genes = go_genes()
        prepared = index.prepare(genes)
        start, cpu = time.perf_counter(), time.process_time()
        rows = index.top_matches(prepared, measure="resnik", method="bma", top=10,
                                 exclude_self=True, threads=2)
        seconds, cpu = time.perf_counter() - start, time.process_time() - cpu
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
        return {"seconds": [seconds], "cpu": cpu, "genes": len(genes), "rows": len(rows),
                "peak_mb": peak}
    index = hpo_index()
    if workload == "term_matrix":
        terms_a, terms_b = real_data.term_pair_workload()
        return {"seconds": timed(lambda: index.pairwise(terms_a, terms_b), repeats)}
    diseases = real_data.omim_diseases()
    if workload == "patient_vs_omim":
        patient = real_data.patient_set()
        targets = index.prepare(diseases) if hasattr(index, "prepare") else diseases
        return {"seconds": timed(lambda: index.rank(patient, targets), repeats * 4)}
    if workload == "diseases_all_vs_all":
        sample = {name: diseases[name] for name in real_data.disease_sample()}
        return {"seconds": timed(lambda: index.set_similarity_matrix(sample), repeats)}
    if workload == "small":
        one = [real_data.patient_set()[:1]]
        calls = 200
        return {
            "seconds": [s / calls for s in timed(
                lambda: [index.set_similarity_matrix(one, one) for _ in range(calls)], repeats)],
            "seconds_1": [s / calls for s in timed(
                lambda: [index.set_similarity_matrix(one, one, threads=1)
                         for _ in range(calls)], repeats)]}
    raise SystemExit(f"unknown workload {workload!r}")


def run_side(build, workload, repeats):
    environment = dict(os.environ, PYTHONPATH=str(Path(build).resolve()))
    finished = subprocess.run(
        [sys.executable, __file__, "--worker", workload, "--repeats", str(repeats)],
        env=environment, check=True, capture_output=True, text=True)
    return json.loads(finished.stdout)


def fmt(seconds):
    if seconds < 1e-3:
        return f"{seconds * 1e6:8.1f} us"
    return f"{seconds * 1e3:8.1f} ms" if seconds < 10 else f"{seconds:8.2f} s "


def driver(args):
    print(f"load at start: {os.getloadavg()}")
    sides = {"before": args.before, "after": args.after}
    workloads = args.only or WORKLOADS
    results = {w: {"before": [], "after": [], "peer": [], "before_1": [], "after_1": []}
               for w in workloads}
    extra = {}
    for round_number in range(args.rounds):
        print(f"round {round_number + 1} of {args.rounds}", file=sys.stderr, flush=True)
        for workload in workloads:
            for side, build in sides.items():
                figures = run_side(build, workload, args.repeats)
                results[workload][side] += figures["seconds"]
                results[workload][side + "_1"] += figures.get("seconds_1", [])
                extra[workload] = figures
            if workload in PEER and not args.skip_peer:
                results[workload]["peer"] += real_data.run_peer(
                    workload, repeats=args.repeats)["seconds"]
    print(f"load at end: {os.getloadavg()}\n")
    print(f"{'workload':<22}{'before':>12}{'after':>12}{'speed-up':>10}{'hpo3':>12}"
          f"{'x hpo3':>9}")
    for workload, result in results.items():
        before = statistics.median(result["before"])
        after = statistics.median(result["after"])
        line = f"{workload:<22}{fmt(before):>12}{fmt(after):>12}{before / after:>9.2f}x"
        if result["peer"]:
            peer = statistics.median(result["peer"])
            line += f"{fmt(peer):>12}{peer / after:>8.1f}x"
        print(line)
        if workload == "go_matrix":
            pairs = extra[workload]["pairs"]
            print(f"{'':<22}{pairs / before / 1e6:>9.1f} M/s{pairs / after / 1e6:>8.1f} M/s")
        if result["after_1"]:
            print(f"{'  same, threads=1':<22}{fmt(statistics.median(result['before_1'])):>12}"
                  f"{fmt(statistics.median(result['after_1'])):>12}")
    if args.genes:
        print(f"load before the genes: {os.getloadavg()}")
        figures = run_side(args.after, "genes", 1)
        print(f"\n{figures['genes']:,} GO BP genes all against all, BMA of Resnik, best 10: "
              f"{figures['seconds'][0]:.1f} s on 2 threads ({figures['cpu']:.1f} CPU s), "
              f"peak {figures['peak_mb']:.0f} MB, "
              f"{figures['rows']:,} rows")
    print(f"load now: {os.getloadavg()}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--worker")
    parser.add_argument("--before", default="build/base")
    parser.add_argument("--after", default="build/dev")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--skip-peer", action="store_true")
    parser.add_argument("--genes", action="store_true")
    parser.add_argument("--only", nargs="+", choices=WORKLOADS, help="these workloads only")
    args = parser.parse_args()
    if args.worker:
        print(json.dumps(worker(args.worker, args.repeats)))
    else:
        driver(args)


if __name__ == "__main__":
    main()
