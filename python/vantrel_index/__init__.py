"""An ontology's ancestors validated once, then queried fast."""
from ._index import AncestorIndex

__all__ = ["AncestorIndex"]
