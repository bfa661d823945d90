"""Reading the real HPO and GO files, and the calls on the index they
give, with two builds of vantrel_index: each operation timed in fresh
processes of each build, alternately, and the ratio of the medians reported
(before / after: above 1 is faster).

Run: python3 benchmarks/compare_builds.py BEFORE_BUILD_DIR AFTER_BUILD_DIR
     (e.g. a build of the main branch and build/dev; both must hold
     vantrel_index). ROUNDS (default 3) sets the rounds; TIMER=cpu times
     CPU seconds of the process instead of wall seconds, steadier on a
     machine others share; ONLY=text keeps the operations whose name holds
     it. Figures are medians of the rounds' medians.
"""

import gzip
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from data_builders.real_data import go_dir, hpo_dir  # noqa: E402

# name -> (setup, timed statement); run with the files' paths in FILES.
OPERATIONS = {
    "from_obo(hp.obo)": ("", "AncestorIndex.from_obo(F['hp.obo'])"),
    "from_obo(hp.obo.gz)": ("", "AncestorIndex.from_obo(F['hp.obo.gz'])"),
    "from_obo(go.obo, part_of)": ("", "AncestorIndex.from_obo(F['go.obo'], relations=('part_of',))"),
    "from_obographs_json(hp.json)": ("", "AncestorIndex.from_obographs_json(F['hp.json'])"),
    "from_closure_file(hp_closure.csv)": ("", "AncestorIndex.from_closure_file(F['hp_closure.csv'])"),
    "from_closure_file(bp_closure.csv)": ("", "AncestorIndex.from_closure_file(F['bp_closure.csv'])"),
    "read_hpoa(phenotype.hpoa, OMIM)": ("", "vantrel_index.read_hpoa(F['phenotype.hpoa'], sources={'OMIM'})"),
    "read_hpoa(phenotype.hpoa.gz, OMIM)":
        ("", "vantrel_index.read_hpoa(F['phenotype.hpoa.gz'], sources={'OMIM'})"),
    "read_gaf(human.gaf)": ("", "vantrel_index.read_gaf(F['human.gaf'])"),
    "read_associations(omim_associations.csv)":
        ("", "vantrel_index.read_associations(F['omim_associations.csv'])"),
    "with_annotation_ic(OMIM)": (
        "index = AncestorIndex.from_obo(F['hp.obo']); "
        "diseases = vantrel_index.read_hpoa(F['phenotype.hpoa'], sources={'OMIM'})",
        "index.with_annotation_ic(diseases)"),
    "load(hp.obo, phenotype.hpoa, OMIM)":
        ("", "vantrel_index.load(F['hp.obo'], F['phenotype.hpoa'], sources={'OMIM'})"),
    "load(hp.obo.gz, phenotype.hpoa.gz, OMIM)":
        ("", "vantrel_index.load(F['hp.obo.gz'], F['phenotype.hpoa.gz'], sources={'OMIM'})"),
}

# Calls on an HPO index with OMIM IC: the per-call path and the kernels.
_HPO_SETUP = (
    "index = vantrel_index.load(F['hp.obo'], F['phenotype.hpoa'], sources={'OMIM'}); "
    "diseases = vantrel_index.read_hpoa(F['phenotype.hpoa'], sources={'OMIM'}); "
    "names = sorted(diseases); terms = sorted({t for s in diseases.values() for t in s "
    "if t in index}); pairs = list(zip(terms[:1000], terms[-1000:])); "
    "patient = list(diseases[names[0]])[:10]; sample = {n: diseases[n] for n in names[:300]}")
OPERATIONS.update({
    "resnik, 1,000 single calls": (_HPO_SETUP, "for a, b in pairs: index.resnik(a, b)"),
    "set_similarity, 300 single calls":
        (_HPO_SETUP, "for n in names[:300]: index.set_similarity(patient, diseases[n])"),
    "pairwise 1,000 x 1,000 terms, 1 thread":
        (_HPO_SETUP, "index.pairwise(terms[:1000], terms[-1000:], threads=1)"),
    "rank patient vs 8,359 OMIM, 1 thread": (_HPO_SETUP, "index.rank(patient, diseases, threads=1)"),
    "300 OMIM all vs all, 1 thread": (_HPO_SETUP, "index.set_similarity_matrix(sample, threads=1)"),
})

CHILD = """
import json, os, statistics, sys, time
import vantrel_index
from vantrel_index import AncestorIndex
F = json.loads(sys.argv[1])
setup, statement, repeats = sys.argv[2], sys.argv[3], int(sys.argv[4])
exec(setup)
code = compile(statement, "<timed>", "exec")
exec(code)  # warm-up
clock = time.process_time if os.environ.get("TIMER") == "cpu" else time.perf_counter
times = []
for _ in range(repeats):
    start = clock()
    exec(code)
    times.append(clock() - start)
print(statistics.median(times))
"""


def files(directory):
    hpo, go = hpo_dir(), go_dir()
    paths = {name: str(hpo / name) for name in
             ("hp.obo", "hp.json", "hp_closure.csv", "phenotype.hpoa", "omim_associations.csv")}
    paths.update({name: str(go / name) for name in ("go.obo", "bp_closure.csv", "human.gaf")})
    for name in ("hp.obo", "phenotype.hpoa"):
        packed = os.path.join(directory, name + ".gz")
        with open(paths[name], "rb") as source, gzip.open(packed, "wb", 6) as target:
            shutil.copyfileobj(source, target)
        paths[name + ".gz"] = packed
    return paths


def median_time(build, paths, setup, statement, repeats):
    env = dict(os.environ, PYTHONPATH=build)
    done = subprocess.run([sys.executable, "-c", CHILD, json.dumps(paths), setup, statement,
                           str(repeats)], capture_output=True, text=True, env=env, check=True)
    return float(done.stdout)


def main():
    before, after = (os.path.abspath(path) for path in sys.argv[1:3])
    rounds = int(os.environ.get("ROUNDS", "3"))
    with tempfile.TemporaryDirectory() as directory:
        paths = files(directory)
        print(f"{'operation':<44} {'before':>9} {'after':>9}   before/after")
        only = os.environ.get("ONLY", "")
        for name, (setup, statement) in OPERATIONS.items():
            if only not in name:
                continue
            timings = {before: [], after: []}
            for _ in range(rounds):
                for build in (before, after):
                    timings[build].append(median_time(build, paths, setup, statement, 5))
            old, new = statistics.median(timings[before]), statistics.median(timings[after])
            print(f"{name:<44} {old * 1e3:7.1f}ms {new * 1e3:7.1f}ms   x{old / new:5.2f}", flush=True)


if __name__ == "__main__":
    main()
