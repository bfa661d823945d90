"""Runs workloads on the Gene Ontology library `go3` and prints JSON.

Run by the peer's own interpreter (see bench_go3.run_peer), never imported:

    python peer_go3.py jobs --obo go.obo --gaf human.gaf --input JOBS.json
                       [--repeats 3] [--threads N] [--out SCORES.json]
    python peer_go3.py load --obo go.obo --gaf human.gaf [--repeats 3]

The library keeps one global ontology and annotation table, and loading the
full GO and human GAF takes tens of seconds, so one process runs a list of
jobs after one load (`load_go_terms`, `load_gaf`, `build_term_counter`,
timed once as `load_seconds`). JOBS.json is {"jobs": [{"name", "kind",
...inputs, optionally "repeats"}]} holding the shared selections
go_files.py drew, so both tools score the same terms and genes. Kinds, the
first two timed `repeats` times (`seconds`: every run; `median_seconds`):

- term_matrix {terms_a, terms_b, measure}: `measure` for every pair of
  terms_a x terms_b through `batch_similarity` over the flattened pair lists
  (parallel; the lists are built untimed); scores as rows of terms_a.
- gene_pairs {pairs, measure, method}: each (gene, gene) pair through
  `compare_gene_pairs_batch` (parallel), ontology BP, `method` one of the
  library's groupwise names (bma, max, avg, hausdorff, simgic).
- termset_pairs {pairs, measure, method}: the same pairs through
  `termset_similarity` on each gene's distinct BP terms; not timed.
- terms {terms}: each term's IC and annotation count; not timed.
- term_pairs {pairs, measures}: for each term pair, every measure named, the
  deepest common ancestor with its IC, and the largest IC among the common
  ancestors; not timed.

`load` times loading alone in fresh processes. Scores go to --out keyed by
job name; stdout carries the timings and checksums. `--threads N` calls
`set_num_threads(N)` before any work.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time


def timed(function, repeats):
    seconds, result = [], None
    for _ in range(repeats):
        start = time.perf_counter()
        result = function()
        seconds.append(time.perf_counter() - start)
    return result, {"seconds": seconds, "median_seconds": statistics.median(seconds)}


def load(obo, gaf):
    import go3

    start = time.perf_counter()
    go3.load_go_terms(obo)
    annotations = go3.load_gaf(gaf)
    counter = go3.build_term_counter(annotations)
    return counter, time.perf_counter() - start


def term_matrix(go3, counter, job, repeats):
    terms_a, terms_b, measure = job["terms_a"], job["terms_b"], job["measure"]
    left = [a for a in terms_a for _ in terms_b]
    right = list(terms_b) * len(terms_a)
    flat, report = timed(lambda: go3.batch_similarity(left, right, measure, counter), repeats)
    width = len(terms_b)
    report["pairs"] = len(flat)
    report["checksum"] = sum(flat)
    return report, [flat[i:i + width] for i in range(0, len(flat), width)]


def gene_pairs(go3, counter, job, repeats):
    pairs = [tuple(pair) for pair in job["pairs"]]
    scores, report = timed(lambda: go3.compare_gene_pairs_batch(
        pairs, "BP", job["measure"], job["method"], counter), repeats)
    report["pairs"] = len(scores)
    report["checksum"] = sum(scores)
    return report, scores


def termset_pairs(go3, counter, job, _repeats):
    terms = {}
    for pair in job["pairs"]:
        for gene in pair:
            if gene not in terms:
                terms[gene] = go3.get_terms_for_gene(gene, "BP")
    scores = [go3.termset_similarity(terms[a], terms[b], job["measure"], job["method"], counter)
              for a, b in job["pairs"]]
    return {"pairs": len(scores)}, scores


def terms(go3, counter, job, _repeats):
    counts = counter.counts
    rows = {term: {"ic": go3.term_ic(term, counter), "count": counts.get(term)} for term in job["terms"]}
    return {"terms": len(rows), "total_by_ns": dict(counter.total_by_ns)}, rows


def term_pairs(go3, counter, job, _repeats):
    rows = []
    for a, b in job["pairs"]:
        row = {"a": a, "b": b}
        for measure in job["measures"]:
            row[measure] = go3.semantic_similarity(a, b, measure, counter)
        deepest = go3.deepest_common_ancestor(a, b)
        row["deepest"] = deepest
        row["deepest_ic"] = go3.term_ic(deepest, counter) if deepest else None
        row["max_common_ic"] = max((go3.term_ic(t, counter) for t in go3.common_ancestor(a, b)), default=None)
        rows.append(row)
    return {"pairs": len(rows)}, rows


KINDS = {
    "term_matrix": term_matrix,
    "gene_pairs": gene_pairs,
    "termset_pairs": termset_pairs,
    "terms": terms,
    "term_pairs": term_pairs,
}


def load_in_fresh_processes(arguments):
    seconds = []
    for _ in range(arguments.repeats):
        command = [sys.executable, __file__, "load-once", "--obo", arguments.obo, "--gaf", arguments.gaf]
        if arguments.threads:
            command += ["--threads", str(arguments.threads)]
        child = subprocess.run(command, check=True, capture_output=True, text=True)
        seconds.append(json.loads(child.stdout)["load_seconds"])
    return {"seconds": seconds, "median_seconds": statistics.median(seconds)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("workload", choices=["jobs", "load", "load-once"])
    parser.add_argument("--obo", required=True)
    parser.add_argument("--gaf", required=True)
    parser.add_argument("--input")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--threads", type=int)
    parser.add_argument("--out")
    arguments = parser.parse_args()

    import go3

    if arguments.threads:
        go3.set_num_threads(arguments.threads)
    report, scores = {}, {}
    if arguments.workload == "load":
        report = load_in_fresh_processes(arguments)
    else:
        counter, report["load_seconds"] = load(arguments.obo, arguments.gaf)
        if arguments.workload == "jobs":
            with open(arguments.input, encoding="utf-8") as handle:
                jobs = json.load(handle)["jobs"]
            report["jobs"] = {}
            for job in jobs:
                repeats = job.get("repeats", arguments.repeats)
                job_report, scores[job["name"]] = KINDS[job["kind"]](go3, counter, job, repeats)
                report["jobs"][job["name"]] = job_report

    from importlib.metadata import version

    report.update({"workload": arguments.workload, "peer": f"go3 {version('go3')}",
                   "threads": arguments.threads or "all", "cpus": len(os.sched_getaffinity(0))})
    if arguments.out:
        with open(arguments.out, "w", encoding="utf-8") as handle:
            json.dump(scores, handle)
    json.dump(report, sys.stdout)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
