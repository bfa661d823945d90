// Term metadata and navigation methods of the AncestorIndex type: entries
// spliced into the type's method and attribute tables.
#pragma once

#include "binding/common/ref.hpp"
#include "binding/index/metadata_docstrings.hpp"

namespace vantrel::py::index {

// The functions here return a new reference, or null with a Python exception set. They take the
// core index out of self without checking its type, so they belong only in the index type's own
// tables.
PyObject* metadata_name(PyObject* self, PyObject* term);
PyObject* metadata_term_fields(PyObject* self, PyObject* term);
PyObject* metadata_find(PyObject* self, PyObject* text);
// Takes an argument tuple, unlike its neighbours, because it has two parameters: the text and the
// limit.
PyObject* metadata_search(PyObject* self, PyObject* args);
PyObject* metadata_terms(PyObject* self, PyObject*);
PyObject* metadata_parents(PyObject* self, PyObject* term);
PyObject* metadata_parent_edges(PyObject* self, PyObject* term);
PyObject* metadata_children(PyObject* self, PyObject* term);
PyObject* metadata_descendants(PyObject* self, PyObject* term);
PyObject* metadata_depth(PyObject* self, PyObject* term);
PyObject* metadata_has_metadata(PyObject* self, void*);

}  // namespace vantrel::py::index

// The cast hides the function's real signature from the compiler, so the flags must fit how the
// function reads its second parameter: METH_O passes the object itself, METH_VARARGS a tuple.
#define VANTREL_INDEX_METADATA_METHOD(name, function, flags, doc) \
  {#name, reinterpret_cast<PyCFunction>(&vantrel::py::index::function), flags, vantrel::py::index::doc},

// Each row ends in a comma and no null row follows, so the table that splices these in must add
// its own end marker.
#define VANTREL_INDEX_METADATA_METHODS \
  VANTREL_INDEX_METADATA_METHOD(name, metadata_name, METH_O, metadata_docs::name) \
  VANTREL_INDEX_METADATA_METHOD(_term_fields, metadata_term_fields, METH_O, metadata_docs::term_fields) \
  VANTREL_INDEX_METADATA_METHOD(find, metadata_find, METH_O, metadata_docs::find) \
  VANTREL_INDEX_METADATA_METHOD(_search, metadata_search, METH_VARARGS, metadata_docs::search) \
  VANTREL_INDEX_METADATA_METHOD(terms, metadata_terms, METH_NOARGS, metadata_docs::terms) \
  VANTREL_INDEX_METADATA_METHOD(parents, metadata_parents, METH_O, metadata_docs::parents) \
  VANTREL_INDEX_METADATA_METHOD(parent_edges, metadata_parent_edges, METH_O, metadata_docs::parent_edges) \
  VANTREL_INDEX_METADATA_METHOD(children, metadata_children, METH_O, metadata_docs::children) \
  VANTREL_INDEX_METADATA_METHOD(descendants, metadata_descendants, METH_O, metadata_docs::descendants) \
  VANTREL_INDEX_METADATA_METHOD(depth, metadata_depth, METH_O, metadata_docs::depth)

// The null setter makes the attribute read-only; the last null is the closure, which the getter
// ignores.
#define VANTREL_INDEX_METADATA_GETSET                                                        \
  {"has_metadata", vantrel::py::index::metadata_has_metadata, nullptr,                       \
   "Whether the index holds names and other term metadata (False: ids only).", nullptr},
