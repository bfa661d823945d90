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
