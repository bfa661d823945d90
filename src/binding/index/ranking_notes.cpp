/*
 * Reads the excluded terms of one or many queries into ExcludedTerms, and turns term ids and match
 * evidence into Python tuples. Both readers go through one helper that resolves a collection
 * against the index, so ids and names must belong to that same index. Two further checks refuse
 * empty queries and measures without term pairs. Failures return false or null with a Python
 * exception set.
 */
#include "binding/index/ranking_notes.hpp"

#include "binding/index/batch_args.hpp"
#include "binding/index/terms.hpp"

namespace vantrel::py::index {

using vantrel::index::ExcludedTerms;
using vantrel::index::TermId;

namespace {

bool terms_of(const vantrel::index::AncestorIndex& index, PyObject* value,
              ExcludedTerms& out) {
  // The ids are collected first, so out is replaced only once the whole collection has been read.
  std::vector<TermId> ids;
  if (!collection_ids(index, value, "excluded", ids)) return false;
  out = ExcludedTerms(index, ids);
  return true;
}

PyObject* term_str(const vantrel::index::AncestorIndex& index, TermId id) {
  const std::string_view name = index.name(id);
  return PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
}

}  // namespace

bool read_excluded(const vantrel::index::AncestorIndex& index, PyObject* value,
                   ExcludedTerms& out) {
  if (value == nullptr || value == Py_None) return true;
  if (is_mapping(value)) {
    PyErr_SetString(PyExc_TypeError,
                    "excluded of one query must be a collection of terms, not a mapping");
    return false;
  }
  return terms_of(index, value, out);
}

bool read_excluded_for(const vantrel::index::AncestorIndex& index, PyObject* value,
                       PyObject* query_names, std::vector<ExcludedTerms>& out) {
  out.clear();
  if (value == nullptr || value == Py_None) return true;
  if (!is_mapping(value)) {
    // The single entry stands for every query, so a caller must tell a size of one from a size of
    // one per query.
    out.emplace_back();
    return terms_of(index, value, out.front());
  }
  Ref keys;
  Ref values;
  if (!mapping_columns(value, "excluded", keys, values)) return false;
  // Maps each query name to its index, so mapping keys may come in any order. With queries a, b, c
  // and the mapping {b: terms}, three entries are made and only entry 1 is filled.
  Ref position(PyDict_New());
  if (!position) return false;
  const Py_ssize_t count = PyList_GET_SIZE(query_names);
  for (Py_ssize_t q = 0; q < count; ++q) {
    Ref number(PyLong_FromSsize_t(q));
    if (!number ||
        PyDict_SetItem(position.get(), PyList_GET_ITEM(query_names, q), number.get()) < 0)
      return false;
  }
  // Entries start out default-constructed, and those of queries the mapping leaves out stay that
  // way.
  out.resize(static_cast<std::size_t>(count));
  for (Py_ssize_t k = 0; k < PyList_GET_SIZE(keys.get()); ++k) {
    PyObject* key = PyList_GET_ITEM(keys.get(), k);
    PyObject* found = PyDict_GetItemWithError(position.get(), key);
    if (found == nullptr) {
      // A null without an exception means the key is absent; an error from hashing or comparing
      // the key is passed on instead of becoming a KeyError.
      if (!PyErr_Occurred()) {
        Ref message(PyUnicode_FromFormat("excluded names %R, which is no query", key));
        if (message) PyErr_SetObject(PyExc_KeyError, message.get());
      }
      return false;
    }
    const Py_ssize_t q = PyLong_AsSsize_t(found);
    if (!terms_of(index, PyList_GET_ITEM(values.get(), k), out[static_cast<std::size_t>(q)]))
      return false;
  }
  return true;
}

bool check_queries_hold_terms(const vantrel::index::IdLists& queries, PyObject* names) {
  for (std::size_t q = 0; q < queries.size(); ++q) {
    if (!queries[q].empty()) continue;
    if (names == nullptr)
      PyErr_SetString(PyExc_ValueError, "the query holds no term: an empty query has no score");
    else
      PyErr_Format(PyExc_ValueError, "query %R holds no term: an empty query has no score",
                   PyList_GET_ITEM(names, static_cast<Py_ssize_t>(q)));
    return false;
  }
  return true;
}

PyObject* term_tuple(const vantrel::index::AncestorIndex& index, std::span<const TermId> ids) {
  Ref result(PyTuple_New(static_cast<Py_ssize_t>(ids.size())));
  if (!result) return nullptr;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    PyObject* term = term_str(index, ids[k]);
    if (term == nullptr) return nullptr;
    // PyTuple_SET_ITEM takes over the reference, so term is not released here. On an early return,
    // Ref drops the partly filled tuple together with the strings already stored.
    PyTuple_SET_ITEM(result.get(), static_cast<Py_ssize_t>(k), term);
  }
  return result.release();
}

PyObject* evidence_tuple(const vantrel::index::AncestorIndex& index,
                         const std::vector<vantrel::index::MatchEvidence>& evidence) {
  Ref result(PyTuple_New(static_cast<Py_ssize_t>(evidence.size())));
  if (!result) return nullptr;
  for (std::size_t k = 0; k < evidence.size(); ++k) {
    const auto& entry = evidence[k];
    Ref term(term_str(index, entry.term));
    Ref match(term_str(index, entry.match));
    // Both branches must yield an owned reference for Ref to take over, hence the borrowed None is
    // turned into an owned one. A null mica therefore means a failed string, not a missing
    // ancestor.
    Ref mica(entry.mica ? term_str(index, *entry.mica) : Ref::borrow(Py_None).release());
    if (!term || !match || !mica) return nullptr;
    // PyTuple_Pack takes its own references, so the three Refs still release theirs.
    PyObject* triple = PyTuple_Pack(3, term.get(), match.get(), mica.get());
    if (triple == nullptr) return nullptr;
    PyTuple_SET_ITEM(result.get(), static_cast<Py_ssize_t>(k), triple);
  }
  return result.release();
}

bool check_evidence_measure(vantrel::index::Measure measure) {
  if (!vantrel::index::is_set_level(measure)) return true;
  PyErr_SetString(PyExc_ValueError,
                  "evidence needs a term-level measure: a set-level measure compares whole "
                  "ancestor expansions and has no per-term matches");
  return false;
}

}  // namespace vantrel::py::index
