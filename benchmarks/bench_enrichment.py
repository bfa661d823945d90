"""Enrichment and term reduction on GO: vantrel against goatools 1.6.7.

    python3 benchmarks/bench_enrichment.py [--rounds 2] [--repeats 20]
                                           [--skip-peer]

Data: go.obo and human.gaf of benchmarks/go_files.py (go-basic 2022-07-01,
human gene2go 2022-09-12). Both sides read the biological-process lines
with ND (and NOT) lines dropped, genes keyed by Entrez id (DB Object ID),
terms outside the ontology dropped, propagation over is_a only (goatools'
default; its `relationships=` option adds part_of and the others, ours
`from_obo(relations=...)`). The population is every such gene (18.7k).

- Two seeded studies of 200 genes: drawn at random from the population,
  and 150 genes of G protein-coupled receptor signalling (GO:0007186) with
  50 drawn at random (q-values far into the tail).
- goatools runs in its own virtual environment (goatools 1.6.7 from PyPI,
  venvs/goatools of the data folder, see data_builders/cache.py), one
  subprocess per round: it builds one
  GOEnrichmentStudy per alternative (its population preparation, timed)
  and runs each study. Ours, in the same rounds: prepare the population
  (`prepare` and the first study), then each study with the population
  kept.
- Agreement, for alternative "greater" and "two-sided": the same tested
  terms, identical counts (k, n, K, N), p-values and BH q-values equal
  within 1e-9 relative.
- reduce_terms of 1,000 terms (relevance, threshold 0.7) against the same
  rule written in Python over `index.relevance`.

The machine is shared: figures are noisy; ratios come from the same rounds.
CPU seconds of our calls are printed beside their wall time.
"""

import argparse
import json
import math
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from data_builders import go_files  # noqa: E402
from data_builders import real_data  # noqa: E402
from harness import fmt, timed  # noqa: E402
from vantrel_index import AncestorIndex, read_gaf  # noqa: E402

ALTERNATIVES = ("greater", "two-sided")
SIGNALLING = "GO:0007186"


def load_ours(obo, gaf):
    index = AncestorIndex.from_obo(obo)
    genes = read_gaf(gaf, aspect="P", exclude_evidence={"ND"}, key="id")
    return index, {gene: {t for t in terms if t in index} for gene, terms in genes.items()}


def studies(index, genes):
    """The seeded study sets, by name: gene ids, sorted."""
    rng = random.Random(real_data.SEED + 7)
    population = sorted(g for g, terms in genes.items() if terms)
    signalling = sorted(g for g in population
                        if any(SIGNALLING in index.ancestors(t) for t in genes[g]))
    chosen = set(rng.sample(signalling, 150))
    chosen.update(rng.sample(sorted(set(population) - chosen), 50))
    return {"random": sorted(rng.sample(population, 200)), "signalling": sorted(chosen)}


def run_peer(obo, gaf, job, repeats, out):
    python = real_data._venv_python("goatools", "goatools==1.6.7", "goatools")
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as stream:
        json.dump(job, stream)
    try:
        done = subprocess.run([str(python), str(Path(__file__).with_name("peer_goatools.py")),
                               "--obo", str(obo), "--gaf", str(gaf), "--input", stream.name,
                               "--repeats", str(repeats), "--out", out],
                              check=True, capture_output=True, text=True)
    finally:
        os.unlink(stream.name)
    return json.loads(done.stdout.splitlines()[-1])


def plain_reduce(index, terms, scores, threshold):
    """reduce_terms' rule as a user would write it over index.relevance."""
    order = sorted(range(len(terms)), key=lambda i: (scores[i], terms[i]))
    representatives, groups = [], []
    for i in order:
        for g, representative in enumerate(representatives):
            if index.relevance(representative, terms[i]) >= threshold:
                groups[g].append(terms[i])
                break
        else:
            representatives.append(terms[i])
            groups.append([terms[i]])
    return list(zip(representatives, groups))


def relative_gap(a, b):
    if a == b:
        return 0.0
    return abs(a - b) / max(abs(a), abs(b))


def agreement(ours_results, peer_results):
    print("\nAgreement with goatools (is_a, ND dropped, BH over every tested term)")
    for key, theirs in peer_results.items():
        ours = {r.term: r for r in ours_results[key]}
        shared = set(ours) & set(theirs)
        count_diff = sum(1 for t in shared if (ours[t].study_count, ours[t].study_size,
                                               ours[t].population_count,
                                               ours[t].population_size) != tuple(theirs[t][:4]))
        p_gap = max(relative_gap(ours[t].p_value, theirs[t][4]) for t in shared)
        q_gap = max(relative_gap(ours[t].q_value, theirs[t][5]) for t in shared)
        smallest = min(ours[t].p_value for t in shared)
        print(f"  {key:<22} terms ours {len(ours):,} goatools {len(theirs):,} shared "
              f"{len(shared):,}; counts differ {count_diff}; largest relative gap p "
              f"{p_gap:.2g}, q {q_gap:.2g}; smallest p {smallest:.3g}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--repeats", type=int, default=20)
    parser.add_argument("--skip-peer", action="store_true")
    args = parser.parse_args()
    obo, gaf = go_files.go_files()
    index, genes = load_ours(obo, gaf)
    chosen = studies(index, genes)
    job = {"studies": chosen, "alternatives": list(ALTERNATIVES)}
    ours_prepare, ours_study, peer_prepare, peer_study = [], {}, [], {}
    ours_prepare_cpu, ours_study_cpu = [], {}
    ours_results, peer_results = {}, {}
    with tempfile.TemporaryDirectory() as directory:
        out = os.path.join(directory, "peer.json")
        for round_number in range(args.rounds):
            print(f"round {round_number + 1} of {args.rounds}", file=sys.stderr, flush=True)
            if not args.skip_peer:
                report = run_peer(obo, gaf, job, 1, out)
                for key, run in report["runs"].items():
                    peer_study.setdefault(key, []).extend(run["seconds"])
                    peer_prepare.append(run["prepare_seconds"])
                with open(out, encoding="utf-8") as stream:
                    peer_results = json.load(stream)
            for alternative in ALTERNATIVES:
                start, cpu = time.perf_counter(), time.process_time()
                prepared = index.prepare(genes)
                first = next(iter(chosen.values()))
                index.enrichment(prepared, first, alternative=alternative)
                ours_prepare.append(time.perf_counter() - start)
                ours_prepare_cpu.append(time.process_time() - cpu)
                for name, study in chosen.items():
                    key = f"{alternative}/{name}"
                    walls, cpus = timed(lambda: index.enrichment(prepared, study,
                                                                 alternative=alternative),
                                        args.repeats)
                    ours_study.setdefault(key, []).extend(walls)
                    ours_study_cpu.setdefault(key, []).extend(cpus)
                    ours_results[key] = index.enrichment(prepared, study, alternative=alternative)

    tested = len(next(iter(ours_results.values())))
    print(f"\nGO {obo.name} + {gaf.name}: {len(genes):,} genes with BP lines, {tested:,} "
          f"terms tested; medians over every timed call")
    line = (f"{'prepare the population':<40} ours {fmt(statistics.median(ours_prepare))} "
            f"(cpu {fmt(statistics.median(ours_prepare_cpu))})")
    if peer_prepare:
        peer = statistics.median(peer_prepare)
        line += f"   goatools {fmt(peer)}   x{peer / statistics.median(ours_prepare):7.1f}"
    print(line)
    for key, walls in ours_study.items():
        ours = statistics.median(walls)
        line = (f"{'200-gene study, ' + key:<40} ours {fmt(ours)} "
                f"(cpu {fmt(statistics.median(ours_study_cpu[key]))})")
        if key in peer_study:
            peer = statistics.median(peer_study[key])
            line += f"   goatools {fmt(peer)}   x{peer / ours:7.1f}"
        print(line, flush=True)

    # reduce_terms: 1,000 terms of the signalling study, scored by p-value.
    results = ours_results["greater/signalling"][:1000]
    terms = [r.term for r in results]
    scores = [r.p_value for r in results]
    ours_times, ours_cpu = timed(lambda: index.reduce_terms(terms, scores), 5)
    plain_times = timed(lambda: plain_reduce(index, terms, scores, 0.7), 1)[0]
    groups = index.reduce_terms(terms, scores)
    same = [(g.representative, list(g.members)) for g in groups] == \
        plain_reduce(index, terms, scores, 0.7)
    print(f"{'reduce_terms, 1,000 terms (relevance)':<40} ours {fmt(statistics.median(ours_times))}"
          f" (cpu {fmt(statistics.median(ours_cpu))})"
          f"   python {fmt(statistics.median(plain_times))}   x"
          f"{statistics.median(plain_times) / statistics.median(ours_times):7.1f}; "
          f"{len(groups)} groups, same as the plain rule: {same}")
    if peer_results:
        agreement(ours_results, peer_results)


if __name__ == "__main__":
    main()
