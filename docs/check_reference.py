"""Fails when a public name has no entry in the built reference.

    python docs/check_reference.py build/site

The public API is found by introspection (docs/public_api.py: each public
module's public names, each public class's public members, the native
methods included); the site's entries are the object inventory
(objects.inv) that mkdocstrings writes, one line per documented object.
An attribute held in ``__slots__`` has no object of its own: it counts as
documented when its class's docstring lists it in its Attributes section,
which the class's entry renders as a table.
"""
import importlib
import re
import sys
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import public_api  # noqa: E402


def documented(site: Path) -> set:
    data = (site / "objects.inv").read_bytes()
    body = zlib.decompress(data.split(b"\n", 4)[4]).decode()
    return {line.split(" ", 1)[0] for line in body.splitlines() if line}


def in_attributes_section(name: str) -> bool:
    owner, _, attribute = name.rpartition(".")
    module, _, cls = owner.rpartition(".")
    try:
        doc = getattr(importlib.import_module(module), cls).__doc__ or ""
    except (ImportError, AttributeError):
        return False
    section = re.search(r"Attributes\n\s*-+\n(.*?)(?:\n\s*\n\s*[A-Z][a-z]+\n\s*-+\n|\Z)", doc, re.S)
    if not section:
        return False
    listed = re.findall(r"^\s*([\w, ]+?) :", section.group(1), re.M)
    return any(attribute in (part.strip() for part in entry.split(",")) for entry in listed)


def main() -> int:
    site = Path(sys.argv[1] if len(sys.argv) > 1 else "build/site")
    entries = documented(site)
    api = public_api.public_api()
    missing = [name for names in api.values() for name in names if name not in entries and not in_attributes_section(name)]
    total = sum(len(names) for names in api.values())
    if missing:
        print(f"the reference misses {len(missing)} of {total} public names:", file=sys.stderr)
        for name in missing:
            print(f"  {name}", file=sys.stderr)
        return 1
    print(f"reference: every one of {total} public names has an entry")
    return 0


if __name__ == "__main__":
    sys.exit(main())
