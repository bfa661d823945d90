#!/usr/bin/env bash
# Lists the glibc symbols that a wheel's shared objects need at a version
# newer than a given one, one "FILE NAME@GLIBC_X.Y" a line:
#   bash scripts/newer-glibc-symbols.sh WHEEL [VERSION]     (default 2.17)
# Each one is a call to wrap in the portable build (cmake/portable/ and the
# wrap list in CMakeLists.txt) before the wheel can get an older tag.
set -euo pipefail
wheel=$(realpath "$1")
ceiling=${2:-2.17}
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && python3 -m zipfile -e "$wheel" .)
while read -r object; do
  # objdump -T: a needed symbol's line holds *UND* and ends in
  # "(GLIBC_X.Y) NAME" or "GLIBC_X.Y NAME".
  objdump -T "$object" | awk '/\*UND\*/ && $(NF-1) ~ /^\(?GLIBC_/ {
      version = $(NF-1); gsub(/[()]/, "", version); print version, $NF }' | sort -u |
    while read -r version name; do
      number=${version#GLIBC_}
      if [[ $(printf '%s\n%s\n' "$number" "$ceiling" | sort -V | tail -n 1) != "$ceiling" ]]; then
        echo "${object#"$unpacked"/} $name@$version"
      fi
    done
done < <(find "$unpacked" -name '*.so*' -type f | sort)
