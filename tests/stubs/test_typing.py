"""The type information shipped in vantrel-stubs: mypy accepts correct calls
of every function and reports wrong argument types, and the stub matches the
module's own signatures."""

import ast
import inspect
import os
import subprocess
import sys
from pathlib import Path

import pytest

import vantrel

pytest.importorskip("mypy")

STUB_PACKAGE = Path(__file__).resolve().parents[2] / "stubs" / "vantrel-stubs"

GOOD = '''
from typing import TYPE_CHECKING

import vantrel

if TYPE_CHECKING:
    from vantrel import TermSetPairwiseSimilarity

closure: dict[str, dict[str, set[str]]] = vantrel.relationships_to_closure_table(
    [("a", "is_a", "b"), ("b", "is_a", "c")]
)
triples: tuple[tuple[str, str, str], ...] = (("a", "is_a", "b"),)
closure = vantrel.relationships_to_closure_table(triples)
similarity: float = vantrel.jaccard_similarity({"a"}, {"b"})
similarity = vantrel.semantic_jaccard_similarity(closure, "a", "b")
similarity = vantrel.semantic_jaccard_similarity(closure, "a", "b", predicates={"is_a"})
similarity = vantrel.max_information_content(closure, "a", "b", None)
common: set[str] = vantrel.get_intersection({"a"}, set2={"a", "b"})
best: tuple[str, float] = vantrel.mrca_and_score({"a": 1.5, "b": 2})
counts: dict[str, int] = {"a": 1}
best = vantrel.mrca_and_score(counts)
table: dict[str, dict[str, float]] = {"a": {"b": 1.0}, "b": {"a": 2.0}}
similarity = vantrel.phenomizer_score(table, {"a"}, {"b"})
similarity = vantrel.phenomizer_score({"a": {"b": 1, "c": 0.5}}, entity1={"a"}, entity2={"b"})

records: list[TermSetPairwiseSimilarity] = vantrel.run("associations.csv", "closure.csv")
for record in records:
    name: str = record.get_set_id() + record.get_metric()
    terms: set[str] = record.get_subject_termset() | record.get_object_termset()
    matches: list[str] = record.get_subject_best_matches() + record.get_object_best_matches()
    score: float = record.get_average_score() + record.get_best_score()
    fresh: TermSetPairwiseSimilarity = type(record).new()
'''

BAD = '''
import vantrel

vantrel.jaccard_similarity(["a"], {"b"})
'''


def test_mypy_accepts_correct_calls_and_reports_a_list_for_a_set(tmp_path):
    # mypy finds a stub-only package (vantrel-stubs) in site-packages; from
    # the source tree it is given the same stub as package "vantrel".
    search_path = tmp_path / "stubs"
    search_path.mkdir()
    (search_path / "vantrel").symlink_to(STUB_PACKAGE, target_is_directory=True)
    (tmp_path / "good.py").write_text(GOOD)
    (tmp_path / "bad.py").write_text(BAD)

    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-site-packages",
         "--cache-dir", str(tmp_path / "cache"), "good.py", "bad.py"],
        cwd=tmp_path,
        env={**os.environ, "MYPYPATH": str(search_path)},
        capture_output=True,
        text=True,
        check=False,
    )
    errors = [line for line in result.stdout.splitlines() if ": error:" in line]
    assert not [line for line in errors if line.startswith("good.py")], result.stdout
    assert [line for line in errors if line.startswith("bad.py")] == [
        'bad.py:4: error: Argument 1 to "jaccard_similarity" has incompatible type '
        '"list[str]"; expected "set[str]"  [arg-type]'
    ], result.stdout


def stub_functions():
    """name -> list of (parameter name, has default) from the stub; overloads
    must agree with each other."""
    tree = ast.parse((STUB_PACKAGE / "__init__.pyi").read_text())
    functions = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            arguments = node.args
            defaults = [False] * (len(arguments.args) - len(arguments.defaults)) + [True] * len(arguments.defaults)
            params = [(arg.arg, default) for arg, default in zip(arguments.args, defaults)]
            assert functions.setdefault(node.name, params) == params, node.name
    return functions


def test_stub_matches_the_module():
    functions = stub_functions()
    assert list(functions) == vantrel.__all__
    for name, params in functions.items():
        signature = inspect.signature(getattr(vantrel, name))
        assert params == [
            (p.name, p.default is not inspect.Parameter.empty) for p in signature.parameters.values()
        ], name
        assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in signature.parameters.values())
