"""Closure tables: vantrel against the Python a user would write instead.

- relationships_to_closure_table vs a setdefault grouping loop;
- max_information_content vs a per-call Counter over the table + math.log2;
- semantic_jaccard_similarity vs expanding both terms and
  len(a & b) / len(a | b), with its cost per member of the table, since
  every call checks the whole table.

Run from the worktree root: PYTHONPATH=build/dev python3 benchmarks/bench_closures.py
"""

import gc
import itertools
import math
import random
import statistics
import time
from collections import Counter

import vantrel
from harness import compare, format_seconds
from data_builders.ontology import IS_A, ROOT, closure_table, closure_triples


def py_expand(table, term, predicates):
    expansion = set()
    for predicate, objects in table.get(term, {}).items():
        if predicates is None or predicate in predicates:
            expansion |= objects
    return expansion


def py_max_information_content(table, entity1, entity2, predicates=None):
    counts = Counter()
    total = 0
    for entry in table.values():
        for predicate, objects in entry.items():
            if predicates is None or predicate in predicates:
                counts.update(objects)
                total += len(objects)
    common = py_expand(table, entity1, predicates) & py_expand(table, entity2, predicates)
    common.discard(ROOT)
    return max((-math.log2(counts[term] / total) for term in common), default=0.0)


def py_semantic_jaccard(table, entity1, entity2, predicates=None):
    a = py_expand(table, entity1, predicates)
    b = py_expand(table, entity2, predicates)
    return len(a & b) / len(a | b)


def rotating(function, table, pairs, predicates):
    cycle = itertools.cycle(pairs)

    def call():
        entity1, entity2 = next(cycle)
        return function(table, entity1, entity2, predicates)

    return call


def per_member(seconds, members):
    return f"{seconds / members * 1e9:.2f} ns/member"


def median_time(function, repeats=15, inner=20):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        for _ in range(inner):
            function()
        times.append((time.perf_counter() - start) / inner)
    return sorted(times)[len(times) // 2]


def compare_builds(label, native, python, repeats=9):
    """Like harness.compare, for calls that build a large result: each call
    is timed alone and its result released after the clock stops, since
    releasing it costs the same whoever built it."""
    native_times, python_times = [], []
    for _ in range(repeats):
        for function, times in ((native, native_times), (python, python_times)):
            start = time.perf_counter()
            result = function()
            times.append(time.perf_counter() - start)
            del result
    native_median = statistics.median(native_times)
    python_median = statistics.median(python_times)
    print(f"{label:<48} vantrel {format_seconds(native_median):>10}   "
          f"python {format_seconds(python_median):>10}   x{python_median / native_median:6.2f}")


def main():
    triples = closure_triples()
    subjects = sorted({s for s, _, _ in triples})
    # The same triples with one str object per occurrence, as when parsed
    # from a file.
    fresh = [(s.encode().decode(), p.encode().decode(), o.encode().decode())
             for s, p, o in triples]
    print(f"closure: {len(subjects)} subjects, {len(triples)} triples")

    print("\nrelationships_to_closure_table vs setdefault grouping loop")
    assert vantrel.relationships_to_closure_table(triples) == closure_table(triples)
    for label, data in (("shared str objects", triples), ("one str object per occurrence", fresh)):
        compare_builds(label, lambda: vantrel.relationships_to_closure_table(data),
                       lambda: closure_table(data))
    # Both sides build the same 66,000 dicts and sets, and the cyclic garbage
    # collector traverses them as they are made; without it, what remains is
    # the building itself.
    gc.collect()
    gc.disable()
    try:
        for label, data in (("shared str objects", triples), ("one str object per occurrence", fresh)):
            compare_builds(label + ", collector off",
                           lambda: vantrel.relationships_to_closure_table(data),
                           lambda: closure_table(data))
    finally:
        gc.enable()

    table = vantrel.relationships_to_closure_table(triples)
    members = sum(len(objects) for entry in table.values() for objects in entry.values())
    rng = random.Random(3)
    pairs = [tuple(rng.sample(subjects, 2)) for _ in range(50)]
    for predicates in (None, {IS_A}):
        for entity1, entity2 in pairs:
            assert vantrel.max_information_content(table, entity1, entity2, predicates) == \
                py_max_information_content(table, entity1, entity2, predicates)
            expected = py_semantic_jaccard(table, entity1, entity2, predicates)
            assert vantrel.semantic_jaccard_similarity(table, entity1, entity2, predicates) == expected

    print("\nmax_information_content vs per-call Counter + math.log2")
    for label, predicates in (("all predicates", None), ("predicates={is-a}", {IS_A})):
        compare(label, rotating(vantrel.max_information_content, table, pairs, predicates),
                rotating(py_max_information_content, table, pairs, predicates), repeats=7)

    # Python pays two look-ups here where vantrel checks the whole table, so
    # the figure that matters is vantrel's cost per member of the table.
    print(f"\nsemantic_jaccard_similarity ({members} members in the table)")
    for label, predicates in (("all predicates", None), ("predicates={is-a}", {IS_A})):
        native = median_time(rotating(vantrel.semantic_jaccard_similarity, table, pairs, predicates))
        python = median_time(rotating(py_semantic_jaccard, table, pairs, predicates), inner=2000)
        print(f"{label:<48} vantrel {format_seconds(native):>10}   python {format_seconds(python):>10}"
              f"   vantrel {per_member(native, members)}")

    # What merely visiting the table costs: the same call for two terms that
    # have no entry (the whole table is still checked), and a Python loop
    # that touches every member.
    check_only = median_time(lambda: vantrel.semantic_jaccard_similarity(table, "x", "y"))
    print(f"{'check only (two absent terms)':<48} vantrel {format_seconds(check_only):>10}"
          f"   {per_member(check_only, members)}")

    def python_visit():
        for entry in table.values():
            for objects in entry.values():
                for _ in objects:
                    pass

    visit = median_time(python_visit, repeats=5, inner=2)
    print(f"{'Python loop over every member':<48} python  {format_seconds(visit):>10}"
          f"   {per_member(visit, members)}")


if __name__ == "__main__":
    main()
