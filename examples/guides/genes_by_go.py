"""Human genes compared by their Gene Ontology annotations.

GO (go-basic 2022-07-01) with ancestors over is_a and part_of, and every
human gene's annotations (NCBI gene2go 2022-09-12), from the data folder
(_data.py). The IC is counted from the genes' biological-process
annotations, each namespace over its own genes.
"""
import time

import vantrel_index
from vantrel_index import frames, plot

from _data import figure_path, need

go_obo, gaf = need("go/go.obo", "go/human.gaf")

started = time.perf_counter()
go = vantrel_index.load(go_obo, gaf, relations=("part_of",), aspect="P",
                        exclude_evidence={"ND"}, per_namespace=True, unknown="skip")
genes, gene_names = vantrel_index.read_gaf(gaf, aspect="P", exclude_evidence={"ND"},
                                           names=True)
genes = {gene: {t for t in terms if t in go} for gene, terms in genes.items()}
print(f"{len(go):,} GO terms, {len(genes):,} genes with a biological-process term, "
      f"read in {time.perf_counter() - started:.1f} s")
print("IC source:", go.ic_source)

# Terms against terms.
terms = ["GO:0006281", "GO:0006302", "GO:0000724", "GO:0006955", "GO:0045087"]
for term in terms:
    print(f"  {term}  {go.name(term)}  IC {go.information_content(term):.2f} bits")
print(frames.term_pairs(go, terms[:3], terms[3:], measure="lin")
      [["subject_label", "object_label", "ancestor_label", "lin_similarity"]].round(3)
      .to_string(index=False))

# A few DNA-repair and immune genes against each other.
chosen = ["BRCA1", "BRCA2", "RAD51", "ATM", "TLR4", "MYD88", "IRAK4", "NFKB1"]
sets = go.prepare({gene: genes[gene] for gene in chosen})
matrix = go.similarity_frame(sets, measure="lin", method="bma")
print("\nLin, best-match average, between genes:")
print(matrix.round(2).to_string())
plot.clustermap(matrix, title="Lin (bma) between genes").savefig(
    figure_path("genes_by_go_clustermap.png"), dpi=100)

# One gene against every other gene.
everyone = go.prepare(genes)
started = time.perf_counter()
best = go.rank(genes["BRCA1"], everyone, measure="lin", method="bma", top=8)
print(f"\nBRCA1 against all {len(everyone):,} genes in "
      f"{time.perf_counter() - started:.2f} s:")
for gene, score in best:
    print(f"  {gene:8} {score:.3f}  {gene_names[gene][:60]}")

# Why RAD51 scores what it does against BRCA2: each RAD51 term's best match.
why = go.explain(genes["RAD51"], genes["BRCA2"], measure="lin", method="bma")
print(f"\nRAD51 against BRCA2: {why.score:.3f}; the best matches of RAD51's terms:")
for match in why.forward[:6]:
    print(f"  {match.term_label[:38]:38} -> {(match.match_label or '-')[:38]:38} "
          f"{match.score:.2f} via {match.mica_label}")
