"""Times phenomizer_score, mrca_and_score and get_intersection against the
pure Python a user would write instead.

Both sides run in one process, interleaved within every repetition, on the
same inputs. Prints the median time per call of each and the ratio
(Python time / vantrel time; above 1 means vantrel is faster).

    PYTHONPATH=build/dev python3 benchmarks/bench_aggregations.py
"""

import argparse
import random
import statistics
import time

import vantrel


def term(prefix, number):
    # A new str object per call, as terms read from separate sources are.
    return f"{prefix}:{number:07d}"


def time_batch(function, args, calls):
    start = time.perf_counter_ns()
    for _ in range(calls):
        function(*args)
    return (time.perf_counter_ns() - start) / calls


def calls_for(function, args, budget_ns=20_000_000):
    """How many calls fill about `budget_ns`, so one batch is long enough to
    time and short enough to interleave."""
    once = time_batch(function, args, 1)
    return max(1, min(100_000, int(budget_ns / max(once, 1.0))))


def compare(label, native, python, args, repetitions):
    """Times both on the same arguments, alternating within each repetition;
    returns their results for a cross-check."""
    results = native(*args), python(*args)
    native_calls = calls_for(native, args)
    python_calls = calls_for(python, args)
    native_times, python_times = [], []
    for _ in range(repetitions):
        native_times.append(time_batch(native, args, native_calls))
        python_times.append(time_batch(python, args, python_calls))
    native_median = statistics.median(native_times)
    python_median = statistics.median(python_times)
    print(f"{label:<52} vantrel {native_median / 1000:10.2f} us   "
          f"python {python_median / 1000:10.2f} us   ratio {python_median / native_median:6.2f}x",
          flush=True)
    return results


# -- phenomizer_score ---------------------------------------------------------

def python_phenomizer(table, entity1, entity2):
    def one_way(from_set, to_set):
        total = 0.0
        for a in from_set:
            row = table[a]
            best = 0.0
            for b in to_set:
                score = row[b]
                if score > best:
                    best = score
            total += best
        return total / len(from_set)

    return (one_way(entity1, entity2) + one_way(entity2, entity1)) * 0.5


def phenomizer_inputs(size, rng):
    entity1 = {term("HP", n) for n in rng.sample(range(10**6), size)}
    entity2 = {term("HP", n) for n in rng.sample(range(10**6, 2 * 10**6), size)}
    table = {}
    for a in entity1:
        table[a] = {b: rng.uniform(0.0, 12.0) for b in entity2}
    for b in entity2:
        table[b] = {a: rng.uniform(0.0, 12.0) for a in entity1}
    return table, entity1, entity2


# -- mrca_and_score -----------------------------------------------------------

def python_mrca(scores):
    return max(scores.items(), key=lambda kv: abs(kv[1]))


def mrca_inputs(size, rng):
    return ({term("GO", n): rng.uniform(0.0, 15.0) for n in rng.sample(range(10**7), size)},)


# -- get_intersection ---------------------------------------------------------

def python_intersection(set1, set2):
    return set1 & set2


def intersection_inputs(size, rng, shared_objects=False):
    # Half of each set is shared. By default the two sets hold separate str
    # objects, as sets built from different sources do.
    numbers = rng.sample(range(10**7), size + size // 2)
    shared, only1, only2 = numbers[: size // 2], numbers[size // 2 : size], numbers[size:]
    common = [term("HP", n) for n in shared]
    set1 = set(common) | {term("HP", n) for n in only1}
    if not shared_objects:
        common = [term("HP", n) for n in shared]
    set2 = set(common) | {term("HP", n) for n in only2}
    return set1, set2


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repetitions", type=int, default=15)
    parser.add_argument("--only", choices=["phenomizer", "mrca", "intersection"])
    options = parser.parse_args()
    rng = random.Random(20240611)

    if options.only in (None, "phenomizer"):
        for size in (10, 100):
            args = phenomizer_inputs(size, rng)
            native, python = compare(f"phenomizer_score, sets of {size}",
                                     vantrel.phenomizer_score, python_phenomizer, args,
                                     options.repetitions)
            assert abs(native - python) <= 1e-9 * abs(python)

    if options.only in (None, "mrca"):
        for size in (10, 10_000):
            args = mrca_inputs(size, rng)
            native, python = compare(f"mrca_and_score, {size} entries",
                                     vantrel.mrca_and_score, python_mrca, args,
                                     options.repetitions)
            assert native == python

    if options.only in (None, "intersection"):
        for size in (1_000, 100_000):
            for shared_objects in (False, True):
                args = intersection_inputs(size, rng, shared_objects)
                label = f"get_intersection, sets of {size}" + (", same str objects" if shared_objects else "")
                native, python = compare(label, vantrel.get_intersection, python_intersection, args,
                                         options.repetitions)
                assert native == python


if __name__ == "__main__":
    main()
