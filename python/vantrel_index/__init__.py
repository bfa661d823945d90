"""An ontology's ancestors validated once, then queried fast."""
from . import _native  # noqa: F401

__all__: list = []
