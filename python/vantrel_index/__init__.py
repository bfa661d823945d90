"""An ontology's ancestors validated once, then queried fast."""
# numpy is imported now, with the package, never lazily by a first batch
# call that Ctrl-C could interrupt half way (the native module imports it
# too; this line keeps the order plain).
import numpy  # noqa: F401

from . import _native
from ._enrichment import EnrichedTerm, EnrichmentResults, TermGroup
from ._index import AncestorIndex
from ._limits import get_limits, set_limits
from ._native import PreparedSets
from ._terms import Resolved, ResolveReport, SearchResult, TermRecord
from .readers import load, read_associations, read_gaf, read_hpoa

__version__: str = _native.__version__

__all__ = [
    "AncestorIndex", "EnrichedTerm", "EnrichmentResults", "PreparedSets", "Resolved",
    "ResolveReport", "SearchResult", "TermGroup", "TermRecord", "get_limits", "load", "read_associations", "read_gaf", "read_hpoa", "set_limits",
]
