"""index.search: names and synonyms ranked as a person types them."""
import pytest

from helpers import real_data_root
from vantrel_index import AncestorIndex, SearchResult

HPO = real_data_root() / "hpo"

OBO = """\
format-version: 1.4

[Term]
id: C:1
name: Seizure
synonym: "Epileptic fits" EXACT []

[Term]
id: C:2
name: Seizure cluster
is_a: C:1

[Term]
id: C:3
name: Focal seizure
is_a: C:1

[Term]
id: C:4
name: Microcephaly
is_a: C:1

[Term]
id: C:5
name: Seizure old
is_obsolete: true
"""


@pytest.fixture(scope="module")
def index(tmp_path_factory):
    path = tmp_path_factory.mktemp("search") / "c.obo"
    path.write_text(OBO)
    return AncestorIndex.from_obo(path)


@pytest.mark.parametrize("text, ids, label", [
    ("seizure", ["C:1", "C:2", "C:3"], "Seizure"),        # exact, prefix, word
    ("  SEIZURE  ", ["C:1", "C:2", "C:3"], "Seizure"),
    ("fits", ["C:1"], "Epileptic fits"),                   # a synonym's word
    ("Microcefaly", ["C:4"], "Microcephaly"),             # two typos
    ("focal", ["C:3"], "Focal seizure"),
    ("xyz", [], None), ("", [], None), ("\ud800", [], None),
])
def test_bands_rank_exact_prefix_words_then_typos(index, text, ids, label):
    found = index.search(text)
    assert [hit.id for hit in found] == ids
    assert all(isinstance(hit, SearchResult) for hit in found)
    if ids:
        assert found[0].label == label
    scores = [hit.score for hit in found]
    assert scores == sorted(scores, reverse=True) and all(0 <= s <= 1 for s in scores)


def test_scores_fall_in_their_bands_and_limit_cuts(index):
    exact, prefix, word = index.search("seizure")
    assert exact.score == 1.0 and 0.5 <= prefix.score < 0.75 and 0.25 <= word.score < 0.5
    assert 0 < index.search("Microcefaly")[0].score < 0.25
    assert index.search("seizure", limit=1) == [exact]
    assert index.search("seizure", 0) == []


@pytest.mark.parametrize("args, error", [
    ((1,), TypeError), (("a", "2"), TypeError), (("a", True), TypeError), (("a", -1), ValueError),
])
def test_bad_arguments(index, args, error):
    with pytest.raises(error):
        index.search(*args)


def test_an_index_without_names_finds_nothing():
    assert AncestorIndex.from_triples([("a", "is_a", "b")]).search("a") == []


@pytest.mark.skipif(not (HPO / "hp.obo").exists(), reason="no HPO data")
def test_hpo_search():
    index = AncestorIndex.from_obo(HPO / "hp.obo")
    assert index.search("Microcefaly")[0].id == "HP:0000252"
    assert index.search("seizure")[0].id == "HP:0001250"
    assert index.search("Intelectual disabilty")[0].id == "HP:0001249"
