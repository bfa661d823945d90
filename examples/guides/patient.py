"""From a patient's phenotype to a ranked differential diagnosis.

HPO (hp.obo) with its information content counted over the OMIM diseases
of phenotype.hpoa, and HPO's genes_to_phenotype.txt, from the data folder
(_data.py). The patient has the marfanoid features below; the same patient
is then read from a phenopacket this script writes first, as an older
record would give it (an alt_id, an obsolete id, one excluded feature).
"""
import json
import time

import vantrel_index
from vantrel_index import plot

from _data import figure_path, need

hp_obo, hpoa, genes_file = need("hpo/hp.obo", "hpo/phenotype.hpoa",
                                "hpo/genes_to_phenotype.txt")

# The IC counted over the OMIM diseases, the corpus the patient is ranked in.
hp = vantrel_index.load(hp_obo, hpoa, sources={"OMIM"})
print(f"{len(hp):,} HPO terms, IC from {hp.ic_source['items']:,} OMIM diseases")

# A patient by term names: find gives the ids of a name or exact synonym.
features = ["Arachnodactyly", "Ectopia lentis", "Aortic root aneurysm", "Tall stature",
            "Pectus excavatum"]
patient = [hp.find(name)[0] for name in features]
print("\nThe patient:")
for term in patient:
    print(f"  {term}  {hp.term(term).name:22} IC {hp.information_content(term):.2f} bits")

# Free text, typos included: search ranks names and synonyms (exact, then
# prefix, then every word, then close spellings).
for text in ["long slender fingers", "ectopia lentsi"]:
    hits = hp.search(text, limit=3)
    print(f"\nsearch({text!r}):")
    for hit in hits:
        print(f"  {hit.id}  {hit.score:.2f}  {hit.label}")

# The same patient as a phenopacket (schema v2) from an older record.
packet_path = figure_path("patient1.json")  # the output folder, beside the figures
features_v2 = [("HP:0001505", "Long, slender fingers", False),   # an alt_id of Arachnodactyly
               ("HP:0001083", "Ectopia lentis", False),
               # Made obsolete and merged: HPO keeps it as an alt_id of its term.
               ("HP:0002631", "Dilatation of ascending aorta", False),
               ("HP:0000098", "Tall stature", False),
               ("HP:0000767", "Pectus excavatum", False),
               ("HP:0001249", "Intellectual disability", True)]
packet_path.write_text(json.dumps({
    "id": "patient1", "subject": {"id": "P1"},
    "phenotypicFeatures": [{"type": {"id": term, "label": label}, "excluded": excluded}
                           for term, label, excluded in features_v2],
    "metaData": {"phenopacketSchemaVersion": "2.0"}}, indent=1))
packet = vantrel_index.read_phenopacket(packet_path)
print(f"\n{packet.id}: {len(packet.terms)} observed, excluded {packet.excluded}")
terms, report = hp.resolve(packet.terms, obsolete="replace")
for old, new in report.alt_ids.items():
    print(f"  {old} is an alt_id of {new} ({hp.name(new)})")
for old, new in report.replaced.items():
    print(f"  {old} is obsolete, replaced by {', '.join(new)} ({hp.name(new[0])})")
assert set(terms) == set(patient)

# Every OMIM disease, resolved once; the ten best with their names.
omim, disease_names = vantrel_index.read_hpoa(hpoa, sources={"OMIM"}, names=True)
diseases = hp.prepare(omim)
started = time.perf_counter()
# The packet's ids as they are (obsolete ones replaced, with a warning),
# and its excluded feature: each row counts the disease's terms it rules out.
import warnings
with warnings.catch_warnings(record=True) as said:
    warnings.simplefilter("always")
    ranked = hp.rank(packet.terms, diseases, measure="resnik", method="funsimavg", top=10,
                     obsolete="replace", excluded=packet.excluded)
print(f"\nAgainst {len(diseases):,} OMIM diseases ({time.perf_counter() - started:.2f} s), "
      "resnik, funsimavg:")
for warning in said:
    print(f"  (warned: {warning.message})")
for disease, score, conflicts in ranked:
    print(f"  {score:5.2f}  {disease:12} conflicts {conflicts}  {disease_names[disease][:45]}")
best = [(disease, score) for disease, score, _ in ranked]

# The same ranking as a table with each row's evidence: which patient term
# matched which disease term, through which common ancestor.
from vantrel_index import frames
table = frames.top_matches(hp, {packet.id: terms}, diseases, measure="resnik",
                           method="funsimavg", top=3, excluded=packet.excluded, evidence=True)
for row in table.itertuples():
    print(f"\n  {row.rank}. {disease_names[row.object_id]}:")
    for pair in row.evidence.split("; "):
        print(f"     {pair}")

# p-values: random queries of the patient's size against every disease.
samples = 1000
started = time.perf_counter()
null = hp.null_distribution(diseases, len(terms), "resnik", "funsimavg", samples=samples,
                            seed=1)
print(f"\nNull distribution: {samples:,} random {len(terms)}-term queries x "
      f"{len(diseases):,} diseases in {time.perf_counter() - started:.1f} s; "
      f"counting alone reaches 1/{samples + 1:,}, the fitted tails beyond")
# Each p-value's method: counted where enough random scores reach the
# patient's, else from the fitted tail of that disease's null.
observed = hp.set_similarity_matrix([terms], diseases, "resnik", "funsimavg")[0]
_, how = null.p_values_with_methods(observed)
position = {name: t for t, name in enumerate(diseases.names)}
for disease, score, p, q in hp.rank(terms, diseases, "resnik", "funsimavg", top=5, null=null):
    print(f"  {score:5.2f}  p {p:.2e} ({how[position[disease]]})  q {q:.3f}  "
          f"{disease_names[disease][:40]}")

# Genes as targets: each gene's terms over all its diseases, the same IC.
genes_terms, symbols = vantrel_index.read_genes_to_phenotype(genes_file, names=True)
genes = hp.prepare(genes_terms)
gene_ranking = hp.rank(terms, genes, "resnik", "funsimavg")
print(f"\nAgainst {len(genes):,} genes:")
for gene, score in gene_ranking[:5]:
    print(f"  {score:5.2f}  {symbols[gene]}")
place = next(k for k, (gene, _) in enumerate(gene_ranking, 1) if symbols[gene] == "FBN1")
print(f"  FBN1 (Marfan syndrome's gene, {len(genes_terms['NCBIGene:2200'])} terms) ranks {place}")

# Why the best disease scored what it did: each patient term's best match.
top_disease = best[0][0]
why = hp.explain(terms, omim[top_disease], "resnik", "funsimavg")
print(f"\n{disease_names[top_disease]}: {why.score:.2f}; each patient term's best match:")
for match in why.forward:
    print(f"  {match.term_label[:22]:22} -> {(match.match_label or '-')[:30]:30} "
          f"{match.score:5.2f} via {match.mica_label}")

plot.ranking(best, labels=disease_names, title="Patient 1 against OMIM (resnik, funsimavg)"
             ).savefig(figure_path("patient_ranking.png"), dpi=100)
