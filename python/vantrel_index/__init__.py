"""An ontology's ancestors validated once, then queried fast."""
from . import _native
from ._index import AncestorIndex
from ._native import PreparedSets
from ._terms import Resolved, ResolveReport, TermRecord
from .loading import load
from .readers import read_associations, read_gaf, read_hpoa

__version__: str = _native.__version__

__all__ = [
    "AncestorIndex", "PreparedSets", "Resolved", "ResolveReport", "TermRecord", "load",
    "read_associations", "read_gaf", "read_hpoa",
]
