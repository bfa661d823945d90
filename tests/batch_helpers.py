"""Helpers for the batch-run tests: files on disk and their records."""

import vantrel


def write(directory, name, content):
    """Writes `content` (str as UTF-8, or bytes as given) and returns the path."""
    path = directory / name
    path.write_bytes(content.encode() if isinstance(content, str) else content)
    return str(path)


def records_by_id(records):
    by_id = {record.get_set_id(): record for record in records}
    assert len(by_id) == len(records), "a set id has more than one record"
    return by_id


def run_files(directory, associations, closure):
    """run() on the two contents; the records by set id."""
    return records_by_id(vantrel.run(write(directory, "associations.csv", associations),
                                     write(directory, "closure.csv", closure)))
