"""AncestorIndex on Gene Ontology biological process (is_a and part_of):
build times, memory, pickle size and load time, and single calls timed
against the Python a user writes with dicts prepared once and against the
module's stateless functions.

Data: the cache folder's go/ (see data_builders/cache.py): bp_closure.csv
(term,ancestor rows, reflexive) and bp_triples_by_relation.tsv (the same
pairs as subject, predicate, object). Figures are wall-clock medians of
interleaved runs; on a shared machine they are noisy.
"""

import gc
import math
import os
import pickle
import random
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from data_builders.cache import data_root  # noqa: E402

sys.path.insert(0, os.path.dirname(__file__))
from harness import compare, format_seconds  # noqa: E402

import vantrel  # noqa: E402
from vantrel_index import AncestorIndex  # noqa: E402

DATA = data_root() / "go"
CLOSURE_FILE = DATA / "bp_closure.csv"
TRIPLES_FILE = DATA / "bp_triples_by_relation.tsv"
ROOT = "owl:Thing"


def median_times(function, repeats=5):
    """Median wall-clock and CPU seconds of a call."""
    wall, cpu = [], []
    for _ in range(repeats):
        start, start_cpu = time.perf_counter(), time.process_time()
        function()
        cpu.append(time.process_time() - start_cpu)
        wall.append(time.perf_counter() - start)
    return statistics.median(wall), statistics.median(cpu)


def median_time(function, repeats=5):
    return median_times(function, repeats)[0]


def print_times(label, function, repeats=5):
    wall, cpu = median_times(function, repeats)
    print(f"{label:<48} {format_seconds(wall):>10} wall {format_seconds(cpu):>10} cpu")


def python_dicts(table):
    """What a user prepares once: each term's ancestors and each term's IC,
    counted as the module counts it (every closure triple is one occurrence
    of its object)."""
    ancestors = {}
    counts = {}
    total = 0
    for subject, relations in table.items():
        expanded = set()
        for objects in relations.values():
            expanded |= objects
            total += len(objects)
            for term in objects:
                counts[term] = counts.get(term, 0) + 1
        ancestors[subject] = frozenset(expanded)
    ic = {term: -math.log2(count / total) for term, count in counts.items()}
    return ancestors, ic


def python_resnik(ancestors, ic, a, b):
    common = ancestors.get(a, frozenset()) & ancestors.get(b, frozenset())
    return max((ic[t] for t in common if t != ROOT), default=0.0) + 0.0


def python_semantic_jaccard(ancestors, a, b):
    first, second = ancestors.get(a, frozenset()), ancestors.get(b, frozenset())
    union = len(first | second)
    return len(first & second) / union if union else math.nan


def python_funsimavg(ancestors, ic, set1, set2):
    scores = [[python_resnik(ancestors, ic, a, b) for b in set2] for a in set1]
    forward = sum(max([0.0] + row) for row in scores) / len(set1)
    backward = sum(max([0.0] + [row[j] for row in scores]) for j in range(len(set2))) / len(set2)
    return (forward + backward) * 0.5


MEMORY_SCRIPT = """
import gc, sys
from vantrel_index import AncestorIndex
def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096
gc.collect()
before = resident()
index = AncestorIndex.from_closure_file(sys.argv[1])
print(resident() - before)
"""


def index_memory():
    """Resident memory an index built from the closure file adds to a fresh
    process (the file is streamed, so this is the index)."""
    output = subprocess.run([sys.executable, "-c", MEMORY_SCRIPT, str(CLOSURE_FILE)],
                            capture_output=True, text=True, check=True, env=os.environ).stdout
    return int(output)


def main():
    if not CLOSURE_FILE.exists():
        sys.exit(f"no benchmark data in {DATA}")
    triples = [tuple(line.rstrip("\n").split("\t")) for line in open(TRIPLES_FILE)]
    table = vantrel.relationships_to_closure_table(triples)
    print(f"GO BP: {len(table)} terms, {len(triples)} closure triples")

    gc.collect()
    print("\n# Building (median of 5)")
    for label, build in [
        ("from_closure_table (dict)", lambda: AncestorIndex.from_closure_table(table)),
        ("from_triples", lambda: AncestorIndex.from_triples(triples)),
        ("from_closure_file", lambda: AncestorIndex.from_closure_file(CLOSURE_FILE)),
    ]:
        print_times(label, build)
    index = AncestorIndex.from_closure_table(table)
    print(f"{'index memory (resident, fresh process)':<48} {index_memory() / 2**20:8.1f} MB")
    data = pickle.dumps(index)
    print(f"{'pickle size':<48} {len(data) / 2**20:8.2f} MB")
    print_times("pickle load", lambda: pickle.loads(data), 9)
    corpus = {term: [term] for term in table}
    print_times("with_annotation_ic (one item per term)", lambda: index.with_annotation_ic(corpus))

    generator = random.Random(20261216)
    terms = sorted(table)
    pairs = [(generator.choice(terms), generator.choice(terms)) for _ in range(1000)]
    ancestors, ic = python_dicts(table)

    print("\n# One call, averaged over 1000 random pairs (vantrel_index vs dicts prepared once)")

    def over_pairs(function):
        return lambda: [function(a, b) for a, b in pairs]

    for label, native, python in [
        ("resnik", index.resnik, lambda a, b: python_resnik(ancestors, ic, a, b)),
        ("semantic_jaccard", index.semantic_jaccard,
         lambda a, b: python_semantic_jaccard(ancestors, a, b)),
        ("lin", index.lin, lambda a, b: 2 * python_resnik(ancestors, ic, a, b)
         / (ic.get(a, math.nan) + ic.get(b, math.nan))),
    ]:
        compare(f"{label} x1000 pairs", over_pairs(native), over_pairs(python), repeats=9)

    print("\n# One call against the module's stateless functions (median of 5 calls)")
    a, b = pairs[0]
    for label, module_call, index_call in [
        ("semantic_jaccard_similarity", lambda: vantrel.semantic_jaccard_similarity(table, a, b),
         lambda: index.semantic_jaccard(a, b)),
        ("max_information_content", lambda: vantrel.max_information_content(table, a, b),
         lambda: index.resnik(a, b)),
    ]:
        module_time = median_time(module_call)
        index_time = median_time(lambda: [index_call() for _ in range(10000)]) / 10000
        print(f"{label:<48} vantrel_index {format_seconds(index_time):>10}   "
              f"module {format_seconds(module_time):>10}   x{module_time / index_time:9.0f}")

    print("\n# set_similarity of two 10-term sets, 200 random set pairs")
    set_pairs = [(generator.sample(terms, 10), generator.sample(terms, 10)) for _ in range(200)]
    compare("resnik funsimavg x200 (vs dicts)",
            lambda: [index.set_similarity(s, t) for s, t in set_pairs],
            lambda: [python_funsimavg(ancestors, ic, s, t) for s, t in set_pairs], repeats=9)
    for measure, method in [("resnik", "funsimavg"), ("lin", "bma"), ("semantic_jaccard", "max"),
                            ("jaccard", "funsimavg"), ("simgic", "funsimavg")]:
        wall, cpu = median_times(lambda: [index.set_similarity(s, t, measure, method)
                                          for s, t in set_pairs], 9)
        print(f"{measure + ' ' + method + ', per call':<48} "
              f"{format_seconds(wall / len(set_pairs)):>10} wall "
              f"{format_seconds(cpu / len(set_pairs)):>10} cpu")


if __name__ == "__main__":
    main()
