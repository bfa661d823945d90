"""An ontology's ancestors validated once, then queried fast."""
from . import _native  # noqa: F401
from .readers import read_associations, read_gaf, read_hpoa

__all__ = ["read_associations", "read_gaf", "read_hpoa"]
