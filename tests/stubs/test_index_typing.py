"""The type information shipped with vantrel_index: mypy accepts correct use
of AncestorIndex and reports wrong argument types."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

pytest.importorskip("mypy")

PACKAGE_ROOT = Path(__file__).resolve().parents[2] / "python"

GOOD = '''
import math
import pathlib
from typing import FrozenSet, Optional, Tuple

from vantrel_index import AncestorIndex

index = AncestorIndex.from_closure_table({"a": {"is_a": {"b"}}}, predicates={"is_a"})
index = AncestorIndex.from_triples([("a", "is_a", "b")])
index = AncestorIndex.from_closure_file(pathlib.Path("closure.csv"))
index = AncestorIndex.from_closure_file("closure.csv").with_annotation_ic(
    {"gene": {"a"}}, unknown="skip")
count: int = len(index)
known: bool = "a" in index
ancestors: FrozenSet[str] = index.ancestors("a")
score: float = index.resnik("a", "b") + index.lin("a", "b") + index.semantic_jaccard("a", "b")
score = index.information_content("a") + index.set_similarity(["a"], ("b",), "lin", "bma")
best: Tuple[Optional[str], float] = index.mica("a", "b")
predicates: Optional[FrozenSet[str]] = index.predicates

import vantrel_index
from typing import Dict, Set

index = AncestorIndex.from_obo("hp.obo.gz", relations=["part_of"])
index = AncestorIndex.from_obographs_json(pathlib.Path("hp.json"))
genes: Dict[str, Set[str]] = vantrel_index.read_gaf("goa.gaf", aspect="P", exclude_evidence={"IEA"})
genes = vantrel_index.read_hpoa("phenotype.hpoa", sources=("OMIM",))
genes = vantrel_index.read_associations(pathlib.Path("sets.csv"))
index = index.with_annotation_ic(genes)
index = vantrel_index.load("hp.obo", "phenotype.hpoa", sources={"OMIM"}, unknown="skip")
index = index.with_annotation_ic(genes, per_namespace=True).with_intrinsic_ic("seco")
source: Dict[str, object] = index.ic_source

from typing import List
import numpy
import numpy.typing
from vantrel_index.explanation import Explanation, TermMatch

explained: Explanation = index.explain(["a"], {"b"}, measure="lin", method="bma")
score = explained.score
first: TermMatch = explained.forward[0]
match: Optional[str] = first.match
label: Optional[str] = first.mica_label
micas: List[str]
positions: numpy.typing.NDArray[numpy.int32]
micas, positions = index.mica_matrix(["a", "b"], None, threads=1)
named: Dict[str, Optional[str]]
genes, named = vantrel_index.read_hpoa("phenotype.hpoa", names=True)
genes, named = vantrel_index.read_gaf("goa.gaf", names=True)
genes = vantrel_index.read_genes_to_phenotype("genes_to_phenotype.txt", key="symbol")
genes, named = vantrel_index.read_genes_to_phenotype(pathlib.Path("g.txt"), names=True)
packets: List[vantrel_index.Phenopacket] = vantrel_index.read_phenopacket(["a.json", "b.json"])
patient = packets[0]
observed: Tuple[str, ...] = patient.terms + patient.excluded + patient.other_terms
subject: Optional[str] = patient.subject_id

# rank's rows: (name, score), and with a null distribution the p- and
# q-values after the score.
diseases: Dict[str, Set[str]] = {"d1": {"a"}, "d2": {"b"}}
plain: List[Tuple[str, float]] = index.rank(["a"], diseases, top=1)
null = index.null_distribution(diseases, 1, samples=10)
judged: List[Tuple[str, float, float, float]] = index.rank(["a"], diseases, null=null)
name, score, p_value, q_value = judged[0]
matches = index.top_matches(diseases, top=2, exclude_self=True, threads=1)
matches_judged = index.top_matches(diseases, top=2, null=null)
query_id, target_id, score, p_value, q_value = matches_judged[0]

# Clusters of a square similarity matrix, and the plots' keywords.
from vantrel_index import cluster
from vantrel_index import plot
clusters = cluster(index.set_similarity_matrix(diseases), n_clusters=2, linkage="complete")
figure = plot.ranking(judged, top=10, query=["a"], measure="resnik", method="bma", unit="bits")
'''

BAD = '''
from vantrel_index import AncestorIndex

AncestorIndex.from_triples([("a", "is_a", "b")]).resnik("a", 1)
index = AncestorIndex.from_triples([("a", "is_a", "b")])
null = index.null_distribution({"d": ["a"]}, 1)
pair: tuple[str, float] = index.rank(["a"], {"d": ["a"]}, null=null)[0]
'''


def test_mypy_accepts_correct_use_and_reports_a_wrong_type(tmp_path):
    (tmp_path / "good.py").write_text(GOOD)
    (tmp_path / "bad.py").write_text(BAD)
    result = subprocess.run(
        # Only the user's files are judged: the package's own modules are
        # read for their types, not re-checked against whichever numpy
        # version's stubs the environment has.
        [sys.executable, "-m", "mypy", "--strict", "--follow-imports=silent",
         "--cache-dir", str(tmp_path / "cache"), "good.py", "bad.py"],
        cwd=tmp_path, env={**os.environ, "MYPYPATH": str(PACKAGE_ROOT)},
        capture_output=True, text=True, check=False,
    )
    errors = [line for line in result.stdout.splitlines() if ": error:" in line]
    assert not [line for line in errors if not line.startswith("bad.py")], result.stdout
    # A wrong argument type, and rank's rows with p-values taken for pairs.
    assert [line.split(": error: ")[0] for line in errors] == ["bad.py:4", "bad.py:7"], \
        result.stdout
    assert '"resnik" of "AncestorIndexBase" has incompatible type "int"' in result.stdout
