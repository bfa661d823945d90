"""Fuzzes every module function with random nested Python values.

Run: python3 fuzz/fuzz_functions.py -max_total_time=60
(see scripts/fuzz.sh for the sanitizer build). Any outcome but a crash, a
hang or a sanitizer report is acceptable: results are checked for their type.
"""

import math
import os
import sys

if os.environ.get("VANTREL_FUZZ_RUNTIME"):
    # libFuzzer comes preloaded with the sanitizer runtime (scripts/fuzz.sh).
    import atheris_no_libfuzzer as atheris
else:
    import atheris

with atheris.instrument_imports():
    from values import Values

import vantrel

FUNCTIONS = [getattr(vantrel, name) for name in vantrel.__all__ if name != "run"]
KEYWORDS = ["set1", "set2", "map", "entity1", "entity2", "closure_table", "predicates",
            "list_of_tuples", "input_file", "closure_file", "other"]
RESULT_TYPES = {
    "jaccard_similarity": float, "semantic_jaccard_similarity": float,
    "max_information_content": float, "phenomizer_score": float,
    "mrca_and_score": tuple, "get_intersection": set,
    "relationships_to_closure_table": dict,
}


def shaped_arguments(values, name):
    """Mostly well-typed arguments, so calls get past the conversions."""
    if name in ("jaccard_similarity", "get_intersection"):
        return [values.term_set(0), values.term_set(0)]
    if name in ("semantic_jaccard_similarity", "max_information_content"):
        args = [values.nested_map(0, lambda d: values.nested_map(d, values.term_set)),
                values.text(), values.text()]
        if values.pick(2):
            args.append(values.term_set(0) if values.pick(3) else None)
        return args
    if name == "phenomizer_score":
        return [values.nested_map(0, values.score_map), values.term_set(0), values.term_set(0)]
    if name == "mrca_and_score":
        return [values.score_map(0)]
    return [values.triples(0)]


def test_one_input(data):
    provider = atheris.FuzzedDataProvider(data)
    values = Values(provider)
    function = FUNCTIONS[values.pick(len(FUNCTIONS))]
    if values.pick(3):
        args = shaped_arguments(values, function.__name__)
        kwargs = {}
    else:
        args = [values.any() for _ in range(values.pick(6))]
        kwargs = {KEYWORDS[values.pick(len(KEYWORDS))]: values.any()
                  for _ in range(values.pick(3))}
    try:
        result = function(*args, **kwargs)
    except (TypeError, ValueError, OverflowError, UnicodeEncodeError):
        return
    except BaseException as error:
        if type(error).__name__ != "PanicException":
            raise
        return
    assert isinstance(result, RESULT_TYPES[function.__name__]), (function, result)
    if isinstance(result, float) and function.__name__ != "phenomizer_score":
        assert math.isnan(result) or result >= 0.0


def main():
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
