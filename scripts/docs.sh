#!/usr/bin/env bash
# Builds the documentation site into build/site and checks it:
#   bash scripts/docs.sh
# MkDocs with mkdocstrings (numpy docstrings), strict: a broken link or
# reference, or any warning, fails the build. Also runs every tutorial
# script and the doctests of the package's docstrings. The tools live in an
# environment of their own (build/docs/env); the package is the development
# build (build/dev, made or brought up to date here), or the build folder
# named by VANTREL_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
env=build/docs/env
if [[ ! -x $env/bin/mkdocs ]]; then
  rm -rf "$env" && python3 -m venv "$env"
  "$env/bin/python" -m pip install --quiet --disable-pip-version-check \
    "mkdocs>=1.6,<2" "mkdocs-material>=9.5" "mkdocstrings-python>=1.10" \
    numpy pytest pandas "dask[array,dataframe]" distributed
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

echo "site:"
NO_MKDOCS_2_WARNING=1 "$env/bin/mkdocs" build --strict --quiet
echo "the site is in build/site (open build/site/index.html)"
