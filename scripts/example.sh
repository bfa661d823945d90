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

# Names to ids through the ontology's names and synonyms (index.find). A
# command line that takes names (--query-names) makes this lookup one option
# of the call below; one that writes the evidence itself (--evidence) takes
# the place of --explain and the awk below.
terms=$("$python" - "$obo" "${names[@]}" <<'PY'
import sys
from vantrel_index import AncestorIndex
index = AncestorIndex.from_obo(sys.argv[1])
ids = []
for name in sys.argv[2:]:
    found = index.find(name)
    if not found:
        sys.exit(f"no term named {name!r} in {sys.argv[1]}")
    print(f"  {name} = {found[0]}", file=sys.stderr)
    ids.append(found[0])
print(",".join(ids))
PY
)
echo "== the patient against every $sources disease of $(basename "$hpoa"): the 10 best"
compare "$hpoa" --ontology "$obo" --annotations "$hpoa" --sources "$sources" \
  --measure resnik --method funsimavg --query-terms "$terms" --top 10 --labels \
  --pvalues "$samples" --explain "$out/evidence.tsv" --plot "$out/ranking.png" \
  --output "$out/ranking.tsv"
cut -f3-5,9,10 "$out/ranking.tsv" | column -t -s $'\t'
echo "(p-values from $samples random patients of the same size: none can be below 1/$((samples + 1)))"
echo
echo "== the evidence for the best disease: each patient term's best match"
best=$(sed -n 2p "$out/ranking.tsv" | cut -f3)
awk -F'\t' -v best="$best" 'NR == 1 || $3 == best' "$out/evidence.tsv" |
  cut -f6,8,10,11 | column -t -s $'\t'
echo
echo "The ranking, drawn: $out/ranking.png; every disease's evidence: $out/evidence.tsv"
echo "Documentation: bash scripts/docs.sh builds the site into build/site/index.html."
