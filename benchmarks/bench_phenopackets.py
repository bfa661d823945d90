"""Reading a folder of phenopackets: vantrel_index.read_phenopacket against
the loop a user would write with json (features only, no checks) and, when
the optional `phenopackets` package is installed, its protobuf classes
filled by protobuf's JSON parser. The packets are generated into a
temporary folder: 1,000 patients of 5 to 25 HP features, a fifth of them
excluded, with labels, subject, metadata and a disease as real packets
carry them.

Run: PYTHONPATH=build/dev python3 benchmarks/bench_phenopackets.py [COUNT]
Figures are medians; on a shared machine they are noisy.
"""

import json
import os
import random
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import compare, format_seconds, time_call  # noqa: E402

from vantrel_index import read_phenopacket  # noqa: E402


def packet(number, rng):
    features = [{"type": {"id": f"HP:{rng.randrange(1, 5_000_000):07d}",
                          "label": f"Feature {rng.randrange(100_000)}"},
                 **({"excluded": True} if rng.random() < 0.2 else {})}
                for _ in range(rng.randrange(5, 26))]
    return {
        "id": f"patient{number}",
        "subject": {"id": f"proband{number}", "sex": "FEMALE",
                    "timeAtLastEncounter": {"age": {"iso8601duration": "P3Y"}}},
        "phenotypicFeatures": features,
        "diseases": [{"term": {"id": "OMIM:619340", "label": "A disease"}}],
        "metaData": {"created": "2024-01-01T00:00:00Z", "createdBy": "bench",
                     "phenopacketSchemaVersion": "2.0",
                     "resources": [{"id": "hp", "name": "human phenotype ontology",
                                    "namespacePrefix": "HP", "url": "http://purl.obolibrary.org/obo/hp.owl",
                                    "version": "2025-01-16",
                                    "iriPrefix": "http://purl.obolibrary.org/obo/HP_"}]},
    }


def write_packets(folder, count):
    rng = random.Random(0)
    for number in range(count):
        with open(os.path.join(folder, f"patient{number:05d}.json"), "w") as stream:
            json.dump(packet(number, rng), stream, indent=2)


def plain_json(folder):
    """What a user would write: every file's features, unchecked."""
    patients = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name)) as stream:
            document = json.load(stream)
        features = document.get("phenotypicFeatures", [])
        patients.append((document["id"],
                         [f["type"]["id"] for f in features if not f.get("excluded")],
                         [f["type"]["id"] for f in features if f.get("excluded")]))
    return patients


def protobuf_reader():
    """The `phenopackets` package's classes filled by protobuf's JSON
    parser, or None when it is not installed."""
    try:
        from google.protobuf.json_format import Parse
        from phenopackets import Phenopacket
    except ImportError:
        return None

    def read(folder):
        packets = []
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name)) as stream:
                packets.append(Parse(stream.read(), Phenopacket()))
        return packets
    return read


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    with tempfile.TemporaryDirectory() as folder:
        write_packets(folder, count)
        read = lambda: read_phenopacket(folder)  # noqa: E731
        assert [(p.id, list(p.terms), list(p.excluded)) for p in read()] == plain_json(folder)
        print(f"{count} phenopackets; one read of the folder: "
              f"{format_seconds(time_call(read, 3))}")
        compare(f"read_phenopacket vs json loop ({count} files)", read,
                lambda: plain_json(folder), repeats=7)
        protobuf = protobuf_reader()
        if protobuf is None:
            print("phenopackets (protobuf) not installed: pip install phenopackets")
        else:
            compare(f"read_phenopacket vs phenopackets protobuf ({count} files)", read,
                    lambda: protobuf(folder), repeats=7)


if __name__ == "__main__":
    main()
