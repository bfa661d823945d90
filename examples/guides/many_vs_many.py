"""Many against many: every OMIM disease against every other, then GO genes
on a Dask cluster of two local workers.

HPO with the IC counted over the OMIM diseases, and GO (biological process,
is_a and part_of) with the human genes' annotations, from the data folder
(_data.py). Times are rounded: they depend on the machine and its load.
"""
import time

import vantrel_index
from vantrel_index import plot

from _data import figure_path, need


def rounded(seconds: float) -> str:
    return f"{seconds:.1f} s" if seconds < 10 else f"{round(seconds, -1):.0f} s"


def diseases_all_against_all(hp_obo, hpoa):
    hp = vantrel_index.load(hp_obo, hpoa, sources={"OMIM"})
    omim, names = vantrel_index.read_hpoa(hpoa, sources={"OMIM"}, names=True)
    diseases = hp.prepare(omim)

    # Each disease's five nearest others: the best rows are kept while
    # computing, so memory grows with diseases x 5, not diseases squared.
    started = time.perf_counter()
    nearest = hp.top_matches(diseases, top=5, exclude_self=True)
    took = time.perf_counter() - started
    pairs = len(diseases) ** 2
    print(f"{len(diseases):,} OMIM diseases against each other ({pairs / 1e6:.0f} million "
          f"pairs), resnik, funsimavg: {rounded(took)}, about {pairs / took / 1e6:.0f} million "
          "pairs a second")
    print("Marfan syndrome's nearest:")
    for _, other, score in (row for row in nearest if row[0] == "OMIM:154700"):
        print(f"  {score:5.2f}  {other:12} {names[other][:50]}")

    # A full matrix for a group small enough to look at.
    families = ("Marfan", "Loeys-Dietz", "Ehlers-Danlos syndrome, classic",
                "Ehlers-Danlos syndrome, Vascular")
    group = sorted(d for d, name in names.items() if name and name.startswith(families))
    matrix = hp.similarity_frame({d: omim[d] for d in group}, measure="resnik",
                                 method="funsimavg")
    labels = {d: names[d] for d in group}
    plot.clustermap(matrix, labels=labels, title="Marfan, Loeys-Dietz, Ehlers-Danlos").savefig(
        figure_path("many_vs_many_clustermap.png"), dpi=100)
    print(f"\nThe group drawn below: a {len(group)} x {len(group)} DataFrame; "
          f"the whole {len(diseases):,} x {len(diseases):,} would be "
          f"{pairs * 8 / 1e6:,.0f} MB of float64")


def genes_on_dask(go_obo, gaf):
    try:
        from distributed import Client, LocalCluster
        from vantrel_index import dask as vdask
    except ImportError:
        print("\nDask part skipped: pip install 'dask[array,dataframe]' distributed")
        return
    import dask.dataframe as dd
    from dask import delayed
    import pandas

    go = vantrel_index.load(go_obo, gaf, relations=("part_of",), aspect="P",
                            exclude_evidence={"ND"}, per_namespace=True, unknown="skip")
    annotations = vantrel_index.read_gaf(gaf, aspect="P", exclude_evidence={"ND"})
    genes = go.prepare({gene: {t for t in terms if t in go}
                        for gene, terms in annotations.items()})
    queries = genes[:500]

    # dashboard_address=":0": the scheduler's web server on a free port, as
    # another cluster on this machine may hold the usual 8787.
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=":0") as cluster, Client(cluster) as client:
        # Sent to each worker once, however many blocks it runs.
        shared = client.scatter(go, broadcast=True)

        # 500 genes' ten nearest among all: a lazy Dask DataFrame, one
        # partition per 125 queries, each block on one core (threads=1).
        started = time.perf_counter()
        lazy = vdask.top_matches(shared, queries, genes, measure="resnik", method="bma",
                                 top=10, chunks=125, threads=1)
        best = lazy.compute()
        print(f"\n{len(queries):,} genes against {len(genes):,} on 2 Dask workers, resnik, bma: "
              f"{rounded(time.perf_counter() - started)}, {len(best):,} rows in "
              f"{lazy.npartitions} partitions")
        # The same rows as one process computes.
        alone = go.top_matches(queries, genes, "resnik", "bma", top=10)
        assert list(best["score"]) == [score for _, _, score in alone]
        best = best[best["subject_id"] != best["object_id"]]  # each gene is its own best
        print(best.head(4)[["subject_id", "object_id", "score"]].round(3).to_string(index=False))

        # Any list of pairs: a DataFrame of (gene_a, gene_b) rows, each
        # partition scored pair by pair on a worker. delayed() of the
        # scattered index makes it an argument the workers already hold.
        chosen = ["BRCA1", "BRCA2", "RAD51", "ATM", "TLR4", "MYD88", "IRAK4", "NFKB1"]
        pairs = pandas.DataFrame([(a, b) for a in chosen for b in chosen if a < b],
                                 columns=["gene_a", "gene_b"])
        chosen_terms = {gene: annotations[gene] for gene in chosen}
        scored = dd.from_pandas(pairs, npartitions=2).map_partitions(
            score_pairs, delayed(shared), chosen_terms,
            meta=pairs.assign(score=0.0).iloc[:0])
        table = scored.compute().sort_values("score", ascending=False)
        print(f"\n{len(table)} pairs of chosen genes, the best and the worst:")
        print(table.iloc[[0, 1, 2, -2, -1]].round(3).to_string(index=False))


def score_pairs(frame, index, terms):
    """One partition of (gene_a, gene_b) rows with their scores."""
    left = [{t for t in terms[g] if t in index} for g in frame["gene_a"]]
    right = [{t for t in terms[g] if t in index} for g in frame["gene_b"]]
    scores = [index.set_similarity(a, b, "resnik", "bma") for a, b in zip(left, right)]
    return frame.assign(score=scores)


def main():
    hp_obo, hpoa, go_obo, gaf = need("hpo/hp.obo", "hpo/phenotype.hpoa", "go/go.obo",
                                     "go/human.gaf")
    diseases_all_against_all(hp_obo, hpoa)
    genes_on_dask(go_obo, gaf)


# The workers are new processes that import this file: only the main one runs it.
if __name__ == "__main__":
    main()
