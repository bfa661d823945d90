#!/usr/bin/env bash
# Checks that a wheel is self-contained and loads on old Linux systems:
#   bash scripts/check-wheel.sh WHEEL PYTHON
# auditwheel must give it a manylinux tag no newer than VANTREL_MAX_GLIBC
# (default 2.28) and find no external abseil or simdjson library, and in the
# environment of PYTHON (where the wheel is installed) every such library the
# modules load must come from inside the wheel.
set -euo pipefail
wheel=$1
python=$2
max_glibc=${VANTREL_MAX_GLIBC:-2.28}
cd "$(dirname "$0")/.." && repo=$PWD && cd - >/dev/null
# auditwheel from PATH, else from the wheel builds' tool environment.
auditwheel=$(command -v auditwheel || echo "$repo/build/wheels/tools/bin/auditwheel")
[[ -x $auditwheel ]] || { echo "no auditwheel: run scripts/build-wheels.sh first" >&2; exit 1; }
# The shared libraries from Debian that the wheel must carry.
bundled='libabsl|libsimdjson'
report=$("$auditwheel" show "$wheel")
echo "$report"
tag=$(grep -o 'manylinux_[0-9]*_[0-9]*' <<<"$report" | head -n 1 || true)
[[ -n $tag ]] || { echo "no manylinux tag" >&2; exit 1; }
glibc=$(sed -E 's/manylinux_([0-9]+)_([0-9]+)/\1.\2/' <<<"$tag")
if [[ $(printf '%s\n%s\n' "$glibc" "$max_glibc" | sort -V | tail -n 1) != "$max_glibc" ]]; then
  echo "$wheel needs glibc $glibc, newer than $max_glibc; the glibc calls above it:" >&2
  bash "$repo/scripts/newer-glibc-symbols.sh" "$wheel" "$max_glibc" >&2
  exit 1
fi
# The external libraries auditwheel lists are those the wheel does not hold.
if sed -n '/external shared libraries/,$p' <<<"$report" | grep -Eq "$bundled"; then
  echo "the wheel needs an abseil or simdjson library from outside it" >&2
  exit 1
fi
site=$("$python" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')
modules=$("$python" -c 'import vantrel, vantrel_index._native as n; print(vantrel.__file__, n.__file__)')
status=0
for module in $modules; do
  while read -r name _ path _; do
    [[ $name =~ ^($bundled) ]] || continue
    case $path in
      "$site"/*) ;;
      *) echo "$module loads $name from $path, outside the wheel" >&2; status=1 ;;
    esac
  done < <(ldd "$module")
done
[[ $status -eq 0 ]] && echo "$tag: every abseil and simdjson library of the modules is inside the wheel"
exit $status
