"""An ontology's ancestors validated once, then queried fast."""
# numpy is imported now, with the package, never lazily by a first batch
# call that Ctrl-C could interrupt half way (the native module imports it
# too; this line keeps the order plain).
import numpy  # noqa: F401

from ._index import AncestorIndex
from ._limits import get_limits, set_limits
from .loading import load
from .readers import read_associations, read_gaf, read_hpoa

__all__ = ["AncestorIndex", "get_limits", "load", "read_associations", "read_gaf", "read_hpoa",
           "set_limits"]
