"""explain on real data: a 10-term patient against each of a sample of OMIM
diseases, against set_similarity of the same pairs (the score alone) and a
Python explanation written over index.resnik and index.mica.

Run: PYTHONPATH=build/dev python3 benchmarks/bench_explain.py
"""

import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from harness import compare, format_seconds  # noqa: E402
from data_builders.real_data import disease_sample, hpo_dir, omim_diseases, patient_set  # noqa: E402

from vantrel_index import AncestorIndex, read_hpoa  # noqa: E402


def python_explain(index, patient, disease):
    """What a user would write: best match per patient term, with its MICA."""
    rows = []
    for term in patient:
        best, match = 0.0, None
        for other in disease:
            score = index.resnik(term, other)
            if score > best:
                best, match = score, other
        rows.append((term, match, best, index.mica(term, match)[0] if match else None))
    return rows


def per_call(function, calls):
    start = time.perf_counter()
    for _ in range(calls):
        function()
    return (time.perf_counter() - start) / calls


def main():
    data = hpo_dir()
    index = AncestorIndex.from_obo(data / "hp.obo")
    omim = read_hpoa(data / "phenotype.hpoa", sources={"OMIM"})
    index = index.with_annotation_ic(omim, unknown="skip")
    patient = patient_set(10)
    diseases = omim_diseases()
    sample = [diseases[name] for name in disease_sample(300)]
    sizes = [len(terms) for terms in sample]
    print(f"patient of {len(patient)} terms; {len(sample)} diseases of median "
          f"{statistics.median(sizes):.0f} terms (max {max(sizes)})")

    def explain_all():
        for disease in sample:
            index.explain(patient, disease)

    def score_all():
        for disease in sample:
            index.set_similarity(patient, disease)

    def python_all():
        for disease in sample:
            python_explain(index, patient, disease)

    # Each disease timed alone (best of 3 runs of 100 calls): the target is
    # one patient against one disease.
    each = sorted(min(per_call(lambda: index.explain(patient, disease), 100) for _ in range(3))
                  for disease in sample)
    print(f"explain, one disease: median {format_seconds(statistics.median(each))}, "
          f"90th percentile {format_seconds(each[int(0.9 * len(each))])}, "
          f"max {format_seconds(each[-1])}")
    compare("explain vs set_similarity (score only)", explain_all, score_all, repeats=7)
    compare("explain vs Python best matches", explain_all, python_all, repeats=5)
    largest = max(sample, key=len)
    print(f"largest disease ({len(largest)} terms): "
          f"{format_seconds(per_call(lambda: index.explain(patient, largest), 2000))}")


if __name__ == "__main__":
    main()
