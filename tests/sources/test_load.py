"""load(): the reader for each file picked by its name, options passed on."""
import gzip
import pathlib

import pytest

from vantrel_index import AncestorIndex, load, read_gaf, read_hpoa

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
HEART, VALVE, BODY = "T:0000003", "T:0000004", "T:0000005"


def same_scores(a, b, terms=(HEART, VALVE, BODY)):
    return all(a.resnik(x, y) == b.resnik(x, y) for x in terms for y in terms)


@pytest.mark.parametrize("ontology", ["small.obo", "small.json"])
@pytest.mark.parametrize(
    "annotations, options, expected",
    [
        ("small.hpoa", {"sources": ("OMIM",)}, lambda: read_hpoa(DATA / "small.hpoa", sources=("OMIM",))),
        ("small.gaf", {"exclude_evidence": {"IEA"}, "include_not": True},
         lambda: read_gaf(DATA / "small.gaf", exclude_evidence={"IEA"}, include_not=True)),
    ],
)
def test_load_equals_the_readers_by_hand(ontology, annotations, options, expected):
    loaded = load(DATA / ontology, DATA / annotations, relations=("part_of",), **options)
    base = (AncestorIndex.from_obo if ontology.endswith(".obo") else AncestorIndex.from_obographs_json)(
        DATA / ontology, relations=("part_of",))
    assert isinstance(loaded, AncestorIndex)
    assert loaded.predicates == base.predicates
    assert same_scores(loaded, base.with_annotation_ic(expected()))


def test_load_reads_compressed_files_and_closure_csv(tmp_path):
    closure = tmp_path / "closure.csv"
    closure.write_text("a,a\nb,b\nb,a\n")
    sets = tmp_path / "sets.csv.gz"
    sets.write_bytes(gzip.compress(b"s1,b\ns2,a\n"))
    packed_closure = tmp_path / "closure.CSV.gz"
    packed_closure.write_bytes(gzip.compress(closure.read_bytes()))
    for path in (closure, packed_closure):
        index = load(path, sets)
        assert index.ancestors("b") == {"a", "b"}
        assert index.information_content("b") == 1.0
    assert len(load(str(DATA / "small.obo"))) == 5


def test_errors_in_a_compressed_closure_name_the_given_file(tmp_path):
    packed = tmp_path / "closure.csv.gz"
    packed.write_bytes(gzip.compress(b"a,a\nb\n"))
    with pytest.raises(ValueError) as error:
        load(packed)
    assert str(packed) in str(error.value)


@pytest.mark.parametrize(
    "args, options, error, message",
    [
        (("small.owl",), {}, ValueError, r"cannot tell the ontology file kind of .*small\.owl"),
        (("small.obo", "small.txt"), {}, ValueError, r"cannot tell the annotation file kind"),
        (("small.obo",), {"sources": ("OMIM",)}, TypeError, "'sources'"),
        (("small.obo", "small.gaf"), {"exclude_not": False}, TypeError, "'exclude_not'"),
        (("small.obo",), {"unknown": "skip"}, TypeError, "'unknown'"),
        (("small.obo", "small.hpoa"), {"relations": ("nope",)}, ValueError, "unknown relation 'nope'"),
        (("small.obo", "small.gaf"), {"aspect": "X"}, ValueError, r"aspect must be .*not 'X'"),
        (("small.obo", "small.gaf"), {"key": 1}, TypeError, "key must be a str, not int"),
        (("small.obo", "small.hpoa"), {"unknown": "ignore"}, ValueError, "unknown must be 'raise' or 'skip'"),
        (("small.obo", "small.hpoa"), {"per_namespace": 1}, TypeError, "per_namespace must be a bool"),
        (("small.obo",), {"relatons": ("part_of",)}, TypeError, "unexpected keyword argument 'relatons'"),
        (("small.obo",), {"ontology_kind": "owl"}, ValueError, "ontology_kind must be 'obo', 'json' or 'csv'"),
    ],
)
def test_load_refuses_what_it_cannot_place(tmp_path, args, options, error, message):
    # Files of a kind the name does not tell exist: only their name is wrong.
    paths = []
    for arg in args:
        path = DATA / arg
        if not path.exists():
            path = tmp_path / arg
            path.write_bytes((DATA / "small.obo").read_bytes())
        paths.append(path)
    with pytest.raises(error, match=message):
        load(*paths, **options)


@pytest.mark.parametrize("args, missing", [
    (("hp.ob",), "hp.ob"),
    (("nowhere.obo",), "nowhere.obo"),
    (("small.obo", "small.hpo"), "small.hpo"),
    (("small.obo", "gone.hpoa"), "gone.hpoa"),
])
def test_a_missing_file_is_told_before_its_kind(args, missing):
    with pytest.raises(FileNotFoundError) as error:
        load(*(DATA / arg for arg in args))
    assert error.value.filename == str(DATA / missing)


def test_a_named_kind_reads_a_file_whose_name_tells_none(tmp_path):
    closure = tmp_path / "closure.txt"
    closure.write_text("a,a\nb,b\nb,a\n")
    diseases = tmp_path / "diseases.tsv"
    diseases.write_bytes((DATA / "small.hpoa").read_bytes())
    index = load(closure, ontology_kind="csv")
    assert index.ancestors("b") == {"a", "b"}
    loaded = load(DATA / "small.obo", diseases, annotation_kind="hpoa", relations=("part_of",))
    assert same_scores(loaded, load(DATA / "small.obo", DATA / "small.hpoa", relations=("part_of",)))
    with pytest.raises(TypeError, match="path must be a str or os.PathLike of str, not bytes"):
        load(bytes(closure), ontology_kind="csv")


def test_unknown_terms_in_annotations_follow_the_unknown_option(tmp_path):
    sets = tmp_path / "sets.csv"
    sets.write_text(f"d1,{HEART}\nd2,X:404\n")
    with pytest.raises(KeyError, match="X:404"):
        load(DATA / "small.obo", sets)
    report = load(DATA / "small.obo", sets, unknown="skip").load_report
    assert report["skipped"] == 1 and "X:404" in report["skipped_terms"]
