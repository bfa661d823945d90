"""Enrichment of a study set of genes, and its terms reduced to a few.

The study: 30 genes an interferon response induces. The population: every
human gene with a biological-process annotation. GO over is_a alone, ND
lines left out (goatools' settings, which give its counts), from the data
folder (_data.py).
"""
import time

import vantrel_index
from vantrel_index import AncestorIndex, frames, plot

from _data import figure_path, need

go_obo, gaf = need("go/go.obo", "go/human.gaf")

go = AncestorIndex.from_obo(go_obo)
genes = vantrel_index.read_gaf(gaf, aspect="P", exclude_evidence={"ND"})
genes = go.prepare({gene: [t for t in terms if t in go] for gene, terms in genes.items()})
study = ["IFIT1", "IFIT2", "IFIT3", "ISG15", "MX1", "MX2", "OAS1", "OAS2", "OAS3", "OASL",
         "RSAD2", "IFI44", "IFI44L", "IFI6", "IFITM1", "IFITM3", "STAT1", "STAT2", "IRF7",
         "IRF9", "BST2", "XAF1", "HERC5", "USP18", "RIGI", "IFIH1", "EIF2AK2", "GBP1",
         "CMPK2", "SAMD9L"]
study = [gene for gene in study if gene in genes.names]

started = time.perf_counter()
results = go.enrichment(genes, study, namespace="biological_process")
print(f"{len(study)} study genes against {len(genes):,}: {len(results):,} terms tested "
      f"in {time.perf_counter() - started:.2f} s")
table = frames.enrichment(go, genes, study, namespace="biological_process")
print(f"{'term':10}  {'name':42} {'k':>3} {'K':>5} {'fold':>6} {'q':>9}")
for row in table.head(8).itertuples():
    print(f"{row.term:10}  {row.name[:42]:42} {row.study_count:3} {row.population_count:5} "
          f"{row.fold_enrichment:6.1f} {row.q_value:9.2e}")

significant = [r for r in results if r.q_value < 0.05]
groups = go.reduce_terms(significant, threshold=0.7)
print(f"\n{len(significant)} terms at q < 0.05, {len(groups)} groups at relevance 0.7:")
for group in groups[:10]:
    print(f"  {group.representative}  {go.name(group.representative)[:50]:50} "
          f"{len(group.members):3} terms")
plot.enrichment(results, top=15, groups=groups).savefig(figure_path("enrichment.png"), dpi=100)
