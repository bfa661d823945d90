#include "terms.hpp"

#include "index/set_methods.hpp"

namespace vantrel::py::index {

bool term_text(PyObject* object, const char* what, std::string_view& out) {
  if (!PyUnicode_Check(object)) {
    PyErr_Format(PyExc_TypeError, "%s must be str, not %.200s", what, Py_TYPE(object)->tp_name);
    return false;
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(object, &size);
  if (data == nullptr) return false;
  out = std::string_view(data, static_cast<std::size_t>(size));
  return true;
}

std::optional<vantrel::index::TermId> term_id(const vantrel::index::AncestorIndex& index,
                                              PyObject* term) {
  std::string_view text;
  if (!term_text(term, "a term", text)) return std::nullopt;
  const auto id = index.find(text);
  if (!id) PyErr_SetObject(PyExc_KeyError, term);
  return id;
}

bool collection_ids(const vantrel::index::AncestorIndex& index, PyObject* collection,
                    const char* what, std::vector<vantrel::index::TermId>& out) {
  out.clear();
  if (PyUnicode_Check(collection) || PyBytes_Check(collection)) {
    PyErr_Format(PyExc_TypeError, "%s must be a collection of str, not a single %.200s", what,
                 Py_TYPE(collection)->tp_name);
    return false;
  }
  // Lists and tuples are read in place; anything else through its iterator.
  if (PyList_CheckExact(collection) || PyTuple_CheckExact(collection)) {
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(collection);
    out.reserve(static_cast<std::size_t>(size));
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(collection); ++i) {
      Ref item = Ref::borrow(PySequence_Fast_GET_ITEM(collection, i));
      const auto id = term_id(index, item.get());
      if (!id) return false;
      out.push_back(*id);
    }
  } else {
    Ref iterator(PyObject_GetIter(collection));
    if (!iterator) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError, "%s must be a collection of str, not %.200s", what,
                   Py_TYPE(collection)->tp_name);
      return false;
    }
    while (Ref item{PyIter_Next(iterator.get())}) {
      const auto id = term_id(index, item.get());
      if (!id) return false;
      out.push_back(*id);
    }
    if (PyErr_Occurred()) return false;
  }
  vantrel::index::canonicalize(out);
  return true;
}

}  // namespace vantrel::py::index
