"""Term metadata, name search, navigation and id resolution of an index."""
import pathlib
import pickle

import pytest

from index_helpers import DIAMOND, index_of
from vantrel_index import AncestorIndex, ResolveReport, TermRecord

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
from helpers import real_data_root  # noqa: E402

HPO = real_data_root() / "hpo"

ROOT, ORGAN, HEART, VALVE, BODY, OLD_HEART, GONE = (f"T:000000{i}" for i in range(1, 8))
HEART_ALT = "T:0000013"

READERS = [
    pytest.param(AncestorIndex.from_obo, "small.obo", id="obo"),
    pytest.param(AncestorIndex.from_obographs_json, "small.json", id="json"),
]

# Names, synonyms and obsolescence that exercise the search order, the
# record fields and every resolution path.
DESCRIBED = """\
format-version: 1.4
default-namespace: test_space

[Term]
id: A:1
name: Seizure
def: "A \\"sudden\\" event." [PMID:1]
synonym: "Fits" EXACT []
synonym: "seizures" RELATED []
xref: UMLS:C0036572
alt_id: A:11

[Term]
id: A:2
name: seizures
namespace: other_space
is_a: A:1

[Term]
id: A:3
name: Fits of rage
synonym: "SEIZURE" BROAD []
is_a: A:1

[Term]
id: A:4
name: Old seizure
is_obsolete: true
replaced_by: A:11
replaced_by: A:2

[Term]
id: A:5
name: Gone
is_obsolete: true
consider: A:3
consider: A:1

[Term]
id: A:1
synonym: "convulsion" EXACT []
"""


@pytest.fixture(scope="module")
def described(tmp_path_factory):
    path = tmp_path_factory.mktemp("obo") / "described.obo"
    path.write_text(DESCRIBED)
    return AncestorIndex.from_obo(path)


@pytest.mark.parametrize("read, name", READERS)
def test_records_answer_for_every_declared_id(read, name):
    index = read(DATA / name)
    assert index.has_metadata
    heart = index.term(HEART)
    assert isinstance(heart, TermRecord)
    assert (heart.id, heart.name, heart.alt_ids, heart.is_obsolete) == (
        HEART, "heart", (HEART_ALT,), False)
    assert index.term(HEART_ALT) == heart and index.name(HEART_ALT) == "heart"
    old = index.term(OLD_HEART)
    assert (old.name, old.is_obsolete, old.replaced_by) == ("old heart", True, (HEART,))
    assert index.name(GONE) == "gone"
    for unknown in ("T:9999999", "", "\ud800"):
        with pytest.raises(KeyError):
            index.term(unknown)
        with pytest.raises(KeyError):
            index.name(unknown)
    with pytest.raises(TypeError):
        index.name(1)
    with pytest.raises(AttributeError):
        heart.name = "x"
    loaded = pickle.loads(pickle.dumps(index))
    assert [loaded.term(t) for t in (HEART, OLD_HEART, GONE)] == [
        index.term(t) for t in (HEART, OLD_HEART, GONE)]
    annotated = index.with_annotation_ic({"d1": {VALVE}, "d2": {BODY}})
    assert all(annotated.term(t) == index.term(t) for t in index)


def test_obo_fields_with_escapes_merged_frames_and_default_namespace(described):
    seizure = described.term("A:1")
    assert seizure == TermRecord(
        id="A:1", name="Seizure", definition='A "sudden" event.',
        synonyms=("Fits", "seizures", "convulsion"), namespace="test_space", alt_ids=("A:11",),
        xrefs=("UMLS:C0036572",), is_obsolete=False, replaced_by=(), consider=())
    assert described.term("A:2").namespace == "other_space"
    assert described.term("A:5").consider == ("A:3", "A:1")


def test_escaped_ids(tmp_path):
    path = tmp_path / "escaped.obo"
    path.write_text("[Term]\nid: TST:a\\ b\nname: a\\ b\n[Term]\nid: TST:c\nis_a: TST:a\\ b\n")
    index = AncestorIndex.from_obo(path)
    assert set(index) == {"TST:a b", "TST:c"}
    assert index.parents("TST:c") == {"TST:a b"}


def test_an_index_of_a_closure_has_ids_only():
    index = index_of(DIAMOND)
    assert not index.has_metadata
    assert index.name("X") is None
    assert index.term("X") == TermRecord("X", None, None, (), None, (), (), False, (), ())
    assert index.find("X") == []
    with pytest.raises(KeyError, match="Q"):
        index.name("Q")


@pytest.mark.parametrize(
    "text, expected",
    [
        ("Seizure", ["A:1", "A:3"]),        # the name, then a synonym differing in case only
        ("seizures", ["A:2", "A:1"]),       # a name before a synonym
        ("SEIZURE", ["A:3", "A:1"]),        # a synonym before a name differing in case
        ("fits", ["A:1"]),
        ("convulsion", ["A:1"]),            # from the merged frame
        ("Gone", ["A:5"]),                  # obsolete terms are found too
        ("Seiz", []), ("Fits of", []), ("", []),
        ("Seizure ", ["A:1", "A:3"]), ("\tFits  of \n rage", ["A:3"]),  # blanks tidied
        ("  ", []),
        ("\ud800", []), ("Seizure\udfff", []),  # no UTF-8 form: in no name
    ],
)
def test_find_orders_names_synonyms_then_case_insensitive(described, text, expected):
    assert described.find(text) == expected


def test_navigation_over_direct_edges(tmp_path):
    obo = AncestorIndex.from_obo(DATA / "small.obo", relations=("part_of",))
    assert obo.parents(VALVE) == {ORGAN, HEART}
    assert sorted(obo.parent_edges(VALVE)) == [(ORGAN, "is_a"), (HEART, "part_of")]
    assert obo.children(HEART) == {VALVE}
    assert obo.children(HEART_ALT) == {VALVE}
    assert obo.descendants(BODY) == {BODY, HEART, VALVE}
    assert obo.descendants(VALVE) == {VALVE}
    assert [obo.depth(t) for t in (ROOT, ORGAN, BODY, HEART, VALVE)] == [0, 1, 1, 2, 3]
    assert list(obo) == list(obo.terms()) == sorted([ROOT, ORGAN, HEART, VALVE, BODY])
    for method in (obo.parents, obo.children, obo.descendants, obo.depth, obo.parent_edges):
        with pytest.raises(KeyError, match=OLD_HEART):
            method(OLD_HEART)


def test_a_closure_navigates_by_its_transitive_reduction():
    obo = AncestorIndex.from_obo(DATA / "small.obo", relations=("part_of",))
    closure = AncestorIndex.from_closure_table(
        {t: {"is_a": obo.ancestors(t)} for t in obo})
    for term in obo:
        if term != VALVE:
            assert closure.parents(term) == obo.parents(term)
        assert closure.descendants(term) == obo.descendants(term)
        assert closure.depth(term) == obo.depth(term)
    # VALVE is_a ORGAN is implied by VALVE part_of HEART is_a ORGAN.
    assert closure.parents(VALVE) == {HEART}
    assert closure.parent_edges(VALVE) == ((HEART, None),)


@pytest.mark.parametrize(
    "terms, obsolete, unknown, expected, report",
    [
        (["A:1", "A:2", "A:1"], "replace", "raise", ["A:1", "A:2"], ResolveReport()),
        (["A:11"], "replace", "raise", ["A:1"], ResolveReport(alt_ids={"A:11": "A:1"})),
        (["A:4", "A:2"], "replace", "raise", ["A:1", "A:2"],
         ResolveReport(replaced={"A:4": ("A:1", "A:2")})),
        (["A:5", "A:3"], "replace", "raise", ["A:3"],
         ResolveReport(dropped_obsolete={"A:5": ("A:3", "A:1")})),
        (["A:4"], "keep", "raise", ["A:4"], ResolveReport(kept_obsolete=("A:4",))),
        (["A:9", "A:2"], "replace", "skip", ["A:2"], ResolveReport(unknown=("A:9",))),
    ],
)
def test_resolve(described, terms, obsolete, unknown, expected, report):
    resolved = described.resolve(terms, obsolete=obsolete, unknown=unknown)
    assert resolved.terms == expected
    assert resolved.report == report
    assert resolved.report.changed == (report != ResolveReport())


@pytest.mark.parametrize(
    "terms, options, error, message",
    [
        (["A:4"], {"obsolete": "raise"}, ValueError,
         r"'A:4' is obsolete \(replaced by: A:11 \(Seizure\), A:2 \(seizures\)\)"),
        (["A:9"], {}, KeyError, "A:9"),
        ("A:1", {}, TypeError, "not a str"),
        ([1], {}, TypeError, "must hold str"),
        (["A:1"], {"obsolete": "drop"}, ValueError, "obsolete must be one of"),
        (["A:1"], {"unknown": None}, ValueError, "unknown must be one of"),
    ],
)
def test_resolve_errors(described, terms, options, error, message):
    with pytest.raises(error, match=message):
        described.resolve(terms, **options)


@pytest.mark.skipif(not (HPO / "hp.obo").exists(), reason="no HPO data")
def test_hpo_names_agree_between_obo_and_json():
    obo = AncestorIndex.from_obo(HPO / "hp.obo")
    json = AncestorIndex.from_obographs_json(HPO / "hp.json")
    assert obo.name("HP:0000118") == "Phenotypic abnormality"
    assert obo.find("Seizure") == ["HP:0001250"]
    assert obo.depth("HP:0000001") == 0 and obo.depth("HP:0001250") >= 3
    for term in obo:
        assert obo.name(term) == json.name(term), term
