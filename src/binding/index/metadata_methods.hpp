// Term metadata and navigation methods of the AncestorIndex type: entries
// spliced into the type's method and attribute tables.
#pragma once

#include "binding/common/ref.hpp"

namespace vantrel::py::index {

PyObject* metadata_name(PyObject* self, PyObject* term);
PyObject* metadata_term_fields(PyObject* self, PyObject* term);
PyObject* metadata_find(PyObject* self, PyObject* text);
PyObject* metadata_terms(PyObject* self, PyObject*);
PyObject* metadata_parents(PyObject* self, PyObject* term);
PyObject* metadata_parent_edges(PyObject* self, PyObject* term);
PyObject* metadata_children(PyObject* self, PyObject* term);
PyObject* metadata_descendants(PyObject* self, PyObject* term);
PyObject* metadata_depth(PyObject* self, PyObject* term);
PyObject* metadata_has_metadata(PyObject* self, void*);

}  // namespace vantrel::py::index

#define VANTREL_INDEX_METADATA_METHOD(name, function, flags, doc) \
  {#name, reinterpret_cast<PyCFunction>(&vantrel::py::index::function), flags, doc},

#define VANTREL_INDEX_METADATA_METHODS                                                       \
  VANTREL_INDEX_METADATA_METHOD(name, metadata_name, METH_O,                                                \
      "name($self, term, /)\n--\n\nThe term's name; None where the source gives none.")      \
  VANTREL_INDEX_METADATA_METHOD(_term_fields, metadata_term_fields, METH_O,                                        \
      "The fields of a term's record, as a tuple.")                                          \
  VANTREL_INDEX_METADATA_METHOD(find, metadata_find, METH_O,                                                \
      "find($self, text, /)\n--\n\nTerms named `text`: exact names, then exact synonyms,\n"  \
      "then names and synonyms equal but for ASCII letter case; each group by id.")          \
  VANTREL_INDEX_METADATA_METHOD(terms, metadata_terms, METH_NOARGS,                                          \
      "terms($self, /)\n--\n\nEvery term of the index, as a tuple ordered by the id's\n"     \
      "code points.")                                                                        \
  VANTREL_INDEX_METADATA_METHOD(parents, metadata_parents, METH_O,                                             \
      "parents($self, term, /)\n--\n\nThe term's direct parents, as a frozenset.")           \
  VANTREL_INDEX_METADATA_METHOD(parent_edges, metadata_parent_edges, METH_O,                                        \
      "parent_edges($self, term, /)\n--\n\nThe term's direct edges as (parent, relation)\n"  \
      "pairs; relation None where the index has no direct edges.")                           \
  VANTREL_INDEX_METADATA_METHOD(children, metadata_children, METH_O,                                            \
      "children($self, term, /)\n--\n\nThe term's direct children, as a frozenset.")         \
  VANTREL_INDEX_METADATA_METHOD(descendants, metadata_descendants, METH_O,                                         \
      "descendants($self, term, /)\n--\n\nThe term and every term below it, as a frozenset.") \
  VANTREL_INDEX_METADATA_METHOD(depth, metadata_depth, METH_O,                                               \
      "depth($self, term, /)\n--\n\nThe longest path from a root to the term; 0 for a root.")

#define VANTREL_INDEX_METADATA_GETSET                                                        \
  {"has_metadata", vantrel::py::index::metadata_has_metadata, nullptr,                       \
   "Whether the index holds names and other term metadata (False: ids only).", nullptr},
