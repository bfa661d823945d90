"""A ranking in any of the forms the package gives one, read for a plot:
targets, scores, p- and q-values, and what the scores measure."""
from __future__ import annotations

import math
from collections.abc import Mapping
from typing import Any, Iterable, List, NamedTuple, Optional

from ._arguments import MEASURE_ALIASES, METHOD_ALIASES

# Score columns a long table may carry, in the order they are looked for,
# with the measure each one names (None: the table's "measure" column or
# the caller says).
SCORE_COLUMNS = {"score": None, "ancestor_information_content": "resnik",
                 "lin_similarity": "lin", "semantic_jaccard_similarity": "semantic_jaccard",
                 "jaccard_similarity": "jaccard", "simgic_similarity": "simgic",
                 "wang_similarity": "wang"}

# How each measure is called on a figure, and the unit of its scores. IC is
# in bits (log base 2), so the IC-valued measures are too.
MEASURE_NAMES = {"resnik": ("Resnik", "bits"), "lin": ("Lin", "0 to 1"),
                 "jiang_conrath": ("Jiang-Conrath", "0 to 1"),
                 "jiang_conrath_distance": ("Jiang-Conrath distance", "bits"),
                 "relevance": ("relevance", "0 to 1"),
                 "ic_coefficient": ("IC coefficient", "0 to 1"),
                 "graphic": ("GraphIC", "0 to 1"), "phenodigm": ("PhenoDigm", "\u221abits"),
                 "semantic_jaccard": ("semantic Jaccard", "0 to 1"),
                 "wang": ("Wang", "0 to 1"), "jaccard": ("Jaccard", "0 to 1"),
                 "simgic": ("simGIC", "0 to 1")}
METHOD_NAMES = {"funsimavg": "funSimAvg", "funsimmax": "funSimMax", "bma": "BMA",
                "max": "max", "avg": "average", "hausdorff": "Hausdorff"}


class Ranked(NamedTuple):
    """A ranking's columns, one entry per target in the order given."""

    keys: List[Any]
    scores: List[float]
    p_values: Optional[List[float]]
    q_values: Optional[List[float]]
    # Labels, the query and the measure as a table records them.
    labels: Optional[Mapping[Any, Any]]
    query: Optional[Any]
    measure: Optional[str]
    method: Optional[str]


def own_name(name: Optional[str], aliases: Mapping[str, str]) -> Optional[str]:
    """A measure's or method's own name, as the native checks spell it
    (names match in any ASCII case); an unknown name unchanged."""
    if name is None:
        return None
    lowered = name.lower()
    return aliases.get(lowered, aliases.get(name, lowered))


def measure_axis(measure: Optional[str], method: Optional[str],
                 unit: Optional[str]) -> str:
    """The score axis' label: the measure, the method, and the unit."""
    own = own_name(measure, MEASURE_ALIASES)
    name, default_unit = MEASURE_NAMES.get(own or "", (measure, None))
    text = f"{name} similarity" if name else "score"
    if method:
        text += f", {METHOD_NAMES.get(own_name(method, METHOD_ALIASES) or '', method)}"
    unit = unit or default_unit
    return f"{text} ({unit})" if unit else text


def measure_title(measure: Optional[str], method: Optional[str]) -> Optional[str]:
    """"Resnik / BMA": the measure and method as a title gives them."""
    if measure is None and method is None:
        return None
    own = own_name(measure, MEASURE_ALIASES)
    parts = [MEASURE_NAMES.get(own or "", (measure, None))[0] if measure else None,
             METHOD_NAMES.get(own_name(method, METHOD_ALIASES) or "", method)
             if method else None]
    return " / ".join(str(part) for part in parts if part)


def query_text(query: Any, shown: int = 3) -> Optional[str]:
    """A query as a title names it: its id or name as given, or its first
    terms and how many it has."""
    if query is None:
        return None
    if isinstance(query, str):
        return query
    terms = sorted(str(term) for term in query) if isinstance(query, (set, frozenset)) \
        else [str(term) for term in query]
    if len(terms) <= shown:
        return ", ".join(terms)
    return f"{', '.join(terms[:shown])}, \u2026 ({len(terms)} terms)"


def _float(value: Any) -> float:
    return math.nan if value is None else float(value)


def _from_table(items: Any) -> Ranked:
    columns = list(items.columns)
    if "object_id" not in columns:
        raise ValueError("a ranking table needs an object_id column (as top_matches writes it)")
    column = next((name for name in SCORE_COLUMNS if name in columns), None)
    if column is None:
        raise ValueError("a ranking table needs a score column, one of "
                         + ", ".join(SCORE_COLUMNS))
    query = None
    if "subject_id" in columns:
        subjects = items["subject_id"].unique()
        if len(subjects) > 1:
            raise ValueError(f"the table ranks {len(subjects)} queries; "
                             "select one, e.g. frame[frame.subject_id == query]")
        query = subjects[0] if len(subjects) else None
    keys = list(items["object_id"])
    labels = dict(zip(keys, items["object_label"])) if "object_label" in columns else None

    def first(name: str) -> Optional[str]:
        if name not in columns or not len(items):
            return None
        value = items[name].iloc[0]
        return value if isinstance(value, str) and value else None

    def values(name: str) -> Optional[List[float]]:
        return [_float(value) for value in items[name]] if name in columns else None

    return Ranked(keys, [_float(value) for value in items[column]], values("p_value"),
                  values("q_value"), labels, query, SCORE_COLUMNS[column] or first("measure"),
                  first("method"))


def _field(row: Any, name: str, position: int) -> Any:
    """A row's field by name where the row has names (a named tuple, which
    may carry more fields than these), else by position."""
    if hasattr(row, "_fields"):
        return getattr(row, name, None)
    return row[position] if len(row) > position else None


def _from_rows(items: Iterable[Any]) -> Ranked:
    keys: List[Any] = []
    scores: List[float] = []
    p_values: List[Optional[float]] = []
    q_values: List[Optional[float]] = []
    for row in items:
        # rank()'s rows: (name, score), or with a null distribution
        # (name, score, p_value, q_value).
        if isinstance(row, (str, bytes)) or not hasattr(row, "__len__") or len(row) < 2:
            raise TypeError(f"a ranking's rows must be (name, score, ...) tuples, not {row!r}")
        named = hasattr(row, "_fields")
        keys.append(getattr(row, "name", row[0]) if named else row[0])
        scores.append(_float(getattr(row, "score", row[1]) if named else row[1]))
        p_values.append(_field(row, "p_value", 2))
        q_values.append(_field(row, "q_value", 3))
    with_p = bool(keys) and all(value is not None for value in p_values)
    with_q = with_p and all(value is not None for value in q_values)
    return Ranked(keys, scores, [_float(value) for value in p_values] if with_p else None,
                  [_float(value) for value in q_values] if with_q else None,
                  None, None, None, None)


def read_ranking(items: Any) -> Ranked:
    """The columns of a ranking given as rows, a mapping, a Series or a
    long table of one query's matches."""
    if hasattr(items, "columns"):
        return _from_table(items)
    if hasattr(items, "index") and hasattr(items, "to_numpy"):  # a Series
        return Ranked(list(items.index), [_float(value) for value in items.to_numpy()],
                      None, None, None, None, None, None)
    if isinstance(items, Mapping):
        return Ranked(list(items.keys()), [_float(value) for value in items.values()],
                      None, None, None, None, None, None)
    if isinstance(items, (str, bytes)):
        raise TypeError("a ranking must be a list of (name, score) rows, a mapping, a Series "
                        f"or a DataFrame, not {type(items).__name__}")
    return _from_rows(items)
