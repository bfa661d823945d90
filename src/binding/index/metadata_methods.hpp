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

#define VANTREL_INDEX_METADATA_METHODS \
  VANTREL_INDEX_METADATA_METHOD(name, metadata_name, METH_O, \
      "name($self, term, /)\n" \
      "--\n" \
      "\n" \
      "The term's name, as the ontology file gives it.\n" \
      "\n" \
      "Parameters\n" \
      "----------\n" \
      "term : str\n" \
      "    A term, an alt_id (its term's name) or an obsolete id of the file.\n" \
      "\n" \
      "Returns\n" \
      "-------\n" \
      "str or None\n" \
      "    None where the file gives the term no name, and for every term\n" \
      "    of an index built from a closure.\n" \
      "\n" \
      "Raises\n" \
      "------\n" \
      "KeyError\n" \
      "    For an id the index does not know; TypeError for a non-str.\n" \
      "\n" \
      "Examples\n" \
      "--------\n" \
      ">>> index.name(\"HP:0001250\")\n" \
      "'Seizure'") \
  VANTREL_INDEX_METADATA_METHOD(_term_fields, metadata_term_fields, METH_O, \
      "The fields of a term's record, as a tuple (see term()).") \
  VANTREL_INDEX_METADATA_METHOD(find, metadata_find, METH_O, \
      "find($self, text, /)\n" \
      "--\n" \
      "\n" \
      "Terms whose name or synonym is `text`; no substring matches.\n" \
      "\n" \
      "Parameters\n" \
      "----------\n" \
      "text : str\n" \
      "    A name or synonym as written.\n" \
      "\n" \
      "Returns\n" \
      "-------\n" \
      "list of str\n" \
      "    Exact names first, then exact synonyms, then names and synonyms\n" \
      "    equal but for the case of ASCII letters; each group ordered by id,\n" \
      "    each term once. Obsolete terms of the file are found too. Empty for\n" \
      "    an index built from a closure.\n" \
      "\n" \
      "Raises\n" \
      "------\n" \
      "TypeError\n" \
      "    For a non-str.\n" \
      "\n" \
      "Examples\n" \
      "--------\n" \
      ">>> index.find(\"Seizure\")\n" \
      "['HP:0001250']") \
  VANTREL_INDEX_METADATA_METHOD(terms, metadata_terms, METH_NOARGS, \
      "terms($self, /)\n" \
      "--\n" \
      "\n" \
      "Every term of the index (alt_ids and obsolete ids left out).\n" \
      "\n" \
      "Parameters\n" \
      "----------\n" \
      "none\n" \
      "\n" \
      "Returns\n" \
      "-------\n" \
      "tuple of str\n" \
      "    Ordered by the ids' code points; iter(index) gives the same order.\n" \
      "\n" \
      "Examples\n" \
      "--------\n" \
      ">>> index.terms()[:2]\n" \
      "('HP:0000001', 'HP:0000002')") \
  VANTREL_INDEX_METADATA_METHOD(parents, metadata_parents, METH_O, \
      "parents($self, term, /)\n" \
      "--\n" \
      "\n" \
      "The term's direct parents over the selected relations.\n" \
      "\n" \
      "Parameters\n" \
      "----------\n" \
      "term : str\n" \
      "    A term of the index or one of its alt_ids.\n" \
      "\n" \
      "Returns\n" \
      "-------\n" \
      "frozenset of str\n" \
      "    For an index built from a closure, the transitive reduction: the\n" \
      "    ancestors no other ancestor lies under.\n" \
      "\n" \
      "Raises\n" \
      "------\n" \
      "KeyError\n" \
      "    For an id the index does not know; TypeError for a non-str.\n" \
      "\n" \
      "Examples\n" \
      "--------\n" \
      ">>> index.parents(\"HP:0000118\")\n" \
      "frozenset({'HP:0000001'})") \
  VANTREL_INDEX_METADATA_METHOD(parent_edges, metadata_parent_edges, METH_O, \
      "parent_edges($self, term, /)\n" \
      "--\n" \
      "\n" \
      "The term's direct edges with their relation.\n" \
      "\n" \
      "Parameters\n" \
      "----------\n" \
      "term : str\n" \
      "    A term of the index or one of its alt_ids.\n" \
      "\n" \
      "Returns\n" \
      "-------\n" \
      "tuple of (str, str or None)\n" \
      "    (parent, relation) pairs ordered by parent id in the index: 'is_a'\n" \
      "    or the name a relation was selected by; None for an index built\n" \
      "    from a closure.\n" \
      "\n" \
      "Raises\n" \
      "------\n" \
      "KeyError\n" \
      "    For an id the index does not know; TypeError for a non-str.\n" \
      "\n" \
      "Examples\n" \
      "--------\n" \
      ">>> index.parent_edges(\"HP:0000118\")\n" \
      "(('HP:0000001', 'is_a'),)") \
  VANTREL_INDEX_METADATA_METHOD(children, metadata_children, METH_O, \
      "children($self, term, /)\n" \
      "--\n" \
      "\n" \
      "The terms whose direct parent the term is.\n" \
      "\n" \
      "Parameters\n" \
      "----------\n" \
      "term : str\n" \
      "    A term of the index or one of its alt_ids.\n" \
      "\n" \
      "Returns\n" \
      "-------\n" \
      "frozenset of str\n" \
      "\n" \
      "Raises\n" \
      "------\n" \
      "KeyError\n" \
      "    For an id the index does not know; TypeError for a non-str.\n" \
      "\n" \
      "Examples\n" \
      "--------\n" \
      ">>> \"HP:0000118\" in index.children(\"HP:0000001\")\n" \
      "True") \
  VANTREL_INDEX_METADATA_METHOD(descendants, metadata_descendants, METH_O, \
      "descendants($self, term, /)\n" \
      "--\n" \
      "\n" \
      "The term and every term below it (as ancestors() includes the term).\n" \
      "\n" \
      "Parameters\n" \
      "----------\n" \
      "term : str\n" \
      "    A term of the index or one of its alt_ids.\n" \
      "\n" \
      "Returns\n" \
      "-------\n" \
      "frozenset of str\n" \
      "\n" \
      "Raises\n" \
      "------\n" \
      "KeyError\n" \
      "    For an id the index does not know; TypeError for a non-str.\n" \
      "\n" \
      "Examples\n" \
      "--------\n" \
      ">>> \"HP:0001250\" in index.descendants(\"HP:0000118\")\n" \
      "True") \
  VANTREL_INDEX_METADATA_METHOD(depth, metadata_depth, METH_O, \
      "depth($self, term, /)\n" \
      "--\n" \
      "\n" \
      "The length of the longest path from a root to the term.\n" \
      "\n" \
      "Parameters\n" \
      "----------\n" \
      "term : str\n" \
      "    A term of the index or one of its alt_ids.\n" \
      "\n" \
      "Returns\n" \
      "-------\n" \
      "int\n" \
      "    0 for a root (a term without parents).\n" \
      "\n" \
      "Raises\n" \
      "------\n" \
      "KeyError\n" \
      "    For an id the index does not know; TypeError for a non-str.\n" \
      "\n" \
      "Examples\n" \
      "--------\n" \
      ">>> index.depth(\"HP:0000001\")\n" \
      "0")

#define VANTREL_INDEX_METADATA_GETSET                                                        \
  {"has_metadata", vantrel::py::index::metadata_has_metadata, nullptr,                       \
   "Whether the index holds names and other term metadata (False: ids only).", nullptr},
