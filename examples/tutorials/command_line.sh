#!/usr/bin/env bash
# The command line on the bundled data: the batch comparison of set1 with
# every set, then the index options (a measure, annotations, all against all).
set -euo pipefail
cd "$(dirname "$0")/../.."
vantrel-compare examples/associations.csv examples/closure.csv --top 3
vantrel-compare tests/data/small.gaf --ontology tests/data/small.obo --relations part_of \
  --annotations tests/data/small.gaf --measure resnik --method bma --all-vs-all --top 2
