"""How well each measure and set method finds a patient's disease: simulated
patients ranked against every OMIM disease, as Köhler et al. 2009 test them.

Patients: N random OMIM diseases of phenotype.hpoa with at least 5 known
phenotypic abnormalities (terms under HP:0000118: a patient's findings,
not the disease's inheritance or onset; seed fixed), one simulated patient
per disease and condition, drawn from those terms:
- exact: 5 of the disease's terms;
- noise: 3 of the disease's terms and 2 random terms (drawn from every
  phenotypic abnormality that annotates an OMIM disease);
- imprecision: 5 of the disease's terms, each moved to a random parent;
- both: 3 of the disease's terms moved to random parents and 2 random terms.
Every query holds 5 distinct terms, so one null distribution per measure
and method serves every patient.

Each patient is scored against every OMIM disease (prepared once, IC from
the OMIM rows) for each measure and method; the true disease's rank counts
the diseases scoring above it plus half of those tied with it (so a tie
neither helps nor hurts by name order). With p-values, the diseases are
ranked by empirical p-value (``null_distribution`` of random 5-term
queries) and then by score.

The table gives, per configuration, the share of patients whose disease is
first (top-1) and among the first 10 (top-10), and the median rank.

Run: PYTHONPATH=build/dev python3 benchmarks/bench_diagnosis.py
     [--patients N] [--measures resnik,lin] [--methods bma,funsimavg]
     [--conditions exact,noise] [--samples 1000] [--no-pvalues]
     [--markdown PATH]
"""

import argparse
import os
import random
import statistics
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from data_builders import real_data  # noqa: E402
import vantrel_index  # noqa: E402
from vantrel_index import _native  # noqa: E402

CONDITIONS = ("exact", "noise", "imprecision", "both")
QUERY_SIZE = 5
NOISE_TERMS = 2
SEED = 2009
PHENOTYPIC_ABNORMALITY = "HP:0000118"
# Term measures a set method combines; jiang_conrath_distance is a distance
# and ranks no sets.
TERM_MEASURES = tuple(m for m in _native.MEASURES
                      if m not in _native.SET_LEVEL_MEASURES
                      and m not in _native.DISTANCE_MEASURES)
SET_MEASURES = tuple(_native.SET_LEVEL_MEASURES)
# The default run (about 5 minutes on 2 cores): the IC-based measures with
# the three methods of the field's tools; --measures all --methods all for
# every combination.
DEFAULT_MEASURES = ("resnik", "lin", "jiang_conrath", "relevance", "ic_coefficient",
                    "phenodigm", "simgic")
DEFAULT_METHODS = ("bma", "funsimavg", "funsimmax")


def header_value(path, prefix):
    """The value after `prefix` on the file's first lines ("" if none)."""
    with open(path, encoding="utf-8") as stream:
        for _, line in zip(range(40), stream):
            if line.startswith(prefix):
                return line[len(prefix):].strip()
    return ""


def load():
    hpo = real_data.hpo_dir()
    index = vantrel_index.load(hpo / "hp.obo", hpo / "phenotype.hpoa", sources={"OMIM"})
    raw = vantrel_index.read_hpoa(hpo / "phenotype.hpoa", sources={"OMIM"})
    # Each disease's terms as the index uses them (alt_ids mapped, unknown
    # ids dropped), so that "5 distinct terms" means 5 for the index too.
    diseases = {name: list(index.resolve(sorted(terms), unknown="skip").terms)
                for name, terms in sorted(raw.items())}
    diseases = {name: terms for name, terms in diseases.items() if terms}
    version = (f"HPO {header_value(hpo / 'hp.obo', 'data-version:')}, "
               f"phenotype.hpoa {header_value(hpo / 'phenotype.hpoa', '#version:')}")
    return index, diseases, version


class Simulator:
    """Draws the simulated patients of one disease, condition by condition."""

    def __init__(self, index, findings, seed):
        self.index = index
        self.rng = random.Random(seed)
        self.pool = sorted({term for terms in findings.values() for term in terms})
        self.parents = {}

    def _parents(self, term):
        if term not in self.parents:
            self.parents[term] = sorted(self.index.parents(term))
        return self.parents[term]

    def _moved(self, terms, count, taken):
        """`count` distinct random parents of the disease's terms, each term
        moved once; None if the terms have too few."""
        moved = []
        for term in self.rng.sample(terms, len(terms)):
            choices = [parent for parent in self._parents(term) if parent not in taken]
            if choices:
                parent = self.rng.choice(choices)
                taken.add(parent)
                moved.append(parent)
                if len(moved) == count:
                    return moved
        return None

    def _noise(self, count, taken):
        noise = []
        while len(noise) < count:
            term = self.rng.choice(self.pool)
            if term not in taken:
                taken.add(term)
                noise.append(term)
        return noise

    def patient(self, terms, condition):
        """A query of QUERY_SIZE distinct terms, or None."""
        kept = QUERY_SIZE - (NOISE_TERMS if condition in ("noise", "both") else 0)
        if condition in ("exact", "noise"):
            query = self.rng.sample(terms, kept)
        else:
            query = self._moved(terms, kept, set())
            if query is None:
                return None
        if condition in ("noise", "both"):
            query += self._noise(NOISE_TERMS, set(query))
        return query


def true_ranks(scores, truth, p_values=None):
    """The rank of each row's true disease: 1 + the diseases ahead of it +
    half of those tied with it (by score, or by p-value then score)."""
    rows = np.arange(len(truth))
    own = scores[rows, truth][:, None]
    # A NaN scores below every number, as in the index's rankings.
    filled = np.where(np.isnan(scores), -np.inf, scores)
    own = np.where(np.isnan(own), -np.inf, own)
    ahead = filled > own
    tied = filled == own
    if p_values is not None:
        own_p = p_values[rows, truth][:, None]
        ahead = (p_values < own_p) | ((p_values == own_p) & ahead)
        tied = (p_values == own_p) & tied
    return 1.0 + ahead.sum(axis=1) + (tied.sum(axis=1) - 1) / 2.0


def summary(ranks):
    return (100.0 * float(np.mean(ranks <= 1.0)), 100.0 * float(np.mean(ranks <= 10.0)),
            float(statistics.median(ranks.tolist())))


def configurations(measures, methods):
    for measure in measures:
        if measure in SET_MEASURES:
            yield measure, ""
        else:
            for method in methods:
                yield measure, method


def choice_list(text, allowed, what):
    if text == "all":
        return tuple(allowed)
    chosen = tuple(item.strip() for item in text.split(",") if item.strip())
    unknown = [item for item in chosen if item not in allowed]
    if unknown or not chosen:
        raise SystemExit(f"unknown {what}: {', '.join(unknown) or text!r}; "
                         f"choose from {', '.join(allowed)} or 'all'")
    return chosen


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--patients", type=int, default=200,
                        help="diseases drawn, one patient each per condition (default 200)")
    parser.add_argument("--measures", default=",".join(DEFAULT_MEASURES),
                        help="comma-separated, or 'all' (default: %(default)s)")
    parser.add_argument("--methods", default=",".join(DEFAULT_METHODS),
                        help="comma-separated, or 'all' (default: %(default)s)")
    parser.add_argument("--conditions", default=",".join(CONDITIONS),
                        help="comma-separated, or 'all' (default: %(default)s)")
    parser.add_argument("--samples", type=int, default=1000,
                        help="random queries of the null distribution (default 1000)")
    parser.add_argument("--no-pvalues", action="store_true", help="rank by score only")
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--seed", type=int, default=SEED)
    parser.add_argument("--markdown", metavar="PATH", help="also write the table there")
    args = parser.parse_args()
    measures = choice_list(args.measures, TERM_MEASURES + SET_MEASURES, "measure")
    methods = choice_list(args.methods, _native.METHODS, "method")
    conditions = choice_list(args.conditions, CONDITIONS, "condition")
    if args.patients < 1 or args.samples < 1:
        raise SystemExit("--patients and --samples must be at least 1")

    started = time.perf_counter()
    print(f"load average at start: {os.getloadavg()[0]:.2f}", file=sys.stderr)
    index, diseases, version = load()
    names = list(diseases)
    targets = index.prepare(diseases)
    position = {name: k for k, name in enumerate(names)}
    findings = {name: [term for term in terms
                       if PHENOTYPIC_ABNORMALITY in index.ancestors(term)
                       and term != PHENOTYPIC_ABNORMALITY]
                for name, terms in diseases.items()}
    eligible = [name for name in names if len(findings[name]) >= QUERY_SIZE]
    rng = random.Random(args.seed)
    drawn = rng.sample(eligible, min(args.patients, len(eligible)))
    simulator = Simulator(index, findings, args.seed + 1)
    patients = {}  # condition -> (queries, true disease positions)
    for condition in conditions:
        queries, truth = [], []
        for name in drawn:
            query = simulator.patient(findings[name], condition)
            if query is not None:
                queries.append(query)
                truth.append(position[name])
        patients[condition] = (queries, np.array(truth, dtype=np.int64))

    rows = []
    for measure, method in configurations(measures, methods):
        every = [query for queries, _ in patients.values() for query in queries]
        scores = index.set_similarity_matrix(every, targets, measure, method or "bma",
                                             threads=args.threads)
        null = None
        if not args.no_pvalues:
            null = index.null_distribution(targets, QUERY_SIZE, measure, method or "bma",
                                           samples=args.samples, seed=args.seed,
                                           threads=args.threads)
        start = 0
        for condition, (queries, truth) in patients.items():
            block = scores[start:start + len(queries)]
            start += len(queries)
            label = f"{measure}/{method}" if method else measure
            rows.append((condition, label, "no", len(queries), *summary(true_ranks(block,
                                                                                  truth))))
            if null is not None:
                p_values = np.stack([null.p_values(row) for row in block])
                rows.append((condition, label, "yes", len(queries),
                              *summary(true_ranks(block, truth, p_values))))
        print(f"  {label}: {time.perf_counter() - started:.0f} s", file=sys.stderr)
        del null

    order = {condition: k for k, condition in enumerate(conditions)}
    rows.sort(key=lambda row: order[row[0]])  # stable: configurations in run order
    title = (f"Simulated patients ({QUERY_SIZE} terms) against {len(names)} OMIM diseases; "
             f"{len(drawn)} diseases drawn (seed {args.seed}); {version}; "
             + ("p-values from " + f"{args.samples} random queries" if not args.no_pvalues
                else "no p-values"))
    lines = table(rows)
    print(title)
    print("\n".join(lines))
    for condition in conditions:
        mine = [row for row in rows if row[0] == condition]
        best = max(mine, key=lambda row: (row[4], row[5], -row[6]))
        print(f"best for {condition}: {best[1]} (p-values: {best[2]}), top-1 {best[4]:.1f}%, "
              f"top-10 {best[5]:.1f}%, median rank {best[6]:g}")
    elapsed = time.perf_counter() - started
    print(f"{elapsed:.0f} s; load average at end: {os.getloadavg()[0]:.2f}", file=sys.stderr)
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as stream:
            stream.write(f"{title}.\n\n" + "\n".join(markdown(rows)) + "\n")


COLUMNS = ("condition", "configuration", "p-values", "patients", "top-1 %", "top-10 %",
           "median rank")


def cells(row):
    condition, label, with_p, count, top1, top10, median = row
    return [condition, label, with_p, str(count), f"{top1:.1f}", f"{top10:.1f}", f"{median:g}"]


def table(rows):
    texts = [list(COLUMNS)] + [cells(row) for row in rows]
    widths = [max(len(text[k]) for text in texts) for k in range(len(COLUMNS))]
    return ["  ".join(text[k].ljust(widths[k]) if k < 3 else text[k].rjust(widths[k])
                      for k in range(len(COLUMNS))) for text in texts]


def markdown(rows):
    lines = ["| " + " | ".join(COLUMNS) + " |",
             "| " + " | ".join("---" if k < 3 else "---:" for k in range(len(COLUMNS))) + " |"]
    lines += ["| " + " | ".join(cells(row)) + " |" for row in rows]
    return lines


if __name__ == "__main__":
    main()
