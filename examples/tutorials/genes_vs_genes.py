"""Genes compared with genes through their GO-like annotations.

Runs on the small files in tests/data: an ontology (OBO) and a gene
annotation file (GAF). With the real release, pass go-basic.obo and
goa_human.gaf instead, and choose an aspect (P, F or C).
"""
from pathlib import Path

import vantrel_index
from vantrel_index import AncestorIndex

DATA = Path(__file__).resolve().parent.parent.parent / "tests" / "data"

ontology = AncestorIndex.from_obo(DATA / "small.obo", relations=("part_of",))
genes = vantrel_index.read_gaf(DATA / "small.gaf")
# IC from the genes' annotations; terms this ontology lacks are left out.
index = ontology.with_annotation_ic(genes, unknown="skip")
print(index.load_report)

names = list(genes)
matrix = index.set_similarity_matrix(genes, measure="lin", method="bma", threads=1)
for name, row in zip(names, matrix):
    print(name, " ".join(f"{value:.3f}" for value in row))

# HEART1 scores 0.000 even against itself. Both its terms annotate every
# gene of this two-gene corpus, so their IC is 0 bits, and Lin,
# 2 IC(MICA) / (IC(a) + IC(b)), is 0 / 0: undefined (NaN). A NaN never wins
# a best match, which starts at 0.0. In a real corpus of thousands of genes
# only the roots carry that little information (see the GO guide).
for term in sorted(genes["HEART1"]):
    print(term, "IC", index.information_content(term) + 0.0, "bits; lin with itself",
          index.lin(term, term))
