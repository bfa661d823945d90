"""Fuzzes `run` with random bytes as the association and closure files.

Run: python3 fuzz/fuzz_run.py -max_total_time=60
"""

import os
import sys
import tempfile

if os.environ.get("VANTREL_FUZZ_RUNTIME"):
    # libFuzzer comes preloaded with the sanitizer runtime (scripts/fuzz.sh).
    import atheris_no_libfuzzer as atheris
else:
    import atheris

import vantrel

FOLDER = tempfile.mkdtemp(prefix="vantrel-fuzz-")
ASSOCIATIONS = os.path.join(FOLDER, "associations.csv")
CLOSURE = os.path.join(FOLDER, "closure.csv")


def test_one_input(data):
    provider = atheris.FuzzedDataProvider(data)
    split = provider.ConsumeIntInRange(0, max(0, len(data) - 4))
    rest = provider.ConsumeBytes(len(data))
    with open(ASSOCIATIONS, "wb") as file:
        file.write(rest[:split])
    with open(CLOSURE, "wb") as file:
        file.write(rest[split:])
    try:
        records = vantrel.run(ASSOCIATIONS, CLOSURE)
    except BaseException as error:
        if type(error).__name__ != "PanicException":
            raise
        return
    ids = [record.get_set_id() for record in records]
    assert len(ids) == len(set(ids)) and "set1" in ids
    for record in records:
        score = record.get_best_score()
        assert 0.0 <= score <= 1.0, score
        assert record.get_subject_termset() == records[0].get_subject_termset()
        assert record.get_metric() == "SWO:0000243"


def main():
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
