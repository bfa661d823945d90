"""Leaks, reference counts and threads: every function, valid and failing."""

import gc
import math
import os
import subprocess
import sys
import threading
import tracemalloc

import pytest

import vantrel
from helpers import Text


def swallow(call):
    """Runs a call that is expected to fail, whatever it raises."""
    def run():
        try:
            call()
        except BaseException:  # PanicException derives from BaseException
            pass
    return run


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("files")
    associations = folder / "associations.csv"
    associations.write_text("set1,A\nset1,B\nset2,B\nset3,C\n")
    closure = folder / "closure.csv"
    closure.write_text("A,A\nA,R\nB,B\nB,R\nC,C\nC,R\n")
    no_set1 = folder / "no_set1.csv"
    no_set1.write_text("set2,B\n")
    ragged = folder / "ragged.csv"
    ragged.write_text("a,b\nc,d,e\n")
    return {"associations": str(associations), "closure": str(closure),
            "no_set1": str(no_set1), "ragged": str(ragged),
            "missing": str(folder / "missing.csv"), "directory": str(folder)}


SET_A = {f"HP:{n:07d}" for n in range(40)}
SET_B = {f"HP:{n:07d}" for n in range(20, 70)}
SUBCLASS_SET = {Text(term) for term in SET_B}
TRIPLES = [(f"T{n}", "is_a" if n % 3 else "part_of", f"T{n // 2}") for n in range(1, 60)]
TABLE = vantrel.relationships_to_closure_table(TRIPLES)
SCORES = {f"T{n}": n / 7 for n in range(50)}
PAIR_FROM = {f"MP:{n:07d}" for n in range(30)}
PAIRS = {a: {b: float(len(a) + len(b)) for b in SET_B} for a in PAIR_FROM}
PAIRS.update({b: {a: 1.5 for a in PAIR_FROM} for b in SET_B})


class Grows:
    """Adds an entry to the dict it sits in when converted to float."""

    def __init__(self, table):
        self.table = table

    def __float__(self):
        self.table[str(len(self.table))] = 1.0
        return 1.0


def mutating_value():
    table = {}
    table["a"] = Grows(table)
    return table


def call_cases(files):
    return {
        "jaccard": lambda: vantrel.jaccard_similarity(SET_A, SET_B),
        "jaccard subclass": lambda: vantrel.jaccard_similarity(SET_A, SUBCLASS_SET),
        "jaccard type error": swallow(lambda: vantrel.jaccard_similarity(SET_A, {1})),
        "jaccard binding error": swallow(lambda: vantrel.jaccard_similarity(SET_A)),
        "jaccard surrogate": swallow(lambda: vantrel.jaccard_similarity(SET_A, {"\udc00"})),
        "intersection": lambda: vantrel.get_intersection(SET_A, SET_B),
        "intersection subclass": lambda: vantrel.get_intersection(SUBCLASS_SET, SET_A),
        "intersection error": swallow(lambda: vantrel.get_intersection([1], SET_B)),
        "closure table": lambda: vantrel.relationships_to_closure_table(TRIPLES),
        "closure table value error": swallow(
            lambda: vantrel.relationships_to_closure_table(TRIPLES + [("a", "b")])),
        "closure table type error": swallow(
            lambda: vantrel.relationships_to_closure_table(TRIPLES + [("a", "b", 1)])),
        "semantic jaccard": lambda: vantrel.semantic_jaccard_similarity(TABLE, "T40", "T41"),
        "semantic jaccard predicates": lambda: vantrel.semantic_jaccard_similarity(
            TABLE, "T40", "T41", {"is_a"}),
        "semantic jaccard error": swallow(
            lambda: vantrel.semantic_jaccard_similarity(TABLE, "T40", 41)),
        "max ic": lambda: vantrel.max_information_content(TABLE, "T40", "T41"),
        "max ic predicates": lambda: vantrel.max_information_content(
            TABLE, "T40", "T41", predicates={"part_of"}),
        "max ic error": swallow(
            lambda: vantrel.max_information_content({"a": {"p": ["b"]}}, "a", "b")),
        "phenomizer": lambda: vantrel.phenomizer_score(PAIRS, PAIR_FROM, SET_B),
        "phenomizer missing pair": swallow(
            lambda: vantrel.phenomizer_score(PAIRS, PAIR_FROM, SET_B | {"extra"})),
        "phenomizer type error": swallow(
            lambda: vantrel.phenomizer_score({"a": {"b": "x"}}, {"a"}, {"b"})),
        "mrca": lambda: vantrel.mrca_and_score(SCORES),
        "mrca empty": swallow(lambda: vantrel.mrca_and_score({})),
        "mrca overflow": swallow(lambda: vantrel.mrca_and_score({"a": 10**400})),
        "mrca mutated": swallow(lambda: vantrel.mrca_and_score(mutating_value())),
        "run": lambda: [record.get_object_termset()
                        for record in vantrel.run(files["associations"], files["closure"])],
        "run missing file": swallow(lambda: vantrel.run(files["missing"], files["closure"])),
        "run directory": swallow(lambda: vantrel.run(files["directory"], files["closure"])),
        "run ragged": swallow(lambda: vantrel.run(files["associations"], files["ragged"])),
        "run no set1": swallow(lambda: vantrel.run(files["no_set1"], files["closure"])),
    }


CASE_NAMES = list(call_cases({k: "" for k in ("associations", "closure", "no_set1", "ragged",
                                               "missing", "directory")}))


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096


@pytest.mark.parametrize("name", CASE_NAMES)
def test_repeated_calls_leave_memory_flat(name, files, capfd):
    call = call_cases(files)[name]
    for _ in range(300):
        call()
    gc.collect()
    tracemalloc.start()
    try:
        before_traced = tracemalloc.get_traced_memory()[0]
        before_rss = resident_bytes()
        for _ in range(3000):
            call()
        gc.collect()
        traced_growth = tracemalloc.get_traced_memory()[0] - before_traced
    finally:
        tracemalloc.stop()
    for _ in range(12000):
        call()
    rss_growth = resident_bytes() - before_rss
    capfd.readouterr()  # drop the panic reports
    assert traced_growth < 64 * 1024, traced_growth
    # AddressSanitizer holds freed memory in quarantine, so resident size
    # grows there whatever the module does.
    if not os.environ.get("VANTREL_SANITIZED"):
        assert rss_growth < 4 * 1024 * 1024, rss_growth


def test_caller_objects_keep_their_reference_counts(files, capfd):
    watched = [SET_A, SET_B, SUBCLASS_SET, TRIPLES, TABLE, SCORES, PAIRS,
               *SET_A, *PAIR_FROM, *SUBCLASS_SET, *TRIPLES, *TABLE, *TABLE.values(), *SCORES,
               *PAIRS.values(), files["associations"], files["closure"]]
    for name, call in call_cases(files).items():
        gc.collect()
        before = [sys.getrefcount(item) for item in watched]
        call()
        gc.collect()
        after = [sys.getrefcount(item) for item in watched]
        assert before == after, name
    capfd.readouterr()


def test_threads_calling_every_function_get_correct_results(files, capfd):
    cases = call_cases(files)
    checks = {
        "jaccard": (lambda: vantrel.jaccard_similarity(SET_A, SET_B)),
        "intersection": (lambda: vantrel.get_intersection(SET_A, SET_B)),
        "closure table": (lambda: vantrel.relationships_to_closure_table(TRIPLES)),
        "semantic jaccard": (lambda: vantrel.semantic_jaccard_similarity(TABLE, "T40", "T41")),
        "max ic": (lambda: vantrel.max_information_content(TABLE, "T40", "T41")),
        "phenomizer": (lambda: vantrel.phenomizer_score(PAIRS, PAIR_FROM, SET_B)),
        "mrca": (lambda: vantrel.mrca_and_score(SCORES)),
        "run": (lambda: sorted((r.get_set_id(), r.get_best_score())
                               for r in vantrel.run(files["associations"], files["closure"]))),
    }
    expected = {name: check() for name, check in checks.items()}
    failures = []

    def worker(seed):
        names = list(checks)
        for round_ in range(150):
            name = names[(seed + round_) % len(names)]
            result = checks[name]()
            if result != expected[name] and not (
                    isinstance(result, float) and math.isnan(result)):
                failures.append((name, result))
            cases["mrca empty"]()  # a failing call in between

    threads = [threading.Thread(target=worker, args=(seed,)) for seed in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    capfd.readouterr()
    assert failures == []


def test_run_order_differs_between_processes(tmp_path):
    # Hashing is seeded per process, so the order of the records changes.
    associations = tmp_path / "associations.csv"
    associations.write_text("".join(f"set{n},T{n % 5}\n" for n in range(1, 41)))
    closure = tmp_path / "closure.csv"
    closure.write_text("".join(f"T{n},T{n}\n" for n in range(5)))
    script = ("import sys, vantrel; "
              "print(','.join(r.get_set_id() for r in vantrel.run(sys.argv[1], sys.argv[2])))")
    orders = {subprocess.run([sys.executable, "-c", script, str(associations), str(closure)],
                             capture_output=True, text=True, check=True).stdout
               for _ in range(5)}
    assert len(orders) > 1


@pytest.mark.parametrize("prefix", ["", "http://purl.obolibrary.org/obo/" + "X" * 300 + "_"])
def test_long_shared_prefixes_and_one_length(prefix, tmp_path):
    terms = [f"{prefix}{n:012d}" for n in range(3000)]
    triples = [(term, "is_a", terms[n // 2]) for n, term in enumerate(terms)]
    table = vantrel.relationships_to_closure_table(triples)
    assert len(table) == len(terms)
    assert table[terms[7]] == {"is_a": {terms[3]}}
    associations = tmp_path / "associations.csv"
    associations.write_text("".join(f"set{n % 10 + 1},{term}\n" for n, term in enumerate(terms)))
    closure = tmp_path / "closure.csv"
    closure.write_text("".join(f"{term},{term}\n{term},{terms[0]}\n" for term in terms))
    records = {r.get_set_id(): r for r in vantrel.run(str(associations), str(closure))}
    assert len(records) == 10
    assert records["set1"].get_best_score() == 1.0
    assert records["set2"].get_best_score() == pytest.approx(1 / 600)
