"""Phenopackets (versions 1 and 2, JSON) read into one patient record each."""
import json
import re

import pytest

from vantrel_index import Phenopacket, read_phenopacket


def feature(term, label=None, **flags):
    kind = {"id": term} if label is None else {"id": term, "label": label}
    return {"type": kind, **flags}


def packet(packet_id="patient1", features=(), **extra):
    return {"id": packet_id, "subject": {"id": "proband"},
            "phenotypicFeatures": list(features), **extra}


def write(folder, name, document):
    path = folder / name
    path.write_text(document if isinstance(document, str) else json.dumps(document))
    return path


def test_version_2_observed_excluded_labels_and_other_ontologies(tmp_path):
    path = write(tmp_path, "p.json", packet(features=[
        feature("HP:0001250", "Seizure"),
        feature("HP:0000252", "Microcephaly", excluded=True),
        feature("HP:0001263", "Global developmental delay", excluded=False),
        feature("HP:0001250", "Seizures"),  # a repeat: kept once, first label
        feature("MP:0001", "Mouse thing"),
        feature("HP:0004322"),
    ]))
    patient = read_phenopacket(path)
    assert patient == Phenopacket(
        "patient1", "proband", ("HP:0001250", "HP:0001263", "HP:0004322"), ("HP:0000252",),
        {"HP:0001250": "Seizure", "HP:0000252": "Microcephaly",
         "HP:0001263": "Global developmental delay", "MP:0001": "Mouse thing"},
        ("MP:0001",), str(path))
    assert {patient, read_phenopacket(path)} == {patient}


def test_version_1_negated_is_excluded_and_a_packet_may_lack_subject_and_features(tmp_path):
    v1 = write(tmp_path, "v1.json", {"id": "old", "phenotypicFeatures": [
        feature("HP:0001250"), feature("HP:0000252", negated=True)]})
    patient = read_phenopacket(v1)
    assert (patient.subject_id, patient.terms, patient.excluded) == \
        (None, ("HP:0001250",), ("HP:0000252",))
    bare = read_phenopacket(write(tmp_path, "bare.json", {"id": "bare"}))
    assert (bare.terms, bare.excluded, bare.other_terms, bare.labels) == ((), (), (), {})


def test_a_folder_or_a_list_gives_one_record_per_file_in_path_order(tmp_path):
    for name in ("b.json", "a.json", "c.JSON"):
        write(tmp_path, name, packet(name[0], [feature("HP:1")]))
    write(tmp_path, "notes.txt", "not a packet")
    (tmp_path / "sub.json").mkdir()
    assert [p.id for p in read_phenopacket(tmp_path)] == ["a", "b", "c"]
    assert [p.id for p in read_phenopacket([tmp_path / "c.JSON", str(tmp_path / "a.json")])] \
        == ["c", "a"]
    with pytest.raises(ValueError, match="without .json files"):
        read_phenopacket(tmp_path / "sub.json")


@pytest.mark.parametrize("document, where", [
    ("{", r"not valid JSON \(line 1, column 2"),
    (b"{\"id\": \"\xff\"}", r"not UTF-8 text \(byte 8\)"),
    ([], r"\$: expected a phenopacket \(an object\), not a list"),
    ({"phenotypicFeatures": []}, r"\$\.id: missing"),
    ({"id": " "}, r"\$\.id: empty"),
    ({"id": 7}, r"\$\.id: expected a string, not a number"),
    ({"id": "p", "subject": "x"}, r"\$\.subject: expected an object, not a string"),
    ({"id": "p", "subject": {"id": None}}, r"\$\.subject\.id: expected a string, not null"),
    ({"id": "p", "phenotypicFeatures": {"type": {}}},
     r"\$\.phenotypicFeatures: expected a list, not an object"),
    (packet(features=[feature("HP:1"), "HP:2"]),
     r"\$\.phenotypicFeatures\[1\]: expected an object, not a string"),
    (packet(features=[feature("HP:1"), feature("HP:2"), {"type": {"label": "x"}}]),
     r"\$\.phenotypicFeatures\[2\]\.type\.id: missing"),
    (packet(features=[{"excluded": True}]), r"\$\.phenotypicFeatures\[0\]\.type: missing"),
    (packet(features=[feature("HP:1", excluded="yes")]),
     r"\$\.phenotypicFeatures\[0\]\.excluded: expected a boolean, not a string"),
    (packet(features=[feature("HP:1", negated=1)]),
     r"\$\.phenotypicFeatures\[0\]\.negated: expected a boolean, not a number"),
    (packet(features=[feature("HP:1", label=["x"])]),
     r"\$\.phenotypicFeatures\[0\]\.type\.label: expected a string, not a list"),
    (packet(features=[feature("HP:1"), feature("HP:1", excluded=True)]),
     r"\$\.phenotypicFeatures\[1\]\.type\.id: HP:1 is excluded here and observed at "
     r"\$\.phenotypicFeatures\[0\]"),
])
def test_a_malformed_packet_names_its_file_and_json_path(tmp_path, document, where):
    path = tmp_path / "patient1.json"
    if isinstance(document, bytes):
        path.write_bytes(document)
    else:
        write(tmp_path, "patient1.json", document)
    with pytest.raises(ValueError, match=f"^{re.escape(str(path))}: {where}"):
        read_phenopacket(path)


def test_a_bad_file_in_a_folder_is_named(tmp_path):
    write(tmp_path, "a.json", packet("a"))
    write(tmp_path, "b.json", packet("b", [{"type": {}}]))
    with pytest.raises(ValueError, match=r"b\.json: \$\.phenotypicFeatures\[0\]\.type\.id"):
        read_phenopacket(tmp_path)


@pytest.mark.parametrize("path, error", [
    (b"p.json", TypeError), (3, TypeError), ("missing.json", FileNotFoundError)])
def test_bad_paths(tmp_path, monkeypatch, path, error):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(error):
        read_phenopacket(path)
