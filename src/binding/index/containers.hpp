// Python containers read member by member: mappings (dicts, or any object
// with items()) and collections (any iterable but a str or bytes). Exact
// dicts, sets, frozensets, lists and tuples are read in place; any other
// container through the Python protocols.
#pragma once

#include "binding/common/ref.hpp"

#include "binding/common/internals/set_entries.hpp"

namespace vantrel::py::index {

// A describer for for_each_member: a fixed text.
inline auto described_as(const char* text) {
  return [text] { return Ref(PyUnicode_FromString(text)); };
}

// A dict or another object with items(); lists, tuples, strs and bytes
// index by position and are refused.
inline bool is_mapping(PyObject* object) {
  if (PyDict_Check(object)) return true;
  if (PyUnicode_Check(object) || PyBytes_Check(object) || PyList_Check(object) ||
      PyTuple_Check(object) || !PyMapping_Check(object))
    return false;
  return PyObject_HasAttrString(object, "items") == 1;
}

// Calls visit(key, value) -> bool for every entry of a mapping; TypeError
// naming `what` for anything else. Key and value are held while visited, so
// the visit may run Python code; a dict changed meanwhile raises
// RuntimeError. Other mappings, dict subclasses among them, are read from a
// list of their items() taken up front.
template <class Visit>
bool for_each_entry(PyObject* mapping, const char* what, Visit&& visit) {
  if (!is_mapping(mapping)) {
    PyErr_Format(PyExc_TypeError, "%s must be a mapping, not %.200s", what,
                 Py_TYPE(mapping)->tp_name);
    return false;
  }
  // Only an exact dict is walked in place: a subclass may order or
  // override its items(), which then are what it holds.
  if (PyDict_CheckExact(mapping)) {
    const Py_ssize_t size = PyDict_GET_SIZE(mapping);
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(mapping, &position, &key, &value)) {
      Ref held_key = Ref::borrow(key);
      Ref held_value = Ref::borrow(value);
      if (!visit(key, value)) return false;
      if (PyDict_GET_SIZE(mapping) != size) {
        PyErr_Format(PyExc_RuntimeError, "%s changed size while it was read", what);
        return false;
      }
    }
    return true;
  }
  Ref entries(PyMapping_Items(mapping));
  if (!entries) return false;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(entries.get()); ++i) {
    PyObject* entry = PyList_GET_ITEM(entries.get(), i);
    if (!PyTuple_Check(entry) || PyTuple_GET_SIZE(entry) != 2) {
      PyErr_Format(PyExc_TypeError, "items() of %s gave %R, not a (key, value) pair", what, entry);
      return false;
    }
    if (!visit(PyTuple_GET_ITEM(entry, 0), PyTuple_GET_ITEM(entry, 1))) return false;
  }
  return true;
}

// Calls visit(member) -> bool for every member of a collection. A str or
// bytes, or an object that is not iterable, raises TypeError "<what> must
// be a collection of str, not ...", where describe() gives <what> as a new
// str (or null with an exception set); it is called only then. The visit of
// a member of an exact set, frozenset, list or tuple must not run Python
// code: those are read in place.
template <class Describe, class Visit>
bool for_each_member(PyObject* collection, Describe&& describe, Visit&& visit) {
  const bool single = PyUnicode_Check(collection) || PyBytes_Check(collection);
  if (single) {
    Ref what = describe();
    if (what)
      PyErr_Format(PyExc_TypeError, "%U must be a collection of str, not a single %.200s",
                   what.get(), Py_TYPE(collection)->tp_name);
    return false;
  }
  if (PyAnySet_CheckExact(collection))
    return for_each_set_entry(collection, [&](PyObject* member, Py_hash_t) { return visit(member); });
  if (PyList_CheckExact(collection) || PyTuple_CheckExact(collection)) {
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(collection); ++i)
      if (!visit(PySequence_Fast_GET_ITEM(collection, i))) return false;
    return true;
  }
  Ref iterator(PyObject_GetIter(collection));
  if (!iterator) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
    PyErr_Clear();
    Ref what = describe();
    if (what)
      PyErr_Format(PyExc_TypeError, "%U must be a collection of str, not %.200s", what.get(),
                   Py_TYPE(collection)->tp_name);
    return false;
  }
  while (Ref member{PyIter_Next(iterator.get())}) {
    if (!visit(member.get())) return false;
  }
  return !PyErr_Occurred();
}

}  // namespace vantrel::py::index
