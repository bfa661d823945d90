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
from ._phenopackets import Phenopacket, read_phenopacket
from .clusters import cluster
from ._terms import Resolved, ResolveReport, SearchResult, TermRecord
from .readers import load, read_associations, read_gaf, read_genes_to_phenotype, read_hpoa

__version__: str = _native.__version__

__all__ = [
    "AncestorIndex", "EnrichedTerm", "EnrichmentResults", "Phenopacket", "PreparedSets",
    "Resolved", "ResolveReport", "SearchResult", "TermGroup", "TermRecord", "cluster",
    "get_limits", "load", "read_associations", "read_gaf", "read_genes_to_phenotype",
    "read_hpoa", "read_phenopacket", "set_limits",
]
