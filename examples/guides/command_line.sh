#!/usr/bin/env bash
# The two commands on the real data of the data folder ($VANTREL_DATA, else
# $XDG_CACHE_HOME/vantrel, else ~/.cache/vantrel); one line and no error
# when it is absent.
set -euo pipefail
data=${VANTREL_DATA:-${XDG_CACHE_HOME:-$HOME/.cache}/vantrel}
for file in hpo/hp.obo hpo/phenotype.hpoa go/go.obo go/human.gaf; do
  [[ -f $data/$file ]] || { echo "skipped: no $data/$file"; exit 0; }
done
work=$(mktemp -d) && trap 'rm -rf "$work"' EXIT

echo '$ vantrel-compare phenotype.hpoa --ontology hp.obo --annotations phenotype.hpoa \'
echo '    --sources OMIM --measure resnik --method funsimavg \'
echo '    --query-terms HP:0001250,HP:0001263,HP:0000252 --top 5 --labels'
vantrel-compare "$data/hpo/phenotype.hpoa" --ontology "$data/hpo/hp.obo" \
  --annotations "$data/hpo/phenotype.hpoa" --sources OMIM --measure resnik \
  --method funsimavg --query-terms HP:0001250,HP:0001263,HP:0000252 --top 5 --labels |
  cut -f1,3-5 | column -t -s $'\t'

echo
printf '%s\n' IFIT1 IFIT3 ISG15 MX1 OAS1 OAS2 RSAD2 IFI44L STAT1 IRF7 >"$work/study.txt"
echo '$ vantrel-enrich study.txt --ontology go.obo --annotations human.gaf --key symbol \'
echo '    --aspect P --exclude-evidence ND --max-q 0.05 --reduce 0.7 --labels'
vantrel-enrich "$work/study.txt" --ontology "$data/go/go.obo" --annotations "$data/go/human.gaf" \
  --key symbol --aspect P --exclude-evidence ND --max-q 0.05 --reduce 0.7 --labels 2>&1 |
  cut -f1,2,4,6,8,10 | head -n 8 | column -t -s $'\t'
