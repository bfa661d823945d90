"""Hostile input: build times should grow linearly with input size.

Prints the time per item at sizes n, 2n, 4n for inputs crafted against hash
tables and parsers: identifiers that share a long prefix, identifiers that
all have one length, very long fields and lines, and a file that is one
field of many megabytes. A growing time per item would show quadratic
behaviour.
"""

import os
import tempfile
import time

import vantrel

PREFIX = "http://purl.obolibrary.org/obo/" + "X" * 200 + "_"


def timed(call):
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def scaling(label, make_input, run, sizes=(25_000, 50_000, 100_000)):
    cells = []
    for size in sizes:
        data = make_input(size)
        seconds = timed(lambda: run(data))
        cells.append(f"n={size:>7}: {seconds / size * 1e9:8.1f} ns/item")
    print(f"{label:<40} " + "   ".join(cells))


def long_prefix_triples(size):
    return [(f"{PREFIX}{n:09d}", "is_a", f"{PREFIX}{n // 3:09d}") for n in range(size)]


def one_length_triples(size):
    # Every identifier has the same length and differs only in its last bytes.
    return [(f"T{n:020d}", "is_a", f"T{n // 7:020d}") for n in range(size)]


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)
    return path


def main():
    print("relationships_to_closure_table")
    scaling("ids with a 230-byte shared prefix", long_prefix_triples,
            vantrel.relationships_to_closure_table)
    scaling("ids of one length", one_length_triples, vantrel.relationships_to_closure_table)

    with tempfile.TemporaryDirectory() as folder:
        def batch_files(size):
            ids = [f"{PREFIX}{n:09d}" for n in range(size)]
            closure = "".join(f"{term},{term}\n{term},{PREFIX}ROOT\n" for term in ids)
            associations = "".join(f"set{n % 1000 + 1},{term}\n" for n, term in enumerate(ids))
            return (write(folder, f"a{size}.csv", associations),
                    write(folder, f"c{size}.csv", closure))

        print("\nrun")
        scaling("files of long-prefix ids", batch_files, lambda paths: vantrel.run(*paths))

        def one_field(size):
            # set1's one term is a single field of `size` * 100 bytes.
            term = "x" * (size * 100)
            return (write(folder, f"big_a{size}.csv", f"set1,{term}\n"),
                    write(folder, f"big_c{size}.csv", f"{term},{term}\n"))

        scaling("one field of 2.5 to 10 MB", one_field, lambda paths: vantrel.run(*paths))

        def long_quoted(size):
            term = '"' + 'a""b,\n' * (size * 10) + '"'
            return (write(folder, f"q_a{size}.csv", f"set1,{term}\n"),
                    write(folder, f"q_c{size}.csv", f"{term},R\n"))

        scaling("one quoted field with escapes", long_quoted, lambda paths: vantrel.run(*paths))


if __name__ == "__main__":
    main()
