"""A patient's phenotype terms ranked against annotated diseases.

Runs on the small HPO-like files in tests/data: an ontology (OBO) and a
disease annotation file (HPOA). With the real release, pass hp.obo and
phenotype.hpoa instead.
"""
from pathlib import Path

import vantrel_index

DATA = Path(__file__).resolve().parent.parent.parent / "tests" / "data"

# The ontology's ancestors (is_a, plus part_of here), the information
# content counted from the diseases' annotations.
index = vantrel_index.load(DATA / "small.obo", DATA / "small.hpoa", relations=("part_of",))
diseases, names = vantrel_index.read_hpoa(DATA / "small.hpoa", names=True)
# A query naming a term the ontology does not know (here an obsolete one)
# raises KeyError: keep the known terms.
diseases = {disease: {term for term in terms if term in index} for disease, terms in diseases.items()}

patient = {"T:0000004", "T:0000005"}
ranking = index.rank(patient, diseases, measure="resnik", method="bma", top=3)
for disease, score in ranking:
    print(f"{score:6.3f}  {disease}  {names[disease]}")

# Why the best disease scored what it did: each patient term's best match.
best, _ = ranking[0]
explanation = index.explain(patient, diseases[best], measure="resnik", method="bma")
for match in explanation.forward:
    print(f"{match.term} -> {match.match}  {match.score:.3f} via {match.mica}")
