"""vantrel-compare for patients given as phenopackets, and with genes
(HPO's genes_to_phenotype.txt) as targets, their IC from the diseases."""

import json
import re

import pytest

import vantrel_index

from batch_helpers import write
from test_cli_index import compare
from test_cli_patient import ok

OBO = "format-version: 1.2\n" + "".join(
    f"\n[Term]\nid: HP:000000{term}\nname: term {term}\n" +
    (f"is_a: HP:000000{parent}\n" if parent else "")
    for term, parent in [(1, None), (2, 1), (3, 2), (4, 3), (5, 1), (6, 5)])
HPOA_HEADER = ("database_id\tdisease_name\tqualifier\thpo_id\treference\tevidence\tonset\t"
               "frequency\tsex\tmodifier\taspect\tbiocuration\n")
DISEASES = [("OMIM:1", "HP:0000004"), ("OMIM:2", "HP:0000006"), ("OMIM:2", "HP:0000003"),
            ("OMIM:3", "HP:0000002"), ("OMIM:4", "HP:0000005")]
GENES = [("2260", "FGFR1", "HP:0000004"), ("10", "NAT2", "HP:0000006"),
         ("10", "NAT2", "HP:0000003"), ("7", "WNT7", "HP:0000005")]


def packet(packet_id, observed, excluded=(), other=()):
    return json.dumps({"id": packet_id, "subject": {"id": "s-" + packet_id},
                       "phenotypicFeatures": [{"type": {"id": term}} for term in observed] +
                       [{"type": {"id": term}, "excluded": True} for term in excluded] +
                       [{"type": {"id": term}} for term in other]})


@pytest.fixture
def files(tmp_path):
    obo = write(tmp_path, "hp.obo", OBO)
    hpoa = write(tmp_path, "phenotype.hpoa", HPOA_HEADER + "".join(
        f"{disease}\tname of {disease}\t\t{term}\tPMID:1\tPCS\t\t\t\t\tP\tHPO:t\n"
        for disease, term in DISEASES))
    genes = write(tmp_path, "genes_to_phenotype.txt",
                  "ncbi_gene_id\tgene_symbol\thpo_id\thpo_name\tfrequency\tdisease_id\n" +
                  "".join(f"{gene}\t{symbol}\t{term}\tx\t-\tOMIM:1\n"
                          for gene, symbol, term in GENES))
    packets = tmp_path / "packets"
    packets.mkdir()
    write(packets, "b.json", packet("patient-b", ["HP:0000006"], excluded=["HP:0000004"]))
    write(packets, "a.json", packet("patient-a", ["HP:0000004", "HP:0000005"]))
    return {"obo": obo, "hpoa": hpoa, "genes": genes, "packets": packets}


def test_a_folder_of_packets_gives_one_query_per_packet_named_by_its_id(files):
    rows = ok(files["hpoa"], "--ontology", files["obo"], "--annotations", files["hpoa"],
              "--measure", "resnik", "--phenopacket", files["packets"])
    assert list(dict.fromkeys(row["subject_id"] for row in rows)) == ["patient-a", "patient-b"]
    # Each packet's rows are those of its observed terms given by hand, with
    # the conflicts of its own excluded features.
    for name, terms, excluded in [("patient-a", "HP:0000004,HP:0000005", None),
                                  ("patient-b", "HP:0000006", "HP:0000004")]:
        by_hand = ok(files["hpoa"], "--ontology", files["obo"], "--annotations", files["hpoa"],
                     "--measure", "resnik", "--query-terms", terms,
                     *(["--excluded-terms", excluded] if excluded else []))
        assert [{"conflicts": "0", **row, "subject_id": name} for row in by_hand] == \
            [row for row in rows if row["subject_id"] == name]
    one = ok(files["hpoa"], "--ontology", files["obo"], "--phenopacket",
             files["packets"] / "b.json", "--top", "1")
    assert [row["subject_id"] for row in one] == ["patient-b"]


@pytest.mark.parametrize("key, targets", [
    (None, {"NCBIGene:2260": "FGFR1", "NCBIGene:10": "NAT2", "NCBIGene:7": "WNT7"}),
    ("symbol", {"FGFR1": "FGFR1", "NAT2": "NAT2", "WNT7": "WNT7"}),
])
def test_genes_as_targets_with_the_ic_of_the_diseases(files, key, targets):
    rows = ok(files["genes"], "--ontology", files["obo"], "--annotations", files["hpoa"],
              "--measure", "resnik", "--query-terms", "HP:0000004", "--labels",
              *(["--gene-key", key] if key else []))
    index = vantrel_index.load(files["obo"], files["hpoa"])
    genes = vantrel_index.read_genes_to_phenotype(files["genes"], key=key or "id")
    assert {row["object_id"]: row["object_label"] for row in rows} == targets
    assert {row["object_id"]: float(row["score"]) for row in rows} == {
        gene: index.set_similarity({"HP:0000004"}, terms, "resnik", "funsimavg")
        for gene, terms in genes.items()}
    assert {row["ic_source"] for row in rows} == {"phenotype.hpoa"}


def test_a_packets_other_ontologies_are_named_on_standard_error(files, tmp_path):
    path = write(tmp_path, "mixed.json",
                 packet("p", ["HP:0000004"], other=["MP:0001", "MONDO:0002"]))
    status, out, err = compare(files["hpoa"], "--ontology", files["obo"], "--phenopacket", path)
    assert status == 0 and out.startswith(b"subject_id")
    assert err.decode() == (f"vantrel-compare: {path}: left out the features of other "
                            f"ontologies than HP: MP:0001, MONDO:0002\n")


@pytest.mark.parametrize("content, message", [
    ('{"id": "p", "phenotypicFeatures": [{"type": {}}]}',
     r"bad\.json: \$\.phenotypicFeatures\[0\]\.type\.id: missing"),
    (packet("p", ["HP:0000009"]), r"unknown term 'HP:0000009' \(.*bad\.json\)"),
    (packet("p", ["HP:0000004"], excluded=["HP:0000009"]),
     r"unknown term 'HP:0000009' \(.*bad\.json, excluded\)"),
    (packet("p", [], excluded=["HP:0000004"]),
     r"bad\.json: packet 'p' has no observed HP features to compare"),
    (packet("patient-a", ["HP:0000004"]),
     r"bad\.json: id 'patient-a' is also the id of .*a\.json"),
])
def test_a_bad_packet_fails_in_one_line_naming_its_file(files, content, message):
    write(files["packets"], "bad.json", content)
    status, out, err = compare(files["hpoa"], "--ontology", files["obo"], "--phenopacket",
                               files["packets"])
    assert (status, out) == (1, b"")
    assert err.count(b"\n") == 1
    assert re.search(message, err.decode()), err


@pytest.mark.parametrize("extra, message", [
    (["--gene-key", "symbol"], b"--gene-key applies to a genes_to_phenotype file"),
    (["--phenopacket", "p.json", "--query-terms", "HP:0000004"], b"not allowed with"),
    (["--phenopacket", "p.json", "--exclude-self"], b"--exclude-self applies to"),
])
def test_usage_errors(files, extra, message):
    status, _, err = compare(files["hpoa"], "--ontology", files["obo"], *extra)
    assert status == 2 and message in err, err
