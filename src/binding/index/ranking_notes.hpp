// What the rankings say about a row beyond its score: the phenotypes a query
// rules out (`excluded=`) read into the core's ExcludedTerms, and the
// conflicting terms and best-match evidence of kept rows as Python objects.
// Also the one check that a query holds a term.
#pragma once

#include "binding/common/ref.hpp"

#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/sets/excluded_terms.hpp"
#include "core/sets/match_evidence.hpp"

namespace vantrel::py::index {

// `excluded=` of one query: None, or a collection of terms (not a mapping).
// Terms are converted as every collection argument is (KeyError holding an
// unknown term).
bool read_excluded(const vantrel::index::AncestorIndex& index, PyObject* value,
                   vantrel::index::ExcludedTerms& out);

// `excluded=` of many queries named by `query_names` (a list): None (out
// empty), a collection of terms for every query (out of one entry), or a
// mapping of query names to collections (out of one entry per query; a
// query the mapping leaves out excludes nothing, a key naming no query is
// a KeyError).
bool read_excluded_for(const vantrel::index::AncestorIndex& index, PyObject* value,
                       PyObject* query_names, std::vector<vantrel::index::ExcludedTerms>& out);

// ValueError naming the first query (by its name in the list `names`, or as
// "query" when `names` is null) that holds no term: an empty query has no
// score to rank by.
bool check_queries_hold_terms(const vantrel::index::IdLists& queries, PyObject* names);

// A tuple of the terms (their ids' strs).
PyObject* term_tuple(const vantrel::index::AncestorIndex& index,
                     std::span<const vantrel::index::TermId> ids);

// ((term, match, mica or None), ...) of one row's evidence.
PyObject* evidence_tuple(const vantrel::index::AncestorIndex& index,
                         const std::vector<vantrel::index::MatchEvidence>& evidence);

// ValueError unless `measure` scores term pairs (evidence is made of them).
bool check_evidence_measure(vantrel::index::Measure measure);

}  // namespace vantrel::py::index
