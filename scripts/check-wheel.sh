#!/usr/bin/env bash
# Checks that a wheel is self-contained:
#   bash scripts/check-wheel.sh WHEEL PYTHON
# auditwheel must give it a manylinux tag and find no external abseil or
# simdjson library, and in the environment of PYTHON (where the wheel is
# installed) every such library the modules load must come from inside the
# wheel.
set -euo pipefail
wheel=$1
python=$2
# The shared libraries from Debian that the wheel must carry.
bundled='libabsl|libsimdjson'
report=$(python3 -m auditwheel show "$wheel")
echo "$report"
grep -q 'manylinux_' <<<"$report" || { echo "no manylinux tag" >&2; exit 1; }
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
[[ $status -eq 0 ]] && echo "every abseil and simdjson library of the modules is inside the wheel"
exit $status
