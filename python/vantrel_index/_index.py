"""The AncestorIndex class: builders around the native index type."""
import os
from typing import (TYPE_CHECKING, Any, Dict, Hashable, Iterable, Iterator, List, Mapping,
                    Optional, Sequence, Tuple, Type, TypeVar, Union, overload)

from . import _native, _terms
from ._native import PreparedSets
from ._terms import Resolved, SearchResult, TermRecord
from ._arguments import WANG_WEIGHTS, check_ranking, renamed_keywords
from .explanation import Explanation

Collections = Union[Mapping[Any, Iterable[str]], Sequence[Iterable[str]], PreparedSets]

if TYPE_CHECKING:  # numpy is imported only when p-values are asked for
    from .significance import NullDistribution
    from ._enrichment import EnrichmentResults, TermGroup

_Index = TypeVar("_Index", bound="AncestorIndex")
_Name = TypeVar("_Name")


class AncestorIndex(_native.AncestorIndexBase):
    """An ontology's ancestors and information content, validated once.

    Immutable, safe to share between threads, and picklable. Terms are
    ``str``; a term the index does not know raises ``KeyError`` naming it.
    """

    __slots__ = ()

    @classmethod
    def from_closure_table(
        cls: Type[_Index],
        table: Mapping[str, Mapping[str, Iterable[str]]],
        predicates: Optional[Iterable[str]] = None,
    ) -> _Index:
        """From ``{subject: {predicate: objects}}``; ``predicates`` selects
        the predicates (``None``: every one; an empty collection: none).
        Information content is counted from the selected triples."""
        return _native._from_closure_table(cls, table, predicates)

    @classmethod
    def from_triples(
        cls: Type[_Index],
        triples: Iterable[Tuple[str, str, str]],
        predicates: Optional[Iterable[str]] = None,
    ) -> _Index:
        """From ``(subject, predicate, object)`` triples; as
        :meth:`from_closure_table` otherwise."""
        return _native._from_triples(cls, triples, predicates)

    @classmethod
    def from_closure_file(cls: Type[_Index], path: Union[str, "os.PathLike[str]"]) -> _Index:
        """From a closure file of ``term,ancestor`` rows (gzip or plain):
        every term and ancestor is a term, each distinct row one occurrence
        of the ancestor. A file shaped like an association file (no term its
        own ancestor, no first-column value in the second column) is
        refused with a ``ValueError`` saying so."""
        return _native._load(cls, path, ontology_kind="csv")

    @classmethod
    def from_obo(
        cls: Type[_Index],
        path: Union[str, "os.PathLike[str]"],
        relations: Iterable[str] = ("is_a",),
        wang_weights: Mapping[str, float] = WANG_WEIGHTS,
    ) -> _Index:
        """From an OBO file (gzip or plain): the closure over is_a and the
        named relations (``part_of``, ``BFO:0000050`` or its IRI); every term
        its own ancestor; obsolete terms left out; alt_ids resolve to their
        term. A bad line, a cycle or an edge to an unknown term raises
        ``ValueError`` naming file, line and terms.

        ``wang_weights`` gives each relation its weight in the ``wang``
        measure, a number in (0, 1] (default ``{"is_a": 0.8, "part_of":
        0.6}``, Wang et al. 2007), relations named as in ``relations``. The
        edges of a followed relation without a weight do not propagate
        semantic values; the weight of a relation not followed is unused.
        The weights are stored in the index (``wang_weights``), pickled with
        it and part of its fingerprint. A bad mapping, key or weight raises
        ``TypeError`` or ``ValueError`` naming it; a relation the file and
        the common vocabulary do not know, ``ValueError``."""
        return _native._load(cls, path, ontology_kind="obo", relations=relations,
                             wang_weights=wang_weights)

    @classmethod
    def from_obographs_json(
        cls: Type[_Index],
        path: Union[str, "os.PathLike[str]"],
        relations: Iterable[str] = ("is_a",),
        wang_weights: Mapping[str, float] = WANG_WEIGHTS,
    ) -> _Index:
        """From an OBO Graphs JSON file (gzip or plain); as :meth:`from_obo`,
        with errors naming the node or edge."""
        return _native._load(cls, path, ontology_kind="json", relations=relations,
                             wang_weights=wang_weights)

    @renamed_keywords(a="items_a", b="items_b")
    def similarity_frame(self, items_a: object, items_b: object = None, *,
                         measure: str = "resnik", method: str = "funsimavg",
                         threads: Optional[int] = None, obsolete: str = "raise") -> "Any":
        """Scores as a labelled pandas DataFrame (pandas is optional): terms
        against terms, or named collections against named collections; see
        :func:`vantrel_index.frames.similarity_frame`."""
        from .frames import similarity_frame
        return similarity_frame(self, items_a, items_b, measure=measure, method=method,
                                threads=threads, obsolete=obsolete)

    @renamed_keywords(set1="set_a", set2="set_b")
    def explain(self, set_a: Iterable[str], set_b: Iterable[str], measure: str = "resnik",
                method: str = "funsimavg", *, obsolete: str = "raise",
                excluded: Optional[Iterable[str]] = None) -> Explanation:
        """The score of two term collections with the best matches it is made of.

        Parameters
        ----------
        set_a, set_b : iterable of str
            Term collections; order and repeats are ignored, as in
            :meth:`set_similarity`.
        measure : str
            Any term-pair measure of :meth:`set_similarity`: ``"resnik"``,
            ``"lin"``, ``"semantic_jaccard"``, ``"jiang_conrath"``,
            ``"relevance"``, ``"ic_coefficient"``, ``"graphic"``,
            ``"phenodigm"`` or ``"wang"`` (any case; ``"JC"``, ``"Rel"``).
        method : {"funsimavg", "funsimmax", "bma", "max", "avg", "hausdorff"}
            How term scores combine into ``score`` (any case; ``"rcmax"``,
            ``"BMA"``).
        obsolete : {"raise", "replace"}
            An obsolete id raises ``KeyError`` naming it, where it was and
            its ``replaced_by`` and ``consider`` ids (the default);
            ``"replace"`` uses its ``replaced_by`` terms instead (an id with
            only ``consider`` still raises) and warns once per call with a
            ``UserWarning`` listing every replacement.
        excluded : iterable of str, optional
            Phenotypes `set_a` rules out: ``conflicts`` lists the terms of
            `set_b` that are one of them or a descendant (as the rankings
            count them).

        Returns
        -------
        Explanation
            ``score`` (the bits of ``set_similarity``), and per distinct term
            of each side its best match on the other, the pair's score and
            their most informative common ancestor, with names where the
            index has them. Of tied matches, the term itself when the other
            side holds it, else the most informative, then by id.

        Raises
        ------
        ValueError
            For ``"jaccard"`` or ``"simgic"``, which compare whole ancestor
            expansions and have no per-term matches, or an unknown measure
            or method.
        KeyError
            For a term the index does not know, or an obsolete one.

        Examples
        --------
        >>> result = index.explain(["HP:0001250", "HP:0001263"], disease_terms)
        >>> for m in result.forward:  # doctest: +SKIP
        ...     print(m.term, "->", m.match, "via", m.mica, round(m.score, 2))
        """
        # One native call: the matches, their labels and the measure and
        # method by their own names, however they were spelled.
        if excluded is None:
            return self._explain(set_a, set_b, measure, method, obsolete=obsolete)
        if not isinstance(set_b, (str, bytes)):
            set_b = list(set_b)  # read twice below
        result = self._explain(set_a, set_b, measure, method, obsolete=obsolete)
        # The core's conflicts of set_b, as a ranking row counts them.
        conflicts, _ = self._row_notes([], [set_b], [0], measure, excluded)[0]
        return result._replace(conflicts=conflicts)

    def with_annotation_ic(self: _Index, annotations: Mapping[Any, Iterable[str]],
                           unknown: str = "raise", per_namespace: bool = False) -> _Index:
        """A new index whose IC comes from an annotation corpus.

        IC(t) = -log2(n(t) / N) bits: n(t) the items whose terms or their
        ancestors include t, N every item of the corpus. With
        ``per_namespace=True`` and an ontology of two namespaces or more
        (GO's three branches), N is the items with at least one term in
        t's namespace once each item's terms are expanded to their
        ancestors; with one namespace (HPO) or none the bits are those of
        ``per_namespace=False``. A term no item reaches has no IC (NaN).

        Parameters
        ----------
        annotations : mapping
            ``{item: iterable of terms}``; secondary and obsolete ids count
            for their terms.
        unknown : {"raise", "skip"}
            A term the index does not know raises ``KeyError``, or is left
            out and reported in ``load_report``.
        per_namespace : bool
            Count each namespace's terms over the items annotated in it.

        Returns
        -------
        AncestorIndex
            Of this index's type, with ``ic_source`` ``{"kind":
            "annotations", "items": N, "per_namespace": bool}`` (True only
            where the counts were split) and ``load_report``.

        Raises
        ------
        KeyError
            An unknown term, naming it and its item (``unknown="raise"``).
        TypeError
            `annotations` not a mapping of str collections, or a non-bool
            `per_namespace`.
        ValueError
            `unknown` not "raise" or "skip".

        Examples
        --------
        >>> go = go.with_annotation_ic(genes, unknown="skip", per_namespace=True)  # doctest: +SKIP
        >>> go.ic_source                                                          # doctest: +SKIP
        {'kind': 'annotations', 'items': 19605, 'per_namespace': True}
        """
        return super().with_annotation_ic(annotations, unknown, per_namespace)

    def with_intrinsic_ic(self: _Index, kind: str) -> _Index:
        """A new index whose IC comes from the ontology's shape, no corpus.

        Each term is judged within its namespace when there are several
        (N terms, L leaves, D the largest depth of that namespace):

        - ``"seco"`` (Seco et al. 2004): 1 - log|desc(t)| / log N.
        - ``"zhou"`` (Zhou et al. 2008): k seco(t) + (1 - k)
          log(depth(t) + 1) / log(D + 1), k = 0.5.
        - ``"sanchez"`` (Sanchez et al. 2011): -log2((leaves(t) / |anc(t)|
          + 1) / (L + 1)), in bits.

        desc(t) and anc(t) include t; depth is the longest path from a root
        (0 at a root); leaves(t) the leaves at or below t (t itself for a
        leaf). seco and zhou are ratios of logarithms: the base cancels and
        values run from 0 to 1 (1 for a leaf under seco). Where a formula
        divides by zero the term has no IC (NaN): seco and zhou in a
        namespace of one term, zhou in a namespace without edges (D = 0).

        Parameters
        ----------
        kind : {"seco", "zhou", "sanchez"}
            In any letter case.

        Returns
        -------
        AncestorIndex
            Of this index's type, with ``ic_source`` ``{"kind":
            "intrinsic", "method": kind}``; ``load_report`` is None.

        Raises
        ------
        ValueError
            An unknown kind, listing the kinds.
        TypeError
            `kind` not a str.

        Examples
        --------
        >>> seco = index.with_intrinsic_ic("seco")               # doctest: +SKIP
        >>> seco.information_content("HP:0000001")               # doctest: +SKIP
        0.0
        """
        return super().with_intrinsic_ic(kind)

    @property
    def ic_source(self) -> Dict[str, Any]:
        """Where the information content comes from.

        Returns
        -------
        dict
            ``{"kind": "closure"}``: each entry of the ancestor lists counts
            once (the builders and readers); ``{"kind": "annotations",
            "items": N, "per_namespace": bool}``: :meth:`with_annotation_ic`
            or :func:`load` with annotations, N items in the corpus;
            ``{"kind": "intrinsic", "method": "seco"}``:
            :meth:`with_intrinsic_ic`. Kept through pickling.

        Examples
        --------
        >>> index.ic_source                                    # doctest: +SKIP
        {'kind': 'closure'}
        """
        kind, per_namespace, method = self._ic_source()
        if kind == "annotations":
            report = self.load_report
            assert report is not None
            return {"kind": kind, "items": report["items"], "per_namespace": per_namespace}
        if kind == "intrinsic":
            return {"kind": kind, "method": method}
        return {"kind": kind}

    def null_distribution(self, targets: Collections, query_size: int,
                          measure: str = "resnik", method: str = "funsimavg",
                          samples: int = 10_000, seed: int = 0, *,
                          threads: Optional[int] = None, terms: Optional[Iterable[str]] = None
                          ) -> "NullDistribution":
        """The scores of random queries against each target, for p-values.

        Each target keeps its top random scores one by one, about 256 order
        statistics below them and a generalized Pareto fit of its tail
        (:class:`~vantrel_index.significance.NullDistribution`), so p-values
        reach below 1 / `samples`: 25 MB for 8,359 targets at 10,000
        samples. Cost: `samples` x targets set scores (the matrix kernel),
        then a sort and a fit per target.

        Parameters
        ----------
        targets : mapping, sequence or PreparedSets
            The named term collections a query will be ranked among.
        query_size : int
            Distinct terms per random query (the size of the queries it will
            judge).
        measure, method : str
            As :meth:`set_similarity`.
        samples : int
            Random queries.
        seed : int
            Query ``s`` is drawn by a generator keyed by ``(seed, s)``: the
            same seed gives the same bits whatever `threads` is.
        threads : int or None
            Threads of the kernel (``None``: every available CPU).
        terms : iterable of str, optional
            The terms queries are drawn from, uniformly and without repeats.
            By default: for an IC from annotations the terms that annotate
            an item of the corpus directly; otherwise (and for an index
            pickled before those were kept) every term with an IC but the
            root.

        Returns
        -------
        NullDistribution
            Immutable and picklable; give it to :meth:`rank` as ``null=``.

        Raises
        ------
        ValueError
            A bad measure or method, `query_size` or `samples` below 1, or
            `query_size` larger than the terms to draw from.
        TypeError
            An argument of the wrong type.

        Examples
        --------
        >>> null = index.null_distribution(diseases, 8, samples=1000, seed=1)  # doctest: +SKIP
        """
        from .significance import null_distribution
        return null_distribution(self, targets, query_size, measure, method, samples, seed,
                                 threads, terms)

    @overload
    def rank(self, query: Iterable[str], targets: Mapping[_Name, Iterable[str]],
             measure: str = ..., method: str = ..., top: Optional[int] = ...,
             min_score: Optional[float] = ..., *, threads: Optional[int] = ...,
             null: None = ..., obsolete: str = ..., excluded: None = ...,
             drop_conflicting: bool = ...) -> List[Tuple[_Name, float]]: ...

    @overload
    def rank(self, query: Iterable[str], targets: PreparedSets, measure: str = ...,
             method: str = ..., top: Optional[int] = ..., min_score: Optional[float] = ...,
             *, threads: Optional[int] = ..., null: None = ..., obsolete: str = ...,
             excluded: None = ..., drop_conflicting: bool = ...) -> List[Tuple[Any, float]]: ...

    @overload
    def rank(self, query: Iterable[str], targets: Mapping[_Name, Iterable[str]],
             measure: str = ..., method: str = ..., top: Optional[int] = ...,
             min_score: Optional[float] = ..., *, threads: Optional[int] = ...,
             null: "NullDistribution", obsolete: str = ..., excluded: None = ...,
             drop_conflicting: bool = ...
             ) -> List[Tuple[_Name, float, float, float]]: ...

    @overload
    def rank(self, query: Iterable[str], targets: PreparedSets, measure: str = ...,
             method: str = ..., top: Optional[int] = ..., min_score: Optional[float] = ...,
             *, threads: Optional[int] = ..., null: "NullDistribution", obsolete: str = ...,
             excluded: None = ..., drop_conflicting: bool = ...
             ) -> List[Tuple[Any, float, float, float]]: ...

    @overload
    def rank(self, query: Iterable[str], targets: Any, measure: str = ..., method: str = ...,
             top: Optional[int] = ..., min_score: Optional[float] = ..., *,
             threads: Optional[int] = ..., null: Optional["NullDistribution"] = ...,
             obsolete: str = ..., excluded: Iterable[str], drop_conflicting: bool = ...
             ) -> List[Tuple[Any, ...]]: ...

    def rank(self, query: Iterable[str], targets: Any, measure: str = "resnik",
             method: str = "funsimavg", top: Optional[int] = None,
             min_score: Optional[float] = None, *, threads: Optional[int] = None,
             null: Optional["NullDistribution"] = None, obsolete: str = "raise",
             excluded: Optional[Iterable[str]] = None,
             drop_conflicting: bool = False) -> List[Tuple[Any, ...]]:
        """The targets by set_similarity to `query`, best first.

        Parameters
        ----------
        query : iterable of str
            At least one term.
        targets : mapping or PreparedSets
            Named term collections.
        measure, method : str
            As :meth:`set_similarity`.
        top : int or None
            Keep the first `top` (``None``, or any int above the number of
            targets: every one).
        min_score : float or None
            Keep scores at or above it.
        threads : int or None
            Threads of the kernel (``None``: every available CPU).
        null : NullDistribution, optional
            Random scores of queries of this query's size against these
            targets (:meth:`null_distribution`, same measure and method).
        obsolete : {"raise", "replace"}
            An obsolete id raises ``KeyError`` naming it, where it was and
            its ``replaced_by`` and ``consider`` ids (the default);
            ``"replace"`` uses its ``replaced_by`` terms instead (an id with
            only ``consider`` still raises) and warns once per call with a
            ``UserWarning`` listing every replacement.
        excluded : iterable of str, optional
            Phenotypes the query rules out (a patient's excluded features).
            The score is unchanged; each row gets ``conflicts``, the count of
            the target's terms that are an excluded term or one of its
            descendants.
        drop_conflicting : bool
            Leave out the targets with conflicts (they take no place under
            `top`).

        Returns
        -------
        list of tuple
            ``(name, score)``, best first and NaN last; ties in score by
            name: str names first, in code-point order, then any other
            names in their order among the targets (so names of mixed types
            rank without comparing them). With `null`,
            ``(name, score, p_value, q_value)``: the p-value of
            :meth:`NullDistribution.p_values` (the empirical (k + 1) /
            (samples + 1), k the random scores at or above the score, or
            below 10 of them the fitted tail's;
            ``null.p_values_with_methods`` tells which), and the
            Benjamini-Hochberg q-value over every target, both computed
            before `top` and `min_score` cut the list. With `excluded`,
            ``conflicts`` (an int) ends each tuple.

        Raises
        ------
        ValueError
            A bad argument, an empty query, or a query whose size, measure
            or method differs from the null distribution's.
        KeyError
            An unknown or obsolete term, named with the argument or target
            it is in.

        Examples
        --------
        >>> index.rank(["HP:0001250"], diseases, top=1)  # doctest: +SKIP
        [('D1', 2.3)]
        """
        if null is None:
            return super().rank(query, targets, measure, method, top, min_score,
                                threads=threads, obsolete=obsolete, excluded=excluded,
                                drop_conflicting=drop_conflicting)
        if obsolete != "raise":
            query, targets = _terms.replaced_query(self, query, targets, obsolete)
        measure, method, top, min_score, threads = check_ranking(measure, method, top,
                                                                 min_score, threads, self)
        from .significance import ranked_with_p_values
        return ranked_with_p_values(self, query, targets, null, measure, method, top,
                                    min_score, threads, excluded=excluded,
                                    drop_conflicting=bool(drop_conflicting))

    def prepare(self, sets: Union[Mapping[Any, Iterable[str]], Sequence[Iterable[str]]],
                *, obsolete: str = "raise") -> PreparedSets:
        """Resolve term collections once, for many comparisons.

        Parameters
        ----------
        sets : mapping or sequence
            Named term collections (``{name: terms}``), or a sequence of
            collections, named by position.
        obsolete : {"raise", "replace"}
            An obsolete id raises ``KeyError`` naming it, where it was and
            its ``replaced_by`` and ``consider`` ids (the default);
            ``"replace"`` uses its ``replaced_by`` terms instead (an id with
            only ``consider`` still raises) and warns once per call with a
            ``UserWarning`` listing every replacement.

        Returns
        -------
        PreparedSets
            Immutable and picklable; ``names`` gives the names in order and
            slicing (``prepared[10:20]``) a part of it. Every method taking a
            collection of sets accepts it in place of the mapping, with the
            same results, as long as the index has this index's content (an
            unpickled copy does).

        Raises
        ------
        KeyError
            A term the index does not know or an obsolete one, naming the
            term and the set.
        TypeError
            `sets` is not a mapping or sequence of term collections.

        Examples
        --------
        >>> diseases = index.prepare({"D1": ["HP:0001250"], "D2": ["HP:0001263"]})
        >>> index.rank(["HP:0001250"], diseases, top=1)
        [('D1', ...)]
        """
        return super().prepare(sets, obsolete=obsolete)

    @overload
    def top_matches(self, queries: Collections, targets: Optional[Collections] = ...,
                    measure: str = ..., method: str = ..., top: Optional[int] = ...,
                    min_score: Optional[float] = ..., *, exclude_self: bool = ...,
                    threads: Optional[int] = ..., null: None = ..., obsolete: str = ...,
                    excluded: None = ..., drop_conflicting: bool = ...
                    ) -> List[Tuple[Any, Any, float]]: ...

    @overload
    def top_matches(self, queries: Collections, targets: Optional[Collections] = ...,
                    measure: str = ..., method: str = ..., top: Optional[int] = ...,
                    min_score: Optional[float] = ..., *, exclude_self: bool = ...,
                    threads: Optional[int] = ..., null: "NullDistribution",
                    obsolete: str = ..., excluded: None = ..., drop_conflicting: bool = ...
                    ) -> List[Tuple[Any, Any, float, float, float]]: ...

    @overload
    def top_matches(self, queries: Collections, targets: Optional[Collections] = ...,
                    measure: str = ..., method: str = ..., top: Optional[int] = ...,
                    min_score: Optional[float] = ..., *, exclude_self: bool = ...,
                    threads: Optional[int] = ..., null: Optional["NullDistribution"] = ...,
                    excluded: Union[Iterable[str], Mapping[Any, Iterable[str]]],
                    drop_conflicting: bool = ...) -> List[Tuple[Any, ...]]: ...

    def top_matches(self, queries: Collections, targets: Optional[Collections] = None,
                    measure: str = "resnik", method: str = "funsimavg",
                    top: Optional[int] = None, min_score: Optional[float] = None, *,
                    exclude_self: bool = False, threads: Optional[int] = None,
                    null: Optional["NullDistribution"] = None, obsolete: str = "raise",
                    excluded: Union[None, Iterable[str], Mapping[Any, Iterable[str]]] = None,
                    drop_conflicting: bool = False) -> List[Tuple[Any, ...]]:
        """Each query's best targets, without the whole score matrix.

        Parameters
        ----------
        queries, targets : mapping, sequence or PreparedSets
            Named term collections (a sequence is named by position); every
            query holds at least one term. ``targets=None`` compares the
            queries with themselves.
        measure, method : str
            As :meth:`set_similarity`.
        top : int or None
            Rows kept per query (``None``, or any int above the number of
            targets: every target).
        min_score : float or None
            Keep only scores at or above it.
        exclude_self : bool
            Leave out each query's own row: the same position when
            ``targets`` is None, else the target of the same name.
        threads : int or None
            Threads of the kernel (``None``: every available CPU).
        null : NullDistribution, optional
            Random scores of queries of these queries' size against the
            targets (:meth:`null_distribution`, same measure and method):
            each row gets the p- and q-value ``rank(..., null=null)``
            gives it, over every target (the query's own row included).
        obsolete : {"raise", "replace"}
            An obsolete id raises ``KeyError`` naming it, where it was and
            its ``replaced_by`` and ``consider`` ids (the default);
            ``"replace"`` uses its ``replaced_by`` terms instead (an id with
            only ``consider`` still raises) and warns once per call with a
            ``UserWarning`` listing every replacement.
        excluded : iterable of str or mapping, optional
            Phenotypes ruled out: one collection of terms for every query,
            or ``{query name: terms}`` (a query left out rules out nothing;
            a key naming no query is a ``KeyError``). As in :meth:`rank`,
            each row then ends with its ``conflicts`` count.
        drop_conflicting : bool
            Leave out the targets with conflicts.

        Returns
        -------
        list of tuple
            ``(query, target, score)``, with `null` ``(query, target, score,
            p_value, q_value)`` (``null.p_values_with_methods`` tells how
            each p-value was found), with `excluded` ``conflicts`` last;
            grouped by query in query order; each
            query's rows are exactly ``rank(query, targets, top=top,
            min_score=min_score, null=null)``: best first, NaN last, ties by
            target name (str names by code point before other names, these
            in target order). Without `null`, only the
            best `top` of each query are kept while computing, so memory
            grows with queries x top.

        Raises
        ------
        KeyError
            An unknown or obsolete term. ``ValueError`` for a bad measure, method, top or
            min_score, a PreparedSets of an index of other content, or a
            query of another size than `null`'s.

        Examples
        --------
        >>> genes = index.prepare(annotations)
        >>> index.top_matches(genes, top=3, method="bma", exclude_self=True)[:1]
        [('GENE1', 'GENE7', 2.91...)]
        """
        if null is None:
            # One native call: collections, names, exclusion and ranking.
            return super().top_matches(queries, targets, measure, method, top, min_score,
                                       exclude_self=exclude_self, threads=threads,
                                       obsolete=obsolete, excluded=excluded,
                                       drop_conflicting=drop_conflicting)
        from ._matches import prepared, ruled_out_by_query
        measure, method, top, min_score, threads = check_ranking(measure, method, top,
                                                                 min_score, threads, self)
        query_sets = prepared(self, queries, "queries", obsolete)
        target_sets = (query_sets if targets is None
                       else prepared(self, targets, "targets", obsolete))
        query_names, target_names = query_sets.names, target_sets.names
        own_rows: Optional[Sequence[int]] = None
        if exclude_self:
            if targets is None:
                own_rows = range(len(query_names))
            else:
                position = {name: t for t, name in enumerate(target_names)}
                own_rows = [position.get(name, -1) for name in query_names]
        from ._significant_matches import matches_with_p_values
        rows = matches_with_p_values(self, query_sets, target_sets, null, measure, method, top,
                                     min_score, threads, own_rows,
                                     ruled_out=ruled_out_by_query(excluded, query_names),
                                     drop_conflicting=bool(drop_conflicting))
        if excluded is None:
            return [(query_names[q], target_names[t], score, p, q_value)
                    for q, t, score, p, q_value, _, _ in rows]
        return [(query_names[q], target_names[t], score, p, q_value, conflicts)
                for q, t, score, p, q_value, conflicts, _ in rows]

    def enrichment(self, annotations: Union[Mapping[Any, Iterable[str]], PreparedSets],
                   study: Iterable[Hashable], population: Optional[Iterable[Hashable]] = None,
                   *, alternative: str = "greater", correction: Optional[str] = "fdr_bh",
                   namespace: Optional[str] = None, min_size: int = 1,
                   max_size: Optional[int] = None, unknown: str = "raise"
                   ) -> "EnrichmentResults":
        """Which terms annotate more of the study's items than chance would.

        Each item's terms are propagated to their ancestors (over the
        relations the index follows). A term carried by K of the N
        population items and by k of the n study items gets the
        hypergeometric p-value of k: ``"greater"`` P(X >= k)
        (over-representation), ``"less"`` P(X <= k), ``"two-sided"``
        Fisher's exact test as ``scipy.stats.fisher_exact`` computes it.
        Tails are summed exactly down to about 1e-300.

        Parameters
        ----------
        annotations : mapping or PreparedSets
            ``{item: terms}`` with each item's direct terms, as the readers
            give them, or ``index.prepare(annotations)``: prepared once, the
            propagated population is kept for the next study against it, so
            many studies cost only their own counting.
        study : iterable
            The items of interest, each once (repeats are ignored).
        population : iterable, optional
            The background; by default every item of `annotations`. An item
            without annotations counts in N with no terms.
        alternative : {"greater", "less", "two-sided"}
        correction : {"fdr_bh", "bonferroni", "holm", None}
            Benjamini-Hochberg, Bonferroni or Holm over the tested terms;
            None leaves ``q_value`` equal to ``p_value``.
        namespace : str, optional
            Test only the terms of this namespace (``"biological_process"``).
            N still counts every population item.
        min_size, max_size : int
            Test only the terms whose population count K is within them.
        unknown : {"raise", "skip"}
            A study item outside the population raises ``KeyError`` naming
            it, or is left out and listed in the result's ``skipped``.

        Returns
        -------
        EnrichmentResults
            A list of :class:`EnrichedTerm`, one per tested term (every term
            with K >= 1 within `namespace` and the sizes), by p-value, then
            term id.

        Raises
        ------
        KeyError
            A study item outside the population, or an unknown term of
            `annotations` (naming it and its item).
        ValueError
            A bad option, an unknown namespace (listing the index's), or a
            study with no item in the population.

        Examples
        --------
        >>> genes = go.prepare(read_gaf("goa_human.gaf", aspect="P"))  # doctest: +SKIP
        >>> results = go.enrichment(genes, study, namespace="biological_process")  # doctest: +SKIP
        >>> [r.term for r in results if r.q_value < 0.05][:3]  # doctest: +SKIP
        ['GO:0007186', 'GO:0050907', 'GO:0007608']
        """
        from ._enrichment import enrichment
        return enrichment(self, annotations, study, population, alternative=alternative,
                          correction=correction, namespace=namespace, min_size=min_size,
                          max_size=max_size, unknown=unknown)

    def reduce_terms(self, terms: Any, scores: Optional[Sequence[float]] = None, *,
                     measure: str = "relevance", threshold: float = 0.7
                     ) -> List["TermGroup"]:
        """Groups of similar terms, one representative each (as REVIGO does).

        Terms are visited from best to worst: ascending by score (lower is
        better, as p-values; NaN last), or without scores from the most
        informative term; ties by term id. Each joins the group of the first
        representative (in the order groups were started) it is at least
        `threshold` similar to, else it starts a group and represents it.

        Parameters
        ----------
        terms : iterable of str, mapping or enrichment results
            Distinct terms; a mapping gives ``{term: score}``;
            :meth:`enrichment`'s records give their terms and p-values.
        scores : sequence of float, optional
            One per term.
        measure : str
            A term similarity: ``"relevance"`` (REVIGO's default), ``"lin"``,
            ``"resnik"`` (divided here by the larger IC of the two terms, so
            it runs from 0 to 1), ``"wang"``, or another term measure of the
            index; not a distance.
        threshold : float
            The similarity at or above which a term joins a group.

        Returns
        -------
        list of TermGroup
            ``(representative, members, score)`` in the order the groups
            were started; ``members`` in visiting order, representative
            first; ``score`` the representative's (None without scores).

        Raises
        ------
        KeyError
            An unknown term.
        ValueError
            A repeated term, a bad measure or threshold, or scores of
            another length than terms.

        Examples
        --------
        >>> groups = go.reduce_terms(results[:200], threshold=0.7)  # doctest: +SKIP
        >>> groups[0].representative, len(groups[0].members)        # doctest: +SKIP
        ('GO:0007186', 12)
        """
        from ._enrichment import reduce_terms
        return reduce_terms(self, terms, scores, measure=measure, threshold=threshold)

    def search(self, text: str, limit: int = 10) -> List[SearchResult]:
        """The live terms whose names or synonyms best match `text`, as a
        person types it (letter case, blanks and a few typos forgiven).

        Parameters
        ----------
        text : str
            A name, its start, some of its words, or a misspelling.
        limit : int
            The most results returned.

        Returns
        -------
        list of SearchResult
            ``(id, score, label)``, best first: labels equal to the text
            (ASCII case and blanks aside), then labels the text starts, then
            labels holding every word of the text, then labels a few typos
            away (up to one for texts under 8 bytes, two under 16, three
            beyond; none for texts under 4 bytes or over 64); ties by id.
            Each term once, with its best label. Empty for an index without
            names.

        Raises
        ------
        TypeError, ValueError
            A non-str text, or a limit that is no int or is negative.

        Examples
        --------
        >>> index.search("Microcefaly")[0].id          # doctest: +SKIP
        'HP:0000252'
        """
        return _terms.search(self, text, limit)

    def term(self, term: str) -> TermRecord:
        """What the ontology file says about a term.

        Parameters
        ----------
        term : str
            A term of the index, one of its alt_ids (which gives the term's
            record) or an obsolete id the file declares.

        Returns
        -------
        TermRecord
            A read-only record: ``id``, ``name``, ``definition``,
            ``synonyms``, ``namespace``, ``alt_ids``, ``xrefs``,
            ``is_obsolete``, ``replaced_by``, ``consider``. An index built
            from a closure (``has_metadata`` False) gives the id only.

        Raises
        ------
        KeyError
            For an id the index does not know.

        Examples
        --------
        >>> index.term("HP:0001250").name          # doctest: +SKIP
        'Seizure'
        """
        return _terms.term_record(self, term)

    def resolve(self, terms: Iterable[str], obsolete: str = "replace",
                unknown: str = "raise") -> Resolved:
        """The terms this index will use for ids a user brings, and what
        was changed on the way.

        Parameters
        ----------
        terms : iterable of str
            Ids as given (a patient's list from an older release, say).
        obsolete : {"replace", "keep", "raise"}
            ``replace``: an obsolete id becomes its ``replaced_by`` terms;
            without any it is dropped and its ``consider`` list reported.
            ``keep``: returned as given. ``raise``: ``ValueError``.
        unknown : {"raise", "skip"}
            An id the index does not know raises ``KeyError`` or is dropped
            and reported.

        Returns
        -------
        Resolved
            ``(terms, report)``: the terms in the order given, each once
            (alt_ids mapped to their terms), and a :class:`ResolveReport`.

        Raises
        ------
        KeyError, ValueError, TypeError
            As above; ``TypeError`` for a str or a non-str member.

        Examples
        --------
        >>> terms, report = index.resolve(["HP:0000001", "HP:0009999"],
        ...                               unknown="skip")   # doctest: +SKIP
        >>> report.unknown                                   # doctest: +SKIP
        ('HP:0009999',)
        """
        return _terms.resolve(self, terms, obsolete, unknown)

    def __iter__(self) -> Iterator[str]:
        """Every term, in the order of :meth:`terms` (by code point)."""
        return iter(self.terms())

    def __reduce__(self) -> Tuple[object, Tuple[type, bytes]]:
        return (_restore, (type(self), self._to_bytes()))

    # Immutable: a copy is the index itself.
    def __copy__(self: _Index) -> _Index:
        return self

    def __deepcopy__(self: _Index, memo: object) -> _Index:
        return self

    def __repr__(self) -> str:
        return f"<{type(self).__name__} of {len(self)} terms>"


def _restore(cls: Type[_Index], data: bytes) -> _Index:
    """Unpickles an index from its serialized form, as it was saved."""
    return _native._from_bytes(cls, data)
