#!/usr/bin/env bash
# Builds the documentation site into build/site and checks it:
#   bash scripts/docs.sh
# MkDocs with mkdocstrings (numpy docstrings), strict: a broken link or
# reference, or any warning, fails the build. Also runs every tutorial
# script and guide script (examples/guides/: their printed output and figures
# go into the guide pages), the doctests of the package's docstrings, and a
# check that every public name of the API has an entry in the built
# reference (docs/check_reference.py). The tools live in an
# environment of their own (build/docs/env); the package is the development
# build (build/dev, made or brought up to date here), or the build folder
# named by VANTREL_BUILD_DIR.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
repo=$PWD
env=build/docs/env
requirements=("mkdocs>=1.6,<2" "mkdocs-material>=9.5" "mkdocstrings-python>=1.10"
  numpy pytest pandas "dask[array,dataframe]" distributed matplotlib scipy)
if [[ ! -x $env/bin/mkdocs || "$(cat "$env/requirements" 2>/dev/null)" != "${requirements[*]}" ]]; then
  [[ -x $env/bin/python ]] || python3 -m venv "$env"
  "$env/bin/python" -m pip install --quiet --disable-pip-version-check "${requirements[@]}"
  echo "${requirements[*]}" >"$env/requirements"
fi
build=${VANTREL_BUILD_DIR:-build/dev}
[[ -n ${VANTREL_BUILD_DIR:-} ]] || bash scripts/dev-build.sh >/dev/null
build=$(cd "$build" && pwd)
export PYTHONPATH="$build"
python="$repo/$env/bin/python"

echo "tutorials:"
for script in examples/tutorials/*.py; do
  echo "  $script"
  "$python" "$script" >/dev/null
done
echo "  examples/tutorials/command_line.sh"
PATH="$repo/$env/bin:$PATH" bash -c '
  vantrel-compare() { python -m vantrel_compare "$@"; }
  export -f vantrel-compare
  bash examples/tutorials/command_line.sh' >/dev/null

echo "doctests:"
(cd "$build" && PYTHONPATH="$build:$repo/docs" "$python" -m pytest -q -p no:cacheprovider \
  -p doctest_plugin --doctest-modules --doctest-glob='*.md' -o testpaths= \
  vantrel_index "$repo/docs/install.md" | tail -n 15)

# The extension module's functions are documented in its stub file (their
# own docstrings are the text signatures alone): its examples run against
# the module.
"$python" -c 'import ast, doctest, sys, vantrel
tree = ast.parse(open(sys.argv[1]).read())
runner = doctest.DocTestRunner()
for node in tree.body:
    text = ast.get_docstring(node) if isinstance(node, ast.FunctionDef) else None
    if text:
        test = doctest.DocTestParser().get_doctest(text, vars(vantrel).copy(), node.name,
                                                   sys.argv[1], node.lineno)
        runner.run(test)
result = runner.summarize(verbose=False)
print(f"vantrel: {result.attempted} examples, {result.failed} failed")
sys.exit(1 if result.failed or not result.attempted else 0)' "$repo/stubs/vantrel-stubs/__init__.pyi"

echo "guides (their output goes into the pages):"
outputs=build/docs/guides
rm -rf "$outputs" && mkdir -p "$outputs"
for script in examples/guides/[!_]*.py; do
  name=$(basename "$script" .py)
  echo "  $script"
  GUIDE_OUTPUT="$repo/$outputs" MPLBACKEND=Agg "$python" "$script" >"$outputs/$name.txt"
  sed 's/^/    /' "$outputs/$name.txt" | grep -m1 -i '^    skipped' || true
done
if [[ -f examples/guides/command_line.sh ]]; then
echo "  examples/guides/command_line.sh"
PATH="$repo/$env/bin:$PATH" GUIDE_OUTPUT="$repo/$outputs" bash -c '
  vantrel-compare() { python -m vantrel_compare "$@"; }
  vantrel-enrich() { python -m vantrel_index._enrich_command "$@"; }
  export -f vantrel-compare vantrel-enrich
  bash examples/guides/command_line.sh' >"$outputs/command_line.txt"
fi

echo "site:"
NO_MKDOCS_2_WARNING=1 "$env/bin/mkdocs" build --strict --quiet
"$python" docs/check_reference.py build/site
echo "the site is in build/site (open build/site/index.html)"
