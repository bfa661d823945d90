"""Per-namespace annotation IC and the hausdorff set method of vantrel_index
against go3 2.0.0, on the same GO files (benchmarks/go_files.py: go.obo
and human.gaf).

    PYTHONPATH=build/dev python3 benchmarks/check_go3_ic.py [--pairs 3000]

Ours: go.obo over is_a (go3 follows is_a alone), every aspect of
human.gaf without ND lines (go3 drops them when it reads a GAF), unknown
terms skipped, IC counted with per_namespace=True: -log2 of the share of
the genes annotated in the term's namespace. go3 takes the natural log, so
its IC is compared with ours times ln 2. Every term either side gives an IC
is compared; a term no gene reaches is NaN for us and 0 for go3 and is
counted apart.

hausdorff: the smaller of the two directions' worst best match, on both
sides. go3's term scores use the deepest common ancestor (longest path from
the root) where ours use the most informative one, so the gene scores are
compared two ways: ours against go3's, and go3's own Resnik grid of each
gene pair combined by our rule against go3's hausdorff (the rule alone).

Prints a JSON report of the largest differences. On go-basic 2022-07-01 and
human gene2go 2022-09-12 (20,692 genes):

- IC: 22,461 terms of the three namespaces compared, largest difference
  1.8e-15 nats (rounding of log2 times ln 2 against ln); no term counted
  by one side only. go3 counts each namespace over its own genes (BP
  18,708, MF 18,266, CC 19,761); counted over all genes at once ours would
  differ by up to 0.125 nats. What had to match: ND lines left out (go3
  drops them), is_a alone. Obsolete ids: ours counts an annotation to one
  for its replaced_by terms, go3 drops it; this GAF has none (no id mapped,
  none skipped), so nothing differs on that account.
- hausdorff of Resnik on distinct BP terms, 3,000 gene pairs: 2,986 equal
  to 1e-9, largest difference 0.47 nats; our rule on go3's own Resnik
  grids gives go3's hausdorff exactly (200 pairs). The differences are the
  term scores: go3's Resnik is the IC of the deepest common ancestor, ours
  of the most informative one. bma on the same pairs: 2,513 equal, largest
  0.92 nats, for the same reason.
"""

import argparse
import json
import math
import os
import random
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import bench_go3  # noqa: E402
from data_builders import go_files  # noqa: E402
from data_builders import real_data  # noqa: E402
import vantrel_index  # noqa: E402
from vantrel_index import AncestorIndex  # noqa: E402

LN2 = math.log(2)
BP = "biological_process"


def ours():
    """Our index with the per-namespace IC, and each gene's BP terms."""
    obo, gaf = go_files.go_files()
    genes = vantrel_index.read_gaf(gaf, exclude_evidence={"ND"})
    index = AncestorIndex.from_obo(obo).with_annotation_ic(genes, unknown="skip",
                                                           per_namespace=True)
    bp = {}
    for gene, terms in genes.items():
        kept = {t for t in terms if t in index and index.term(t).namespace == BP}
        if kept:
            bp[gene] = kept
    return index, genes, bp


def hausdorff(grid):
    """Our rule on a grid of term scores: min over the two directions of the
    worst best match."""
    if not grid or not grid[0]:
        return math.nan
    rows = min(max(row) for row in grid)
    columns = min(max(row[j] for row in grid) for j in range(len(grid[0])))
    return min(rows, columns)


def compare(pair_count):
    index, genes, bp = ours()
    assert index.ic_source["per_namespace"], index.ic_source
    every_term = list(index.terms())
    terms = [t for t in every_term if not math.isnan(index.information_content(t))]
    rng = random.Random(real_data.SEED + 11)
    names = sorted(bp)
    pairs = [tuple(rng.sample(names, 2)) for _ in range(pair_count)]
    jobs = [
        {"name": "ic", "kind": "terms", "terms": every_term},
        {"name": "hausdorff_terms", "kind": "termset_pairs", "pairs": pairs,
         "measure": "resnik", "method": "hausdorff"},
        {"name": "bma_terms", "kind": "termset_pairs", "pairs": pairs,
         "measure": "resnik", "method": "bma"},
    ]
    # go3's own Resnik grid for a sample of the pairs, combined by our rule.
    grid_pairs = pairs[:200]
    flat_pairs = [[x, y] for a, b in grid_pairs for x in sorted(bp[a]) for y in sorted(bp[b])]
    jobs.append({"name": "flat", "kind": "term_pairs", "pairs": flat_pairs,
                 "measures": ["resnik"]})
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "go3.json")
        report = bench_go3.run_peer("jobs", jobs, repeats=1, out=out)
        with open(out, encoding="utf-8") as handle:
            peer = json.load(handle)
    figures = {"ic_source": index.ic_source,
               "go3_total_by_ns": report["jobs"]["ic"]["total_by_ns"]}

    # IC, term by term.
    largest, compared, theirs_zero, worst = 0.0, 0, 0, None
    per_namespace = {}
    for term in terms:
        theirs = peer["ic"][term]["ic"]
        mine = index.information_content(term) * LN2
        if peer["ic"][term]["count"] is None:
            theirs_zero += 1
            continue
        compared += 1
        gap = abs(mine - theirs)
        space = index.term(term).namespace
        per_namespace[space] = max(per_namespace.get(space, 0.0), gap)
        if gap > largest:
            largest, worst = gap, (term, mine, theirs, peer["ic"][term]["count"])
    figures.update({"ic_terms_compared": compared, "ic_largest_difference_nats": largest,
                    "ic_largest_by_namespace": per_namespace, "ic_worst_term": worst,
                    "ic_terms_go3_does_not_count": theirs_zero,
                    "terms_go3_counts_and_ours_not": sum(
                        1 for t in every_term if math.isnan(index.information_content(t))
                        and peer["ic"][t]["count"] is not None)})
    # For contrast: the same corpus counted over all genes at once.
    whole = AncestorIndex.from_obo(go_files.go_obo()).with_annotation_ic(genes, unknown="skip")
    figures["ic_largest_difference_nats_counted_over_all_genes"] = max(
        abs(whole.information_content(t) * LN2 - peer["ic"][t]["ic"]) for t in terms)

    # hausdorff and bma of Resnik on distinct BP terms.
    for method in ("hausdorff", "bma"):
        mine = [index.set_similarity(bp[a], bp[b], "resnik", method) * LN2 for a, b in pairs]
        theirs = peer[f"{method}_terms"]
        gaps = [abs(x - y) for x, y in zip(mine, theirs)]
        figures[f"{method}_pairs"] = len(gaps)
        figures[f"{method}_largest_difference_nats"] = max(gaps)
        figures[f"{method}_pairs_equal_1e-9"] = sum(g <= 1e-9 for g in gaps)

    # Our rule on go3's own term scores, so that only the rule is compared.
    flat = [row["resnik"] for row in peer["flat"]]
    at, rule_gap = 0, 0.0
    for k, (a, b) in enumerate(grid_pairs):
        width = len(bp[b])
        rows = len(bp[a])
        grid = [flat[at + i * width: at + (i + 1) * width] for i in range(rows)]
        at += rows * width
        rule_gap = max(rule_gap, abs(hausdorff(grid) - peer["hausdorff_terms"][k]))
    figures["hausdorff_rule_on_go3_scores_pairs"] = len(grid_pairs)
    figures["hausdorff_rule_on_go3_scores_largest_difference"] = rule_gap
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pairs", type=int, default=3000)
    arguments = parser.parse_args()
    json.dump(compare(arguments.pairs), sys.stdout, indent=2, default=str)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
