"""How well each measure and set method tells related human genes apart, by
GO, against relations GO did not make: ROC AUC per GO aspect and truth.

    PYTHONPATH=build/dev python3 benchmarks/bench_go_truth.py \
        [--pairs 2000] [--seed N] [--markdown docs/generated/go_truth.md]

Data (benchmarks/data_builders/go_files.py and gene_truth.py, in the
user's cache folder): go.obo (go-basic 2022-07-01) read over is_a and
part_of, so that wang has its weighted edges; human.gaf (NCBI gene2go
2022-09-12) without ND lines (--exclude-evidence), keyed by Entrez id; IC per namespace from
those genes (-log2 of the share of the genes annotated in the namespace).
Truths: genes sharing a Pfam family, a complete EC number or a KEGG
pathway (gene_truth.py says which rows count).

For each aspect (BP, MF, CC) and truth: the genes with terms in the aspect
and at least one label of the truth; --pairs pairs sharing a label and
--pairs sharing none, seeded; each pair scored by every term measure with
every set method on the two genes' terms in the aspect, and by the
set-level measures (jaccard, simgic) once. jiang_conrath_distance is left
out: jiang_conrath is its similarity form. AUC is the Mann-Whitney U over
the two samples' ranks (ties count a half); a NaN score ranks below every
number. The standard error printed is Hanley and McNeil's for the best AUC
of each column.
"""

import argparse
import math
import sys
import time
from pathlib import Path

import numpy as np
from scipy.stats import rankdata

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent / "data_builders"))

from data_builders import gene_truth, go_files  # noqa: E402
from data_builders.cache import SEED  # noqa: E402
import vantrel_index  # noqa: E402
from vantrel_index import AncestorIndex, _native  # noqa: E402

ASPECTS = {"BP": "P", "MF": "F", "CC": "C"}
TRUTHS = ("Pfam", "EC", "KEGG")
TERM_MEASURES = [m for m in _native.MEASURES
                 if m not in _native.SET_LEVEL_MEASURES and m not in _native.DISTANCE_MEASURES]
COMBINATIONS = ([(m, method) for m in TERM_MEASURES for method in _native.METHODS]
                + [(m, None) for m in _native.SET_LEVEL_MEASURES])


def auc(positive, negative):
    """P(a positive outscores a negative), ties a half; NaN lowest."""
    scores = np.concatenate([positive, negative])
    scores = np.where(np.isnan(scores), -np.inf, scores)
    ranks = rankdata(scores)
    n1, n0 = len(positive), len(negative)
    return (ranks[:n1].sum() - n1 * (n1 + 1) / 2) / (n1 * n0)


def hanley_mcneil(area, n1, n0):
    q1, q2 = area / (2 - area), 2 * area * area / (1 + area)
    return math.sqrt((area * (1 - area) + (n1 - 1) * (q1 - area * area)
                      + (n0 - 1) * (q2 - area * area)) / (n1 * n0))


def load(excluded):
    obo, gaf = go_files.go_files()
    genes = vantrel_index.read_gaf(gaf, key="id", exclude_evidence=excluded)
    index = AncestorIndex.from_obo(obo, relations=("part_of",)).with_annotation_ic(
        genes, unknown="skip", per_namespace=True)
    by_aspect = {}
    for aspect, letter in ASPECTS.items():
        terms = vantrel_index.read_gaf(gaf, aspect=letter, key="id", exclude_evidence=excluded)
        by_aspect[aspect] = {g: {t for t in ts if t in index} for g, ts in terms.items()}
        by_aspect[aspect] = {g: ts for g, ts in by_aspect[aspect].items() if ts}
    return index, by_aspect


def score(index, terms, pairs, measure, method):
    if method is None:
        return np.array([index.set_similarity(terms[a], terms[b], measure) for a, b in pairs])
    return np.array([index.set_similarity(terms[a], terms[b], measure, method) for a, b in pairs])


def run(pair_count, seed, excluded):
    index, by_aspect = load(excluded)
    truths = gene_truth.truths()
    columns, table, draws = [], {}, []
    for aspect, terms in by_aspect.items():
        for k, truth in enumerate(TRUTHS):
            positives, negatives, figures = gene_truth.sample_pairs(
                truths[truth], sorted(terms), pair_count, seed + k)
            column = f"{aspect} {truth}"
            columns.append(column)
            draws.append((column, len(positives), len(negatives), figures))
            for measure, method in COMBINATIONS:
                table.setdefault((measure, method), {})[column] = auc(
                    score(index, terms, positives, measure, method),
                    score(index, terms, negatives, measure, method))
            print(f"[go-truth] {column}: {len(positives)} + {len(negatives)} pairs, "
                  f"{figures['genes']} genes", file=sys.stderr, flush=True)
    return index, by_aspect, columns, table, draws


def label(measure, method):
    return measure if method is None else f"{measure} / {method}"


def winners(columns, table):
    """(aspect, the combination of the best mean AUC over its truths, that mean)."""
    for aspect in ASPECTS:
        mine = [c for c in columns if c.startswith(aspect + " ")]
        key = max(COMBINATIONS, key=lambda k: np.mean([table[k][c] for c in mine]))
        yield aspect, key, float(np.mean([table[key][c] for c in mine]))


def markdown(columns, table, draws, versions, index, by_aspect, pair_count, seed, excluded,
             seconds):
    best = {c: max(table[k][c] for k in table) for c in columns}
    lines = [
        "<!-- Generated by: PYTHONPATH=build/dev python3 benchmarks/bench_go_truth.py "
        f"--pairs {pair_count} --seed {seed} --exclude-evidence {' '.join(sorted(excluded))} "
        "--markdown docs/generated/go_truth.md -->",
        "",
        f"GO {versions['GO']} (is_a and part_of), human gene2go {versions['gene2go']} "
        f"without {', '.join(sorted(excluded))} lines ({len(by_aspect['BP']):,} genes with BP terms, "
        f"{len(by_aspect['MF']):,} with MF, {len(by_aspect['CC']):,} with CC), IC per namespace "
        f"over {index.ic_source['items']:,} genes; Pfam of UniProt {versions['Pfam']}, "
        f"EC numbers and KEGG pathways of KEGG {versions['KEGG']}. Seed {seed}; "
        f"run in {seconds:.0f} s.",
        "",
        "| Truth | genes | positive pairs | negative pairs | largest label | its share of positives |",
        "|---|---:|---:|---:|---|---:|",
    ]
    for column, n1, n0, figures in draws:
        lines.append(f"| {column} | {figures['genes']:,} | {n1:,} | {n0:,} | "
                     f"{figures['largest_label']} | {figures['largest_label_share']:.0%} |")
    lines += ["", "ROC AUC (bold: the best of the column; 0.5 is chance).", "",
              "| measure / method | " + " | ".join(columns) + " | mean |",
              "|---|" + "---:|" * (len(columns) + 1)]
    for key in COMBINATIONS:
        cells = []
        for column in columns:
            value = table[key][column]
            cells.append(f"**{value:.3f}**" if value == best[column] else f"{value:.3f}")
        mean = np.mean([table[key][c] for c in columns])
        lines.append(f"| {label(*key)} | " + " | ".join(cells) + f" | {mean:.3f} |")
    errors = [hanley_mcneil(best[c], n1, n0) for c, (_, n1, n0, _) in zip(columns, draws)]
    lines += ["", f"Standard error of an AUC near the best (Hanley and McNeil): "
              f"{min(errors):.3f} to {max(errors):.3f}; two figures of one column "
              "closer than about twice that are not told apart by this sample."]
    lines += ["", "Best mean AUC per aspect: " + "; ".join(
        f"{aspect} {label(*key)} ({value:.3f})" for aspect, key, value in winners(columns, table))
        + "."]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pairs", type=int, default=2000,
                        help="positive and negative pairs per aspect and truth")
    parser.add_argument("--seed", type=int, default=SEED)
    parser.add_argument("--exclude-evidence", nargs="+", default=["ND"], metavar="CODE",
                        help="GAF evidence codes left out (default ND; add IEA to leave out "
                             "the annotations mapped from InterPro and EC numbers)")
    parser.add_argument("--markdown", help="also write the tables as Markdown to this path")
    arguments = parser.parse_args()
    start = time.perf_counter()
    index, by_aspect, columns, table, draws = run(arguments.pairs, arguments.seed,
                                                    set(arguments.exclude_evidence))
    seconds = time.perf_counter() - start
    versions = gene_truth.source_versions()
    print(f"data: {versions}; seed {arguments.seed}; {seconds:.0f} s")
    for column, n1, n0, figures in draws:
        print(f"{column:<10} {n1:>5} positive {n0:>5} negative pairs, {figures}")
    print(f"{'measure / method':<32}" + "".join(f"{c:>10}" for c in columns) + f"{'mean':>8}")
    for key in COMBINATIONS:
        values = [table[key][c] for c in columns]
        print(f"{label(*key):<32}" + "".join(f"{v:>10.3f}" for v in values)
              + f"{np.mean(values):>8.3f}")
    for aspect, key, value in winners(columns, table):
        print(f"best mean over {aspect}: {label(*key)} {value:.3f}")
    if arguments.markdown:
        text = markdown(columns, table, draws, versions, index, by_aspect, arguments.pairs,
                        arguments.seed, arguments.exclude_evidence, seconds)
        Path(arguments.markdown).parent.mkdir(parents=True, exist_ok=True)
        Path(arguments.markdown).write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
