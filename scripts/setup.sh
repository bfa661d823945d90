#!/usr/bin/env bash
# Installs what building and testing vantrel needs on a fresh Debian machine:
# the compiler tool chain, abseil, simdjson, zlib, nlohmann-json and GoogleTest from
# Debian, and the Python test tools from PyPI. Extra Debian packages may be
# named as arguments; --no-python (first) leaves the calling Python alone
# (the wheel builds, which work in environments of their own). Safe to run
# again; it skips what is already there.
set -euo pipefail
with_python=1
if [[ "${1:-}" == "--no-python" ]]; then
  with_python=0
  shift
fi

debian_packages=(g++ cmake ninja-build libabsl-dev libsimdjson-dev zlib1g-dev libgtest-dev nlohmann-json3-dev binutils "$@")
missing=()
for package in "${debian_packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

((with_python)) || exit 0
python3 -m pip install --quiet --disable-pip-version-check --root-user-action=ignore \
  "scikit-build-core>=0.8" pytest pytest-timeout hypothesis mypy
