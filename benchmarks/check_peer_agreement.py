"""Lin, Resnik, Jiang-Conrath, relevance, the information coefficient and
GraphIC of vantrel_index against the peer hpo3, on the same files.

Both load hp.obo and phenotype.hpoa (OMIM rows without NOT); the peer's IC
kind "omim" is -ln(share of OMIM diseases at or below a term), ours is
-log2 of the same share, so our Resnik should be the peer's divided by ln 2
and Lin should be equal. The peer stores IC as float32, so agreement is to
about 1e-7 relative. The peer gives a term no disease reaches IC 0.0 where
ours has none (NaN): Lin of such pairs is compared only where both are
defined and reported separately.

Run: PYTHONPATH=build/dev python3 benchmarks/check_peer_agreement.py
"""

import json
import math
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from data_builders.real_data import agreement_pairs, hpo_dir, run_peer  # noqa: E402

import vantrel_index  # noqa: E402


def compare(pairs=None):
    """The largest differences over the pairs: a dict of figures."""
    pairs = agreement_pairs() if pairs is None else pairs
    data = hpo_dir()
    index = vantrel_index.load(data / "hp.obo", data / "phenotype.hpoa", sources={"OMIM"})
    with tempfile.TemporaryDirectory() as directory:
        out = os.path.join(directory, "pairs.json")
        run_peer("pairs", repeats=1, inputs={"pairs": [list(p) for p in pairs]}, out=out)
        with open(out, encoding="utf-8") as handle:
            rows = json.load(handle)
    figures = {"pairs": len(rows), "resnik_max_abs": 0.0, "resnik_max_rel": 0.0,
               "lin_max_abs": 0.0, "lin_compared": 0, "lin_ours_nan": 0, "lin_other": []}
    for row in rows:
        a, b = row["a"], row["b"]
        ours = index.resnik(a, b)
        theirs = row["resnik"] / math.log(2)
        figures["resnik_max_abs"] = max(figures["resnik_max_abs"], abs(ours - theirs))
        if theirs:
            figures["resnik_max_rel"] = max(figures["resnik_max_rel"], abs(ours - theirs) / theirs)
        lin = index.lin(a, b)
        if math.isnan(lin):
            figures["lin_ours_nan"] += 1
            if row["ic_a"] and row["ic_b"]:
                figures["lin_other"].append((a, b, lin, row["lin"]))
            continue
        figures["lin_compared"] += 1
        figures["lin_max_abs"] = max(figures["lin_max_abs"], abs(lin - row["lin"]))
    for ours_name, theirs_name in PEER_NAMES.items():
        figures.update(largest_difference(index, rows, ours_name, theirs_name))
    figures["graphic_without_the_terms_max_abs"] = max(
        abs(graphic_without_the_terms(index, row["a"], row["b"]) - row["graphic"])
        for row in rows)
    return figures


def graphic_without_the_terms(index, a, b):
    """GraphIC as the peer computes it: both terms left out of both ancestor
    sets, so a term against one of its ancestors scores 1.0 whenever the
    ancestors above them are the same."""
    if a == b:
        return 1.0
    def ic(term):
        value = index.information_content(term)
        return 0.0 if math.isnan(value) else value
    first = index.ancestors(a) - {a, b}
    second = index.ancestors(b) - {a, b}
    union = sum(ic(t) for t in first | second)
    return sum(ic(t) for t in first & second) / union if union > 0 else 0.0


# Our measures and the peer's names for the same formulas.
PEER_NAMES = {"jiang_conrath": "jc", "relevance": "rel", "ic_coefficient": "ic",
              "graphic": "graphic"}


def largest_difference(index, rows, ours_name, theirs_name):
    """The largest absolute difference over the pairs both define, the pair
    it is met at, and how many pairs only one side defines."""
    measure = getattr(index, ours_name)
    worst, at, undefined = 0.0, None, 0
    for row in rows:
        ours, theirs = measure(row["a"], row["b"]), row[theirs_name]
        if math.isnan(ours) or theirs is None or math.isnan(theirs):
            undefined += 1
            continue
        if abs(ours - theirs) > worst:
            worst, at = abs(ours - theirs), (row["a"], row["b"], ours, theirs)
    return {f"{ours_name}_max_abs": worst, f"{ours_name}_worst_pair": at,
            f"{ours_name}_undefined": undefined}


if __name__ == "__main__":
    for name, value in compare().items():
        print(f"{name:<16} {value}")
