"""cluster: sets grouped by their similarity matrix; clustermap marks them."""

import numpy as np
import pytest

pytest.importorskip("scipy")
pandas = pytest.importorskip("pandas")
import vantrel_index  # noqa: E402
from vantrel_index import cluster  # noqa: E402
from vantrel_index.clusters import similarity_linkage  # noqa: E402

# Two blocks, a* alike and b* alike, listed interleaved; a Resnik-like
# scale (bits, above 1) and one asymmetric pair.
NAMES = ["a1", "b1", "a2", "b2", "a3"]
SCORES = np.array([[6.0, 0.4, 4.8, 0.2, 5.0],
                   [0.4, 5.0, 0.3, 4.9, 0.1],
                   [4.8, 0.3, 5.5, 0.1, 4.4],
                   [0.2, 4.7, 0.1, 5.2, 0.3],
                   [5.0, 0.1, 4.6, 0.3, 6.5]])
FRAME = pandas.DataFrame(SCORES, index=NAMES, columns=NAMES)


@pytest.mark.parametrize("cut", [{"n_clusters": 2}, {"threshold": 0.5},
                                 {"threshold": 0.5, "linkage": "complete"}])
def test_two_blocks_give_two_clusters(cut):
    labels = cluster(FRAME, **cut)
    assert list(labels.index) == NAMES
    # Numbered by first appearance: a1's cluster is 0.
    assert labels.tolist() == [0, 1, 0, 1, 0]
    assert cluster(SCORES, **cut).tolist() == [0, 1, 0, 1, 0]


def test_cuts_at_the_ends_and_special_matrices():
    assert cluster(FRAME, n_clusters=5).tolist() == [0, 1, 2, 3, 4]
    assert cluster(FRAME, threshold=1.0).tolist() == [0] * 5
    assert cluster(np.array([[2.0]]), n_clusters=1).tolist() == [0]
    # NaN counts as nothing in common; all zeros leave every set apart.
    with_nan = SCORES.copy()
    with_nan[0, 2] = with_nan[2, 0] = np.nan
    assert cluster(with_nan, n_clusters=2).tolist() == [0, 1, 0, 1, 0]
    assert cluster(np.zeros((3, 3)), threshold=0.5).tolist() == [0, 1, 2]


def test_dask_matrix_is_computed():
    dask_array = pytest.importorskip("dask.array")
    labels = cluster(dask_array.from_array(SCORES, chunks=2), n_clusters=2)
    assert labels.tolist() == [0, 1, 0, 1, 0]


@pytest.mark.parametrize("call, error, words", [
    (lambda: cluster(FRAME), ValueError, "exactly one"),
    (lambda: cluster(FRAME, threshold=0.3, n_clusters=2), ValueError, "exactly one"),
    (lambda: cluster(FRAME, threshold=1.5), ValueError, "between 0.0 and 1.0"),
    (lambda: cluster(FRAME, threshold="0.5"), TypeError, "threshold"),
    (lambda: cluster(FRAME, n_clusters=0), ValueError, "between 1 and the 5 sets"),
    (lambda: cluster(FRAME, n_clusters=6), ValueError, "between 1 and the 5 sets"),
    (lambda: cluster(FRAME, n_clusters=2.0), TypeError, "n_clusters"),
    (lambda: cluster(FRAME, n_clusters=2, linkage="ward"), ValueError, "average"),
    (lambda: cluster(FRAME.iloc[:, ::-1], n_clusters=2), ValueError, "same sets"),
    (lambda: cluster(SCORES[:3], n_clusters=2), ValueError, "square"),
    (lambda: cluster(np.zeros((0, 0)), n_clusters=1), ValueError, "no sets"),
    (lambda: cluster(-SCORES, n_clusters=2), ValueError, "at least 0.0"),
    (lambda: cluster(SCORES.tolist(), n_clusters=2), TypeError, "list"),
])
def test_bad_arguments_are_named(call, error, words):
    with pytest.raises(error, match=words):
        call()


def test_cluster_of_a_similarity_frame():
    index = vantrel_index.AncestorIndex.from_triples(
        [("a", "is_a", "r"), ("b", "is_a", "r"), ("a1", "is_a", "a"), ("a2", "is_a", "a"),
         ("b1", "is_a", "b"), ("b2", "is_a", "b")])
    frames = pytest.importorskip("vantrel_index.frames")
    sets = {"x": {"a1"}, "y": {"b1"}, "z": {"a2"}, "w": {"b2", "b1"}}
    frame = frames.similarity_frame(index, sets, measure="resnik", method="bma")
    assert cluster(frame, n_clusters=2).to_dict() == {"x": 0, "y": 1, "z": 0, "w": 1}
    matrix = index.set_similarity_matrix(sets, measure="resnik", method="bma")
    assert cluster(matrix, n_clusters=2).tolist() == [0, 1, 0, 1]


def test_clustermap_masks_the_diagonal_and_marks_clusters():
    pytest.importorskip("matplotlib")
    from vantrel_index import plot
    figure = plot.clustermap(FRAME, n_clusters=2, measure="resnik", method="bma",
                             figsize=(6, 6))
    axes = figure.axes[0]
    rows = [label.get_text() for label in axes.get_yticklabels()]
    assert [name[0] for name in rows] in (list("aaabb"), list("bbaaa"))
    image = axes.get_images()[0]
    # The colour scale spans the pairs, not the self-scores (up to 6.5).
    assert image.get_clim() == (0.1, 5.0)
    cells = image.get_array()
    assert cells.mask.diagonal().all() and not cells.mask.sum() > len(NAMES)
    assert figure.axes[1].get_ylabel() == "Resnik similarity, BMA (bits)"  # the colour bar
    # A box per cluster, strips numbered 0 and 1.
    assert len(axes.patches) == 2 * 2
    strip_numbers = {text.get_text() for other in figure.axes for text in other.texts}
    assert strip_numbers == {"0", "1"}
    # The cut is drawn between the merge of the two blocks and the one before.
    tree = similarity_linkage(SCORES)
    (cut,) = {float(x) for x in figure.axes[2].lines[0].get_xdata()}
    assert tree[-2, 2] < cut < tree[-1, 2]
    # With the diagonal shown and the scale given.
    kept = plot.clustermap(FRAME, mask_diagonal=False, vmin=0.0, vmax=10.0, figsize=(4, 4))
    image = kept.axes[0].get_images()[0]
    assert image.get_clim() == (0.0, 10.0) and not np.ma.getmaskarray(image.get_array()).any()
    with pytest.raises(ValueError, match="against themselves"):
        plot.clustermap(FRAME.iloc[:3], n_clusters=2)
