#!/usr/bin/env bash
# The main job on real data: a patient, given by the names of their
# phenotype terms, against every OMIM disease of the HPO annotations; the 10
# best diseases with their names, p-values and q-values, the evidence (each
# patient term's best match in each disease, through which ancestor), and
# the ranking drawn into a file.
#   bash scripts/example.sh              installs vantrel with its plot extra first
#   EXAMPLE_INSTALL=0 bash scripts/example.sh   uses the vantrel already importable
# The HPO files come from the data folder ($VANTREL_DATA, else
# $XDG_CACHE_HOME/vantrel, else ~/.cache/vantrel), fetched there when absent.
# Offline, with nothing there, it runs on the small files bundled in
# tests/data instead (examples/tutorials/patient_vs_diseases.py) and says
# so in one line. Outputs: build/example/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${EXAMPLE_INSTALL:-1} != 0 ]]; then
  bash scripts/setup.sh
  python3 -m pip install --quiet --disable-pip-version-check ".[plot]"
fi
python=${PYTHON:-python3}
compare() { "$python" -m vantrel_compare "$@"; }
out=build/example
mkdir -p "$out"

# The patient, by term names (exact names or synonyms of hp.obo).
names=("Seizure" "Global developmental delay" "Microcephaly" "Hypotonia")
data=${VANTREL_DATA:-${XDG_CACHE_HOME:-$HOME/.cache}/vantrel}/hpo
if [[ ! -f $data/hp.obo || ! -f $data/phenotype.hpoa ]]; then
  "$python" -c 'import sys; sys.path.insert(0, "benchmarks/data_builders")
import real_data; real_data.hpo_dir()' >/dev/null 2>&1 || true
fi
if [[ ! -f $data/hp.obo || ! -f $data/phenotype.hpoa ]]; then
  echo "No HPO files in $data and none could be fetched: the bundled example (tests/data) instead."
  exec "$python" examples/tutorials/patient_vs_diseases.py
fi
obo=$data/hp.obo hpoa=$data/phenotype.hpoa sources=OMIM samples=2000

echo "== the patient against every $sources disease of $(basename "$hpoa"): the 10 best"
# --query-names finds each name among the terms' names and synonyms (an
# unknown or ambiguous name stops with the closest names); --evidence writes
# each patient term's best match in the disease, through which ancestor.
names_list=$(IFS=';'; echo "${names[*]}")
compare "$hpoa" --ontology "$obo" --annotations "$hpoa" --sources "$sources" \
  --measure resnik --method funsimavg --query-names "$names_list" --top 10 --labels \
  --pvalues "$samples" --evidence --plot "$out/ranking.png" --output "$out/ranking.tsv"
"$python" - "$out/ranking.tsv" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
for row in rows:
    print(f"{row['rank']:>3}  {row['object_id']:<12} {float(row['score']):6.3f}  "
          f"p={float(row['p_value']):.1e}  q={float(row['q_value']):.1e}  "
          f"{row['object_label'][:60]}")
print()
print("== the evidence for the best disease: each patient term's best match")
for pair in rows[0]["evidence"].split("; "):
    print("  " + pair)
PY
echo
echo "The ranking, drawn: $out/ranking.png; the table with every row's evidence: $out/ranking.tsv"
echo "Documentation: bash scripts/docs.sh builds the site into build/site/index.html."
