"""run(input_file, closure_file): the batch comparison against "set1"."""

import csv
import os
import random
import subprocess
import sys

import pytest

import vantrel
from batch_helpers import records_by_id, run_files, write
from helpers import PanicException

CLOSURE = "A,A\nA,R\nB,B\nB,R\n"


def test_compares_set1_with_every_set_including_itself(tmp_path):
    records = run_files(tmp_path, "set1,A\nset2,B\n", CLOSURE)
    assert sorted(records) == ["set1", "set2"]
    assert records["set1"].get_object_termset() == {"A", "R"}
    assert records["set1"].get_best_score() == 1.0
    assert records["set2"].get_object_termset() == {"B", "R"}
    assert records["set2"].get_best_score() == 1 / 3
    for record in records.values():
        assert record.get_subject_termset() == {"A", "R"}
        assert record.get_average_score() == 0.0
        assert record.get_metric() == "SWO:0000243"
        assert record.get_subject_best_matches() == [] == record.get_object_best_matches()


@pytest.mark.parametrize("associations, closure, scores", [
    # Without reflexive records the terms themselves appear nowhere.
    ("set1,A\nset2,B\n", "A,R\nB,R\n", {"set1": 1.0, "set2": 1.0}),
    ("set1,A\nset1,B\n", CLOSURE, {"set1": 1.0}),
    ("set1,A\nset2,B\n", "A,A\nB,B\n", {"set1": 1.0, "set2": 0.0}),
    # Different terms, identical expansions.
    ("set1,A\nset2,B\nset2,C\n", "A,R\nA,S\nB,R\nC,S\n", {"set1": 1.0, "set2": 1.0}),
    ("set1,A\nset2,B\nset3,A\nset3,B\n", CLOSURE, {"set1": 1.0, "set2": 1 / 3, "set3": 2 / 3}),
])
def test_scores(tmp_path, associations, closure, scores):
    records = run_files(tmp_path, associations, closure)
    assert {set_id: r.get_best_score() for set_id, r in records.items()} == scores


def test_subject_is_the_expansion_of_set1_in_every_record(tmp_path):
    records = run_files(tmp_path, "s,B\nset1,A\nset1,B\nt,A\n", "A,P\nA,Q\nB,Q\nB,S\n")
    assert {frozenset(r.get_subject_termset()) for r in records.values()} == \
        {frozenset({"P", "Q", "S"})}
    assert records["t"].get_object_termset() == {"P", "Q"}


def panic_message(call):
    with pytest.raises(PanicException) as raised:
        call()
    return str(raised.value)


def test_failures_in_their_order(tmp_path):
    no_a, no_c = str(tmp_path / "no-a.csv"), str(tmp_path / "no-c.csv")
    good_a = write(tmp_path, "a.csv", "set1,A\nset2,B\n")
    no_set1 = write(tmp_path, "no-set1.csv", "set2,A\nset3,B\n")
    good_c = write(tmp_path, "c.csv", CLOSURE)
    not_found = " No such file or directory"
    # The association file is opened and read first.
    assert panic_message(lambda: vantrel.run(no_a, no_c)) == \
        f"Failed to open file: {no_a}{not_found}"
    # "set1" is looked for only once both files are read.
    assert panic_message(lambda: vantrel.run(no_set1, no_c)) == \
        f"Failed to open file: {no_c}{not_found}"
    for associations in (no_set1, write(tmp_path, "empty.csv", ""),
                         write(tmp_path, "near.csv", "Set1,A\nset1 ,A\n")):
        assert panic_message(lambda: vantrel.run(associations, good_c)) == \
            "a required value was absent"
    # A term without ancestors fails the whole call, in set1 or elsewhere.
    for closure in ("A,A\n", "B,B\n"):
        c = write(tmp_path, "partial.csv", closure)
        assert panic_message(lambda: vantrel.run(good_a, c)) == "a required value was absent"
    # The module stays usable.
    assert len(vantrel.run(good_a, good_c)) == 2


def test_keywords_and_str_subclasses(tmp_path):
    class Path(str):
        pass

    a = write(tmp_path, "a.csv", "set1,A\n")
    c = write(tmp_path, "c.csv", "A,A\n")
    for records in (vantrel.run(closure_file=c, input_file=a), vantrel.run(Path(a), Path(c))):
        assert [r.get_set_id() for r in records] == ["set1"]


def reference_run(associations_path, closure_path):
    """What a Python user would write: set id -> (object set, score)."""
    def read(path):
        groups = {}
        with open(path, newline="", encoding="utf-8") as stream:
            for row in csv.reader(stream):
                groups.setdefault(row[0], set()).add(row[1])
        return groups

    sets, ancestors = read(associations_path), read(closure_path)

    def expand(terms):
        return set().union(*(ancestors[term] for term in terms))

    subject = expand(sets["set1"])
    return {set_id: (expand(terms), len(subject & expand(terms)) / len(subject | expand(terms)))
            for set_id, terms in sets.items()}


def test_agrees_with_plain_python_on_random_files(tmp_path):
    rng = random.Random(3)
    terms = [f"HP:{n:07d}" for n in range(400)]
    closure = "".join(f"{t},{a}\n" for t in terms
                      for a in {t, *rng.sample(terms, rng.randrange(0, 12))})
    associations = "".join(f"set{s},{t}\n" for s in range(1, 300)
                           for t in rng.sample(terms, rng.randrange(1, 15)))
    a, c = write(tmp_path, "a.csv", associations), write(tmp_path, "c.csv", closure)
    expected = reference_run(a, c)
    records = records_by_id(vantrel.run(a, c))
    assert {k: (r.get_object_termset(), r.get_best_score()) for k, r in records.items()} == expected
    # A second run gives the same contents (its order may differ).
    again = records_by_id(vantrel.run(a, c))
    assert {k: r.get_best_score() for k, r in again.items()} == \
        {k: r.get_best_score() for k, r in records.items()}


PIPE_READER = """
import sys, threading, vantrel
records = []
reader = threading.Thread(target=lambda: records.extend(vantrel.run(sys.argv[1], sys.argv[2])))
reader.start()
with open(sys.argv[1], "w") as stream:  # needs the interpreter lock
    stream.write("set1,A\\nset2,B\\n")
reader.join()
print(len(records))
"""


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="needs named pipes")
def test_other_threads_run_while_it_works(tmp_path):
    # The association file is a pipe that another thread fills while run()
    # waits on it: were the interpreter lock held, neither could go on.
    closure = write(tmp_path, "closure.csv", "A,A\nB,B\n")
    pipe = tmp_path / "associations.csv"
    os.mkfifo(pipe)
    done = subprocess.run([sys.executable, "-c", PIPE_READER, str(pipe), str(closure)],
                          capture_output=True, text=True, timeout=120, check=False)
    assert (done.returncode, done.stdout) == (0, "2\n"), done.stderr
