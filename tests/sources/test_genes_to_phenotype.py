"""HPO's genes_to_phenotype.txt read into {gene: set of HP terms}, and told
by its header where load() and the readers meet it."""
import gzip

import pytest

from vantrel_index import _native, load, read_genes_to_phenotype

HEADER = "ncbi_gene_id\tgene_symbol\thpo_id\thpo_name\tfrequency\tdisease_id\n"
ROWS = [("2260", "FGFR1", "HP:0000003"), ("10", "NAT2", "HP:0000004"),
        ("2260", "FGFR1", "HP:0000005"), ("2260", "FGFR1", "HP:0000003")]
OBO = """format-version: 1.2

[Term]
id: HP:0000001

[Term]
id: HP:0000002
is_a: HP:0000001

[Term]
id: HP:0000003
is_a: HP:0000002

[Term]
id: HP:0000004
is_a: HP:0000002

[Term]
id: HP:0000005
is_a: HP:0000001
"""


def genes_file(folder, name="genes_to_phenotype.txt", compressed=False):
    text = HEADER + "".join(f"{gene}\t{symbol}\t{term}\tname\t-\tOMIM:{n}\n"
                            for n, (gene, symbol, term) in enumerate(ROWS))
    path = folder / name
    path.write_bytes(gzip.compress(text.encode()) if compressed else text.encode())
    return path


@pytest.mark.parametrize("compressed", [False, True])
@pytest.mark.parametrize("key, expected, symbols", [
    ("id", {"NCBIGene:2260": {"HP:0000003", "HP:0000005"}, "NCBIGene:10": {"HP:0000004"}},
     {"NCBIGene:2260": "FGFR1", "NCBIGene:10": "NAT2"}),
    ("symbol", {"FGFR1": {"HP:0000003", "HP:0000005"}, "NAT2": {"HP:0000004"}},
     {"FGFR1": "FGFR1", "NAT2": "NAT2"}),
])
def test_genes_by_either_key_plain_or_gzip(tmp_path, compressed, key, expected, symbols):
    path = genes_file(tmp_path, "genes_to_phenotype.txt.gz" if compressed else
                      "genes_to_phenotype.txt", compressed)
    genes = read_genes_to_phenotype(path, key=key)
    assert genes == expected and list(genes) == list(expected)
    assert read_genes_to_phenotype(path, names=True, key=key) == (expected, symbols)


def test_the_default_key_is_the_ncbi_gene_id_and_a_bad_key_is_named(tmp_path):
    path = genes_file(tmp_path)
    assert list(read_genes_to_phenotype(path)) == ["NCBIGene:2260", "NCBIGene:10"]
    with pytest.raises(ValueError, match="key must be 'symbol' or 'id', not 'name'"):
        read_genes_to_phenotype(path, key="name")


@pytest.mark.parametrize("name, compressed", [
    ("genes_to_phenotype.txt", False), ("genes_to_phenotype.txt.gz", True), ("g", False)])
def test_load_tells_the_genes_file_by_its_header(tmp_path, name, compressed):
    obo = tmp_path / "hp.obo"
    obo.write_text(OBO)
    genes = genes_file(tmp_path, name, compressed)
    assert _native._annotation_kind(genes) == "genes_to_phenotype"
    index = load(obo, genes)
    # Two genes: HP:0000002 is under both genes' terms, HP:0000005 under one.
    assert index.information_content("HP:0000002") == pytest.approx(0.0)
    assert index.information_content("HP:0000005") == pytest.approx(1.0)  # bits
    by_symbol = load(obo, genes, key="symbol")
    assert by_symbol.information_content("HP:0000005") == pytest.approx(1.0)


def test_a_file_neither_name_nor_header_tells_is_refused(tmp_path):
    obo = tmp_path / "hp.obo"
    obo.write_text(OBO)
    other = tmp_path / "sets.txt"
    other.write_text("set1\tHP:0000003\n")
    with pytest.raises(ValueError, match=r"cannot tell the annotation file kind of .*sets\.txt'"
                                         r": expected .* or the header line of "
                                         r"genes_to_phenotype\.txt"):
        load(obo, other)
    with pytest.raises(TypeError, match="do not take: 'key'"):
        load(obo, genes_file(tmp_path).rename(tmp_path / "g.csv"), key="id")
