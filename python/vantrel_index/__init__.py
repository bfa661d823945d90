"""An ontology's ancestors validated once, then queried fast."""
from ._index import AncestorIndex
from ._terms import Resolved, ResolveReport, TermRecord
from .loading import load
from .readers import read_associations, read_gaf, read_hpoa

__all__ = [
    "AncestorIndex", "Resolved", "ResolveReport", "TermRecord", "load", "read_associations",
    "read_gaf", "read_hpoa",
]
