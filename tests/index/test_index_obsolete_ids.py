"""Obsolete ids: their own records, the refusal every call taking terms
gives them, and obsolete="replace"."""
import importlib.util
import json
import pickle
import warnings

import pytest

from helpers import real_data_root
from vantrel_index import AncestorIndex, frames

# The frames' checks run where pandas is installed (the frames extra).
HAVE_PANDAS = importlib.util.find_spec("pandas") is not None

HPO = real_data_root() / "hpo"
OBO = "http://purl.obolibrary.org/obo/"
IN_OWL = "http://www.geneontology.org/formats/oboInOwl#"

# B:7 is both an obsolete frame and an alt_id of B:2 (as HPO lists some
# ids); B:8 too, without replaced_by; B:9 has only consider; B:10 two
# successors.
TERMS = [
    {"id": "B:1", "name": "root"},
    {"id": "B:2", "name": "Clitoral hypertrophy", "is_a": "B:1", "alt_ids": ["B:7", "B:8"]},
    {"id": "B:3", "name": "Small", "is_a": "B:1"},
    {"id": "B:7", "name": "obsolete Clitoromegaly", "obsolete": True, "replaced_by": ["B:2"]},
    {"id": "B:8", "name": "obsolete merged", "obsolete": True},
    {"id": "B:9", "name": "obsolete growth", "obsolete": True, "consider": ["B:3", "B:2"]},
    {"id": "B:10", "name": "obsolete split", "obsolete": True, "replaced_by": ["B:2", "B:3"]},
]


def obo_text():
    frames_ = ["format-version: 1.4\n"]
    for term in TERMS:
        lines = [f"[Term]", f"id: {term['id']}", f"name: {term['name']}"]
        lines += [f"alt_id: {alt}" for alt in term.get("alt_ids", ())]
        if "is_a" in term:
            lines.append(f"is_a: {term['is_a']}")
        if term.get("obsolete"):
            lines.append("is_obsolete: true")
        lines += [f"replaced_by: {r}" for r in term.get("replaced_by", ())]
        lines += [f"consider: {c}" for c in term.get("consider", ())]
        frames_.append("\n".join(lines) + "\n")
    return "\n".join(frames_)


def json_text():
    def iri(term):
        return OBO + term.replace(":", "_")

    nodes, edges = [], []
    for term in TERMS:
        values = [{"pred": IN_OWL + "hasAlternativeId", "val": alt}
                  for alt in term.get("alt_ids", ())]
        values += [{"pred": OBO + "IAO_0100001", "val": iri(r)}
                   for r in term.get("replaced_by", ())]
        values += [{"pred": IN_OWL + "consider", "val": c} for c in term.get("consider", ())]
        meta = {"basicPropertyValues": values}
        if term.get("obsolete"):
            meta["deprecated"] = True
        nodes.append({"id": iri(term["id"]), "lbl": term["name"], "type": "CLASS", "meta": meta})
        if "is_a" in term:
            edges.append({"sub": iri(term["id"]), "pred": "is_a", "obj": iri(term["is_a"])})
    return json.dumps({"graphs": [{"id": OBO + "b.owl", "nodes": nodes, "edges": edges}]})


@pytest.fixture(scope="module", params=["obo", "json"])
def index(request, tmp_path_factory):
    folder = tmp_path_factory.mktemp("obsolete")
    if request.param == "obo":
        path = folder / "b.obo"
        path.write_text(obo_text())
        return AncestorIndex.from_obo(path)
    path = folder / "b.json"
    path.write_text(json_text())
    return AncestorIndex.from_obographs_json(path)


def test_an_obsolete_frame_keeps_its_record_over_an_alt_id(index):
    record = index.term("B:7")
    assert (record.id, record.name, record.is_obsolete, record.replaced_by) == (
        "B:7", "obsolete Clitoromegaly", True, ("B:2",))
    assert "B:7" not in index and "B:2" in index
    assert index.term("B:2").alt_ids == ("B:7", "B:8")
    assert pickle.loads(pickle.dumps(index)).term("B:7") == record
    resolved = index.resolve(["B:7", "B:8", "B:9"])
    assert resolved.terms == ["B:2"]
    assert resolved.report.replaced == {"B:7": ("B:2",), "B:8": ("B:2",)}
    assert resolved.report.dropped_obsolete == {"B:9": ("B:3", "B:2")}


@pytest.mark.parametrize("given, words", [
    ("B:9", ["'B:9' is obsolete", "consider: B:3 (Small), B:2 (Clitoral hypertrophy)"]),
    ("B:7", ["'B:7' is obsolete", "replaced by: B:2 (Clitoral hypertrophy)"]),
    ("B:8", ["'B:8' is obsolete", "merged into B:2 (Clitoral hypertrophy)"]),
    ("B:404", ["unknown term 'B:404'"]),
])
def test_resolve_and_every_call_refuse_naming_the_id_and_its_place(index, given, words):
    targets = {"d": ["B:3"]}
    calls = [
        (lambda: index.rank(["B:3", given], targets), "in query"),
        (lambda: index.rank(["B:3"], {"d": [given]}), "in targets['d']"),
        (lambda: index.pairwise(["B:3", given]), "in terms_a[1]"),
        (lambda: index.pairwise(["B:3"], [given]), "in terms_b[0]"),
        (lambda: index.set_similarity([given], ["B:3"]), "in set_a"),
        (lambda: index.set_similarity_matrix([["B:3"]], {"k": [given]}), "in sets_b['k']"),
        (lambda: index.top_matches({"q": [given]}, targets), "in queries['q']"),
        (lambda: index.prepare([["B:3"], [given]]), "in sets[1]"),
        (lambda: index.explain(["B:3"], [given]), "in set_b"),
    ]
    if HAVE_PANDAS:
        calls.append((lambda: frames.top_matches(index, {"q": ["B:3"]}, {"t": [given]}),
                      "in targets['t']"))
    for call, place in calls:
        with pytest.raises(KeyError) as caught:
            call()
        message = caught.value.args[0]
        assert message.endswith(place)
        for word in words:
            assert word in message
    if given != "B:404":
        with pytest.raises(ValueError) as caught:
            index.resolve([given], obsolete="raise")
        for word in words:
            assert word in str(caught.value)


def test_replace_uses_the_successors_and_warns_once_per_call(index):
    with pytest.warns(UserWarning) as caught:
        ranked = index.rank(["B:7", "B:3"], {"d": ["B:8"], "e": ["B:10"]}, obsolete="replace")
    assert len(caught) == 1 and caught[0].filename == __file__
    assert str(caught[0].message) == (
        "obsolete terms replaced: B:7 -> B:2, B:8 -> B:2, B:10 -> B:2 and B:3")
    assert ranked == index.rank(["B:2", "B:3"], {"d": ["B:2"], "e": ["B:2", "B:3"]})
    with pytest.warns(UserWarning, match="B:7 -> B:2"):
        assert index.pairwise(["B:7"], obsolete="replace").tolist() == \
            index.pairwise(["B:2"]).tolist()
    with pytest.warns(UserWarning, match="B:7 -> B:2"):
        assert index.explain(["B:7"], ["B:3"], obsolete="replace") == \
            index.explain(["B:2"], ["B:3"])
    if HAVE_PANDAS:
        with pytest.warns(UserWarning, match="B:7 -> B:2") as caught:
            frame = index.similarity_frame({"a": ["B:7"]}, {"b": ["B:3"]}, obsolete="replace")
        assert caught[0].filename == __file__  # the caller's line, past the package's frames
        assert frame.loc["a", "b"] == index.set_similarity(["B:2"], ["B:3"])
    # Nothing replaced, nothing said.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        index.top_matches({"q": ["B:2"]}, obsolete="replace")


@pytest.mark.parametrize("call, error, words", [
    # consider alone names no successor: still refused.
    (lambda ix: ix.rank(["B:9"], {"d": ["B:3"]}, obsolete="replace"), KeyError, ["consider"]),
    # A term list has one place per term.
    (lambda ix: ix.pairwise(["B:10"], obsolete="replace"), ValueError, ["replaced by 2 terms"]),
    (lambda ix: ix.rank(["B:2"], {}, obsolete="keep"), ValueError, ["'raise' or 'replace'"]),
    (lambda ix: ix.prepare([["B:2"]], obsolete=1), ValueError, ["'raise' or 'replace'"]),
])
def test_replace_errors(index, call, error, words):
    with pytest.raises(error) as caught:
        call(index)
    for word in words:
        assert word in str(caught.value)


def test_replacements_reach_the_null_path(index):
    null = index.null_distribution({"d": ["B:3"], "e": ["B:2"]}, 1, samples=20, seed=1)
    with pytest.warns(UserWarning, match="B:7 -> B:2"):
        ranked = index.rank(["B:7"], {"d": ["B:3"], "e": ["B:2"]}, null=null, obsolete="replace")
    assert ranked == index.rank(["B:2"], {"d": ["B:3"], "e": ["B:2"]}, null=null)


@pytest.mark.skipif(not (HPO / "hp.obo").exists(), reason="no HPO data")
def test_hpo_obsolete_ids():
    index = AncestorIndex.from_obo(HPO / "hp.obo")
    record = index.term("HP:0000057")
    assert (record.id, record.is_obsolete, record.replaced_by) == (
        "HP:0000057", True, ("HP:0008665",))
    with pytest.raises(KeyError, match=r"HP:0009885.*consider: HP:0001511 \(.+\) in query"):
        index.rank(["HP:0001250", "HP:0009885"], {"d": ["HP:0001250"]})
