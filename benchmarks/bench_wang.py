"""wang on GO against go3: AncestorIndex.pairwise(measure="wang") and go3 2.0.0.

    python3 benchmarks/bench_wang.py [--rounds 3] [--repeats 3] [--sample 40]
                                     [--skip-peer] [--skip-agreement] [--gosemsim]

Data: go.obo of benchmarks/go_files.py (go-basic 2022-07-01), read with
is_a and part_of (``AncestorIndex.from_obo(obo, relations=("part_of",))``,
the default weights is_a 0.8, part_of 0.6); the 1,000 x 1,000 biological-
process terms of ``go_files.term_pair_workload()``. The peer, go3 2.0.0,
runs in its own virtual environment through benchmarks/peer_go3.py
(``batch_similarity`` over the flattened pairs, "wang"), one process per
round that loads once; rounds interleave with ours, and each figure is the
median over every timed call. Both sides use every core.

Our side is timed warm (the semantic-value table built, as every call
after an index's first finds it) and cold (a fresh unpickled copy, so the
call also builds the table once); the ratio is go3's median over ours.

Agreement, on a sample of the workload (--sample rows x --sample columns):

- ours against a plain-Python reading of the 2007 formula over the index's
  own direct edges (``parent_edges``): S_t(t) = 1, S_t(x) the largest
  w(edge c -> x) S_t(c) over the children c of x in t's DAG, similarity the
  sum over common ancestors of S_a(x) + S_b(x) over SV(a) + SV(b). They
  agree to rounding (sums in another order).
- ours against go3 on the whole 1,000 x 1,000 matrix. go3's "wang" is not
  the published formula; two changes reproduce its scores to rounding on
  the sample (the "go3 as reimplemented" line), and each alone does not:
  1. Semantic values: go3 walks every path from the term depth first
     (is_a parents before part_of, each in file order) and each visit
     overwrites S_t(x) with w S_t(child), so S_t(x) is the value of the
     last path walked, not the largest: a term with two paths to the root
     of values 0.64 and 0.48 gets whichever comes last.
  2. The numerator sums 2 min(S_a(x), S_b(x)) over the common ancestors,
     not S_a(x) + S_b(x): a term against its parent scores 1.6 / 2.8 =
     0.571 rather than 1.8 / 2.8 = 0.643.
  Both only lower scores or leave them (min <= mean; the last path's value
  <= the largest), and the denominator SV(a) + SV(b) takes go3's lower
  values too, so differences go both ways but go3 is mostly lower.
  go3 follows is_a and part_of only (regulates edges are ignored) with the
  weights 0.8 and 0.6, as ours does here.

--gosemsim (needs Rscript and GOSemSim, e.g. Debian's r-bioc-gosemsim and
r-bioc-go.db) also compares GOSemSim's goSim(measure="Wang") on 300 pairs of
the workload. GOSemSim 2.24 reads its own bundled GO table (`gotbl`), whose
relations are named "isa", "part of", "regulates", ...; its weights are
named is_a (0.8), part_of (0.6) and other (0.7), so every edge, regulates
ones too, weighs 0.7. With equal weights the first value its breadth-first
walk meets is the largest, so ours over the same table (written as OBO),
every relation followed and weighted 0.7, gives its scores (rounded, as it
rounds them, to 3 decimals).

The machine is shared: figures are noisy, and ratios come from the same
rounds. `uptime` is printed before and after.
"""

import argparse
import collections
import json
import math
import os
import pickle
import random
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))

import bench_go3  # noqa: E402
from data_builders import go_files  # noqa: E402
from data_builders import real_data  # noqa: E402
from vantrel_index import AncestorIndex  # noqa: E402

WEIGHTS = {"is_a": 0.8, "part_of": 0.6}


def uptime():
    try:
        return subprocess.run(["uptime"], capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "load average %.2f %.2f %.2f" % os.getloadavg()


def fmt(seconds):
    return f"{seconds * 1e3:9.1f} ms" if seconds < 10 else f"{seconds:9.2f} s "


def timed(function):
    wall, cpu = time.perf_counter(), time.process_time()
    function()
    return time.perf_counter() - wall, time.process_time() - cpu


def timings(index, terms_a, terms_b, rounds, repeats, skip_peer, scores_path):
    blob = pickle.dumps(index)
    job = {"name": "wang", "kind": "term_matrix", "terms_a": terms_a, "terms_b": terms_b,
           "measure": "wang"}
    warm, warm_cpu, cold, peer = [], [], [], []
    index.pairwise(terms_a[:2], terms_b[:2], "wang")  # builds the table: warm calls find it
    for round_number in range(rounds):
        print(f"round {round_number + 1} of {rounds}", file=sys.stderr, flush=True)
        if not skip_peer:
            report = bench_go3.run_peer("jobs", [job], repeats,
                                        out=scores_path if round_number == 0 else None)
            peer += report["jobs"]["wang"]["seconds"]
        fresh = pickle.loads(blob)  # no table yet
        cold.append(timed(lambda: fresh.pairwise(terms_a, terms_b, "wang"))[0])
        for _ in range(repeats):
            wall, cpu = timed(lambda: index.pairwise(terms_a, terms_b, "wang"))
            warm.append(wall)
            warm_cpu.append(cpu)

    label = f"wang {len(terms_a):,} x {len(terms_b):,} BP terms"
    print(f"\nGO {go_files.go_files()[0].name}, is_a + part_of (0.8, 0.6); medians over every timed call")
    ours = statistics.median(warm)
    line = f"{label:<34} ours {fmt(ours)} (cpu {fmt(statistics.median(warm_cpu))})"
    if peer:
        theirs = statistics.median(peer)
        line += f"   go3 {fmt(theirs)}   x{theirs / ours:6.1f}"
    print(line)
    first = statistics.median(cold)
    line = f"{'  first call (builds the table)':<34} ours {fmt(first)}"
    if peer:
        line += f"{'':17}   go3 {fmt(theirs)}   x{theirs / first:6.1f}"
    print(line, flush=True)


# ---------------------------------------------------------------- references


def edges_from_index(index, terms):
    """The direct edges ({child: [(relation, parent)]}) of `terms` and their
    ancestors, as the index holds them."""
    edges = {}
    for term in terms:
        for ancestor in index.ancestors(term):
            if ancestor not in edges:
                edges[ancestor] = [(relation, parent)
                                   for parent, relation in index.parent_edges(ancestor)]
    return edges


def values_2007(edges, term):
    """S_term over term's DAG: the largest w S(child) over the children."""
    members, stack = {term}, [term]
    while stack:
        for _, parent in edges.get(stack.pop(), ()):
            if parent not in members:
                members.add(parent)
                stack.append(parent)
    children = collections.defaultdict(list)
    for child in members:
        for relation, parent in edges.get(child, ()):
            children[parent].append((relation, child))
    memo = {term: 1.0}

    def value(x):
        if x not in memo:
            memo[x] = max(WEIGHTS[relation] * value(child) for relation, child in children[x])
        return memo[x]
    return {x: value(x) for x in members}


def file_order_edges():
    """Each GO term's is_a parents, then its part_of parents, in file order:
    the order go3 walks them in."""
    edges, term = {}, None
    with open(go_files.go_files()[0], encoding="utf-8") as stream:
        for line in stream:
            if line.startswith("[Term]") or line.startswith("[Typedef]"):
                term = None
            elif line.startswith("id: "):
                term = line[4:].strip()
                edges[term] = ([], [])
            elif term is not None and line.startswith("is_a: "):
                edges[term][0].append(("is_a", line[6:].split()[0]))
            elif term is not None and line.startswith("relationship: part_of "):
                edges[term][1].append(("part_of", line.split()[2]))
    return {term: is_a + part_of for term, (is_a, part_of) in edges.items()}


def values_last_path(edges, term):
    """S_term as go3 computes it: every path walked depth first, each visit
    overwriting the value (the last path walked wins)."""
    values = {term: 1.0}

    def walk(child):
        for relation, parent in edges.get(child, ()):
            values[parent] = values[child] * WEIGHTS[relation]
            walk(parent)
    walk(term)
    return values


def similarity(first, second, numerator):
    common = first.keys() & second.keys()
    if numerator == "min":
        shared = sum(2 * min(first[x], second[x]) for x in common)
    else:
        shared = sum(first[x] + second[x] for x in common)
    return shared / (sum(first.values()) + sum(second.values()))


def describe(label, ours, theirs, tolerance=1e-9):
    ours = np.asarray(ours, dtype=float).ravel()
    theirs = np.asarray(theirs, dtype=float).ravel()
    gap = np.abs(ours - theirs)
    worst = int(np.argmax(gap))
    differ = int(np.count_nonzero(gap > tolerance))
    lower = int(np.count_nonzero(theirs < ours - tolerance))
    print(f"  {label:<58} largest |diff| {gap.max():.3g}; {differ:,} of {gap.size:,} differ by > "
          f"{tolerance:g} ({lower:,} lower)", flush=True)
    return worst


def agreement(index, terms_a, terms_b, sample, scores_path):
    rng = random.Random(real_data.SEED + 7)
    rows, cols = rng.sample(terms_a, sample), rng.sample(terms_b, sample)
    ours = index.pairwise(rows, cols, "wang")
    print(f"\nAgreement ({sample} x {sample} pairs of the workload unless said)")

    edges = edges_from_index(index, rows + cols)
    published = {t: values_2007(edges, t) for t in set(rows + cols)}
    reference = [[1.0 if a == b else similarity(published[a], published[b], "sum") for b in cols]
                 for a in rows]
    describe("ours vs the 2007 formula in plain Python", ours, reference, tolerance=1e-12)

    if scores_path is None or not os.path.exists(scores_path):
        return
    with open(scores_path, encoding="utf-8") as handle:
        peer_full = np.asarray(json.load(handle)["wang"])
    full = index.pairwise(terms_a, terms_b, "wang")
    worst = describe(f"ours vs go3, {len(terms_a):,} x {len(terms_b):,} ('lower': go3 lower)",
                     full, peer_full)
    a, b = terms_a[worst // len(terms_b)], terms_b[worst % len(terms_b)]
    print(f"    largest at {a} x {b}: ours {full.flat[worst]:.6f}, go3 {peer_full.flat[worst]:.6f}")
    position_a = {t: i for i, t in enumerate(terms_a)}
    position_b = {t: j for j, t in enumerate(terms_b)}
    peer = [[peer_full[position_a[a], position_b[b]] for b in cols] for a in rows]

    walked = file_order_edges()
    last_path = {t: values_last_path(walked, t) for t in set(rows + cols)}
    variants = [
        ("go3 as reimplemented (last path, 2 min) vs go3", last_path, "min"),
        ("  last-path values alone (S_a + S_b) vs go3", last_path, "sum"),
        ("  2 min numerator alone (largest values) vs go3", published, "min"),
    ]
    for label, values, numerator in variants:
        scores = [[1.0 if a == b else similarity(values[a], values[b], numerator) for b in cols]
                  for a in rows]
        describe(label, scores, peer, tolerance=1e-12)


GOSEMSIM_SCRIPT = r'''
suppressMessages(library(GOSemSim))
args <- commandArgs(trailingOnly = TRUE)
semantic <- godata(ont = "BP", computeIC = FALSE)
utils::data(list = "gotbl", package = "GOSemSim")
write.csv(gotbl, args[2], row.names = FALSE)
pairs <- read.csv(args[1], header = FALSE, stringsAsFactors = FALSE)
scores <- mapply(function(a, b) goSim(a, b, semData = semantic, measure = "Wang"),
                 pairs[, 1], pairs[, 2])
write.csv(data.frame(a = pairs[, 1], b = pairs[, 2], s = scores), args[3], row.names = FALSE)
'''
GOTBL_RELATIONS = {"isa": None, "part of": "part_of", "regulates": "regulates",
                   "negatively regulates": "negatively_regulates",
                   "positively regulates": "positively_regulates"}


def gosemsim(terms_a, terms_b, pairs=300):
    """GOSemSim's Wang against ours over GOSemSim's own GO table."""
    import csv
    rng = random.Random(real_data.SEED + 8)
    chosen = [(rng.choice(terms_a), rng.choice(terms_b)) for _ in range(pairs)]
    with tempfile.TemporaryDirectory() as scratch:
        paths = [os.path.join(scratch, name) for name in ("pairs.csv", "gotbl.csv", "scores.csv",
                                                          "go.R", "gotbl.obo")]
        with open(paths[0], "w", encoding="utf-8") as stream:
            stream.writelines(f"{a},{b}\n" for a, b in chosen)
        with open(paths[3], "w", encoding="utf-8") as stream:
            stream.write(GOSEMSIM_SCRIPT)
        subprocess.run(["Rscript", paths[3], *paths[:3]], check=True, capture_output=True)
        stanzas = collections.defaultdict(list)
        with open(paths[1], encoding="utf-8") as stream:
            for row in csv.DictReader(stream):
                if row["Ontology"] != "BP" or row["parent"] == "all":
                    stanzas[row["go_id"]]
                    continue
                relation = GOTBL_RELATIONS[row["relationship"]]
                stanzas[row["parent"]]
                stanzas[row["go_id"]].append(f"is_a: {row['parent']}" if relation is None else
                                             f"relationship: {relation} {row['parent']}")
        with open(paths[4], "w", encoding="utf-8") as stream:
            stream.write("format-version: 1.2\n\n")
            for term, lines in stanzas.items():
                stream.write(f"[Term]\nid: {term}\n" + "".join(f"{x}\n" for x in lines) + "\n")
        relations = tuple(r for r in GOTBL_RELATIONS.values() if r)
        flat = AncestorIndex.from_obo(paths[4], relations,
                                      {"is_a": 0.7, **{r: 0.7 for r in relations}})
        weighted = AncestorIndex.from_obo(paths[4], ("part_of",))
        with open(paths[2], encoding="utf-8") as stream:
            rows = [row for row in csv.DictReader(stream) if row["s"] != "NA"
                    and row["a"] in flat and row["b"] in flat]
    theirs = [float(row["s"]) for row in rows]
    print(f"\nGOSemSim's Wang on its own GO table, {len(rows):,} pairs")
    describe("ours, every relation 0.7, rounded to 3 decimals, vs GOSemSim",
             [round(flat.wang(row["a"], row["b"]), 3) for row in rows], theirs, tolerance=1e-12)
    describe("ours, is_a 0.8 and part_of 0.6, vs GOSemSim",
             [weighted.wang(row["a"], row["b"]) for row in rows], theirs, tolerance=5e-4)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--sample", type=int, default=40)
    parser.add_argument("--skip-peer", action="store_true")
    parser.add_argument("--skip-agreement", action="store_true")
    parser.add_argument("--gosemsim", action="store_true")
    args = parser.parse_args()
    print(f"uptime before: {uptime()}", flush=True)
    obo, _ = go_files.go_files()
    index = AncestorIndex.from_obo(obo, relations=("part_of",), wang_weights=WEIGHTS)
    terms_a, terms_b = go_files.term_pair_workload()
    with tempfile.TemporaryDirectory() as scratch:
        scores_path = None if args.skip_peer else str(Path(scratch) / "go3_wang.json")
        timings(index, terms_a, terms_b, args.rounds, args.repeats, args.skip_peer, scores_path)
        if not args.skip_agreement:
            agreement(index, terms_a, terms_b, args.sample, scores_path)
        if args.gosemsim:
            gosemsim(terms_a, terms_b)
    print(f"\nuptime after: {uptime()}")


if __name__ == "__main__":
    main()
