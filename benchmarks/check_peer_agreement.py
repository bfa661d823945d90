"""Lin and Resnik of vantrel_index against the peer hpo3, on the same files.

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

from real_data import agreement_pairs, hpo_dir, run_peer  # noqa: E402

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
    return figures


if __name__ == "__main__":
    for name, value in compare().items():
        print(f"{name:<16} {value}")
