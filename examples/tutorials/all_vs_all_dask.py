"""All against all on Dask: the same matrix, block by block.

Needs the `dask` extra. A LocalCluster of processes here; on a cluster only
the cluster object changes.
"""
from pathlib import Path

import numpy
import vantrel_index
from distributed import Client, LocalCluster
from vantrel_index import dask as vdask

DATA = Path(__file__).resolve().parent.parent.parent / "tests" / "data"

if __name__ == "__main__":
    index = vantrel_index.load(DATA / "small.obo", DATA / "small.hpoa", relations=("part_of",))
    diseases = {disease: {term for term in terms if term in index}
                for disease, terms in vantrel_index.read_hpoa(DATA / "small.hpoa").items()}
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        shared = client.scatter(index, broadcast=True)
        matrix = vdask.set_similarity_matrix(shared, diseases, measure="resnik", chunks=2)
        scores = matrix.compute()
    # The same bits as the one-process call.
    assert numpy.array_equal(scores, index.set_similarity_matrix(diseases, measure="resnik"),
                             equal_nan=True)
    print(scores)
