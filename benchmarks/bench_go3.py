"""GO against go3: AncestorIndex and the Rust library go3 2.0.0 on one GO release.

    python3 benchmarks/bench_go3.py [--rounds 2] [--repeats 3] [--genes 1000]
                                    [--skip-peer] [--skip-agreement]

Data: go.obo and human.gaf of benchmarks/go_files.py (go-basic 2022-07-01,
human gene2go 2022-09-12). Both sides use is_a ancestors and IC from the
genes with a biological-process line, and score:

- load: parse go.obo and human.gaf, count the IC (the peer parses all three
  aspects and counts each namespace; ours reads the P lines);
- Resnik and Lin for 1,000 x 1,000 BP terms (terms annotated directly);
- one gene against every gene, and all against all among --genes genes,
  BMA of Resnik (the peer's `compare_gene_pairs_batch`; ours
  `set_similarity_matrix` with method "bma").

The peer runs in its own virtual environment (go3 2.0.0 from PyPI), one
subprocess per round that loads once and runs every workload; rounds
interleave with ours, and each side's figure is the median over every timed
call. Both sides use every core.

Definitions, as the peer's results show them (the agreement section checks
each on these files):

- IC: both count, for each term, the genes annotated to it or to a
  descendant over is_a, once per gene however many lines name the pair,
  over the genes of the namespace: IC = -log(genes(t) / genes(BP)). The
  peer takes the natural log, ours log2, so the peer's Resnik is ours times
  ln 2 and Lin is unit-free. The peer drops every ND line when it reads
  the GAF (195 genes whose only BP line is ND to the root disappear);
  ours keeps ND unless told, so ours reads with exclude_evidence={"ND"}.
  A term without annotations has IC 0 for the peer and NaN for ours (so
  a Lin score involving one is NaN), which is why the term workloads draw
  from annotated terms.
- Resnik: the peer scores the IC of the deepest common ancestor (longest
  path from the root), not of the most informative one; where the two
  differ the peer's score is lower. Lin is 2 IC(that ancestor) / (IC(a) +
  IC(b)) on both sides. The peer's `common_ancestor` and `term_ic` give the
  most informative common ancestor back, and it equals ours.
- Genes: the peer compares a gene's GAF lines, not its distinct terms, so
  a term named on two lines (two evidence codes) weighs twice in BMA and
  avg; its `termset_similarity` on distinct terms does not. BMA is
  (sum of row best + sum of column best) / (rows + columns) on both sides
  (our "bma"; our "funsimavg" is the mean of the two averages instead);
  max and avg are as ours. The peer's `hausdorff` is the smaller of the
  two directions' worst best match, as ours (check_go3_ic.py compares
  them, and the per-namespace IC of all three branches); its
  `simgic` groupwise is our "simgic" measure (IC-weighted Jaccard of the
  two ancestor sets) and agrees to rounding.
- The peer's `wang` is compared with ours in benchmarks/bench_wang.py (it
  is not the published formula: see there); its `graphic` is neither the Jaccard of the two
  ancestor sets (our "semantic_jaccard") nor their IC-weighted Jaccard,
  over is_a alone or with part_of, on sampled pairs; `jc`, `simrel`,
  `iccoef` and `topoicsim` have no counterpart either. None is compared.

The machine is shared: figures are noisy, and ratios come from the same
rounds. CPU seconds (all threads) are printed beside our wall time.
"""

import argparse
import itertools
import json
import math
import os
import random
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))

from data_builders import go_files  # noqa: E402
from data_builders import real_data  # noqa: E402
from harness import fmt, timed  # noqa: E402
import vantrel_index  # noqa: E402
from vantrel_index import AncestorIndex  # noqa: E402

BENCHMARKS = Path(__file__).resolve().parent
PEER_PACKAGE = "go3==2.0.0"
LN2 = math.log(2.0)


def peer_python() -> Path:
    """The interpreter of the virtual environment holding go3."""
    return real_data._venv_python("go3", PEER_PACKAGE, "go3")


def run_peer(workload, jobs=None, repeats=3, out=None, threads=None):
    """Runs peer_go3.py in the peer's interpreter; returns its parsed JSON."""
    obo, gaf = go_files.go_files()
    command = [str(peer_python()), str(BENCHMARKS / "peer_go3.py"), workload,
               "--obo", str(obo), "--gaf", str(gaf), "--repeats", str(repeats)]
    input_path = None
    if jobs is not None:
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as handle:
            json.dump({"jobs": jobs}, handle)
            input_path = handle.name
        command += ["--input", input_path]
    if out:
        command += ["--out", str(out)]
    if threads:
        command += ["--threads", str(threads)]
    try:
        finished = subprocess.run(command, check=True, capture_output=True, text=True)
    finally:
        if input_path:
            os.unlink(input_path)
    return json.loads(finished.stdout)


def load_ours():
    """Our side of loading: go.obo over is_a, the BP lines of human.gaf
    without ND (as the peer reads them), IC from those genes."""
    obo, gaf = go_files.go_files()
    genes = vantrel_index.read_gaf(gaf, aspect="P", exclude_evidence={"ND"})
    return AncestorIndex.from_obo(obo).with_annotation_ic(genes), genes


def workloads(index, genes, gene_count):
    """The shared selections and both sides' calls: {name: (label, peer job, ours)}."""
    terms_a, terms_b = go_files.term_pair_workload()
    names = sorted(genes)
    query = go_files.query_gene()
    sample = go_files.gene_sample(gene_count)
    sample_sets = {name: genes[name] for name in sample}
    return {
        "resnik": (f"Resnik {len(terms_a):,} x {len(terms_b):,} BP terms",
                   {"kind": "term_matrix", "terms_a": terms_a, "terms_b": terms_b, "measure": "resnik"},
                   lambda: index.pairwise(terms_a, terms_b, "resnik")),
        "lin": (f"Lin {len(terms_a):,} x {len(terms_b):,} BP terms",
                {"kind": "term_matrix", "terms_a": terms_a, "terms_b": terms_b, "measure": "lin"},
                lambda: index.pairwise(terms_a, terms_b, "lin")),
        "gene_vs_all": (f"{query} vs {len(names):,} genes (BMA Resnik)",
                        {"kind": "gene_pairs", "pairs": [(query, n) for n in names],
                         "measure": "resnik", "method": "bma"},
                        lambda: index.set_similarity_matrix([genes[query]], genes, "resnik", "bma")),
        "all_vs_all": (f"{len(sample):,} genes all vs all (BMA Resnik)",
                       {"kind": "gene_pairs", "pairs": list(itertools.combinations(sample, 2)),
                        "measure": "resnik", "method": "bma", "repeats": 1},
                       lambda: index.set_similarity_matrix(sample_sets, None, "resnik", "bma")),
    }


def timings(index, genes, rounds, repeats, gene_count, skip_peer, scores_path):
    obo, gaf = go_files.go_files()
    table = workloads(index, genes, gene_count)
    jobs = [dict(job, name=name) for name, (_, job, _) in table.items()]
    ours = {name: ([], []) for name in ["load", *table]}
    peer = {name: [] for name in ["load", *table]}
    for round_number in range(rounds):
        print(f"round {round_number + 1} of {rounds}", file=sys.stderr, flush=True)
        if not skip_peer:
            peer["load"] += run_peer("load", repeats=1)["seconds"]
            report = run_peer("jobs", jobs, repeats, out=scores_path)
            peer["load"].append(report["load_seconds"])
            for name, job_report in report["jobs"].items():
                peer[name] += job_report["seconds"]
        walls, cpus = timed(load_ours, repeats)
        ours["load"][0].extend(walls)
        ours["load"][1].extend(cpus)
        for name, (_, _, call) in table.items():
            walls, cpus = timed(call, repeats)
            ours[name][0].extend(walls)
            ours[name][1].extend(cpus)

    print(f"\nGO {obo.name} + {gaf.name}, BP, IC from {len(genes):,} genes; medians over every timed call")
    labels = {"load": "load GO + human GAF, IC", **{name: entry[0] for name, entry in table.items()}}
    for name, label in labels.items():
        wall, cpu = statistics.median(ours[name][0]), statistics.median(ours[name][1])
        line = f"{label:<46} ours {fmt(wall)} (cpu {fmt(cpu)})"
        if peer[name]:
            median = statistics.median(peer[name])
            line += f"   go3 {fmt(median)}   x{median / wall:7.1f}"
        print(line, flush=True)
    return table


def describe(label, ours, theirs, tolerance=1e-9):
    """Agreement of two score arrays: largest difference and how many differ."""
    ours, theirs = np.asarray(ours, dtype=float).ravel(), np.asarray(theirs, dtype=float).ravel()
    gap = np.abs(ours - theirs)
    differ = int(np.count_nonzero(gap > tolerance))
    lower = int(np.count_nonzero(theirs < ours - tolerance))
    print(f"  {label:<52} largest |diff| {gap.max():.3g}; {differ:,} of {gap.size:,} differ"
          f" by > {tolerance:g} ({lower:,} with go3 lower)", flush=True)
    return gap


def agreement(index, genes, scores_path, gene_count):
    """What both define the same way agrees; where definitions differ, by how much."""
    with open(scores_path, encoding="utf-8") as handle:
        peer_scores = json.load(handle)
    print("\nAgreement (go3's IC in nats; ours times ln 2)")

    annotated = go_files.annotated_bp_terms()
    rng = random.Random(real_data.SEED + 6)
    terms_a, terms_b = go_files.term_pair_workload()
    ours_resnik = index.pairwise(terms_a, terms_b, "resnik") * LN2
    ours_lin = index.pairwise(terms_a, terms_b, "lin")
    resnik_gap = np.abs(ours_resnik - np.asarray(peer_scores["resnik"]))
    # The pairs whose scores differ, and a sample of those that agree, go
    # back to the peer for its deepest and most informative common ancestors.
    rows, columns = np.nonzero(resnik_gap > 1e-9)
    differing = [(terms_a[i], terms_b[j]) for i, j in zip(rows.tolist(), columns.tolist())][:2000]
    pairs = differing + [(rng.choice(annotated), rng.choice(annotated)) for _ in range(1000)]
    sample = sorted(set(rng.sample(list(genes), 300)) | {go_files.query_gene()})
    gene_pairs = list(itertools.combinations(sample, 2))[:20000]
    jobs = [
        {"name": "ic", "kind": "terms", "terms": annotated},
        {"name": "term_pairs", "kind": "term_pairs", "pairs": pairs, "measures": ["resnik", "lin"]},
        {"name": "bma_lines", "kind": "gene_pairs", "pairs": gene_pairs, "measure": "resnik", "method": "bma"},
        {"name": "bma_terms", "kind": "termset_pairs", "pairs": gene_pairs, "measure": "resnik",
         "method": "bma"},
        {"name": "max_lines", "kind": "gene_pairs", "pairs": gene_pairs, "measure": "resnik", "method": "max"},
        {"name": "simgic", "kind": "gene_pairs", "pairs": gene_pairs, "measure": "resnik", "method": "simgic"},
    ]
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as handle:
        out = handle.name
    try:
        report = run_peer("jobs", jobs, repeats=1, out=out)
        with open(out, encoding="utf-8") as handle:
            peer = json.load(handle)
    finally:
        os.unlink(out)

    total = report["jobs"]["ic"]["total_by_ns"]["biological_process"]
    print(f"  genes behind the BP IC: ours {len(genes):,}, go3 {total:,}")
    describe(f"IC of {len(annotated):,} annotated BP terms",
             [index.information_content(t) * LN2 for t in annotated], [peer["ic"][t]["ic"] for t in annotated])

    describe("Resnik 1,000 x 1,000", ours_resnik, peer_scores["resnik"])
    describe("Lin 1,000 x 1,000", ours_lin, peer_scores["lin"])
    rows = peer["term_pairs"]
    ours_pairs = [index.resnik(r["a"], r["b"]) * LN2 for r in rows]
    describe(f"Resnik, {len(rows):,} pairs: ours vs go3's max IC of common_ancestor",
             ours_pairs, [r["max_common_ic"] for r in rows])
    describe("  same pairs: go3 resnik vs IC of its deepest_common_ancestor",
             [r["resnik"] for r in rows], [r["deepest_ic"] for r in rows])

    query = go_files.query_gene()
    describe(f"BMA Resnik, {query} vs all genes (go3 on GAF lines)",
             index.set_similarity_matrix([genes[query]], genes, "resnik", "bma")[0] * LN2,
             peer_scores["gene_vs_all"])
    sample_genes = go_files.gene_sample(gene_count)
    matrix = index.set_similarity_matrix({g: genes[g] for g in sample_genes}, None, "resnik", "bma") * LN2
    upper = matrix[np.triu_indices(len(sample_genes), 1)]
    describe(f"BMA Resnik, {len(sample_genes):,} genes all vs all (go3 on GAF lines)",
             upper, peer_scores["all_vs_all"])
    ours_bma = [index.set_similarity(genes[a], genes[b], "resnik", "bma") * LN2 for a, b in gene_pairs]
    ours_max = [index.set_similarity(genes[a], genes[b], "resnik", "max") * LN2 for a, b in gene_pairs]
    describe(f"BMA Resnik, {len(gene_pairs):,} gene pairs, go3 on GAF lines", ours_bma, peer["bma_lines"])
    describe("  same pairs, go3 termset_similarity on distinct terms", ours_bma, peer["bma_terms"])
    describe("  same pairs, max of Resnik (lines do not matter)", ours_max, peer["max_lines"])
    describe("  same pairs, simGIC (unit-free; lines do not matter)",
             [index.set_similarity(genes[a], genes[b], "simgic") for a, b in gene_pairs], peer["simgic"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--genes", type=int, default=1000)
    parser.add_argument("--skip-peer", action="store_true")
    parser.add_argument("--skip-agreement", action="store_true")
    args = parser.parse_args()
    index, genes = load_ours()
    with tempfile.TemporaryDirectory() as scratch:
        scores_path = Path(scratch) / "go3_scores.json"
        timings(index, genes, args.rounds, args.repeats, args.genes, args.skip_peer, scores_path)
        if not args.skip_peer and not args.skip_agreement:
            agreement(index, genes, scores_path, args.genes)


if __name__ == "__main__":
    main()
