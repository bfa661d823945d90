/*
 * Tells mappings from containers read by position, and turns a mapping into a list of entries that
 * entry_pair then checks and splits one by one.
 */
#include "mappings.hpp"

namespace vantrel::py::index {

bool is_mapping(PyObject* object) {
  if (PyDict_Check(object)) return true;
  if (PyUnicode_Check(object) || PyBytes_Check(object) || PyList_Check(object) ||
      PyTuple_Check(object) || !PyMapping_Check(object))
    return false;
  return PyObject_HasAttrString(object, "items") == 1;
}

Ref mapping_items(PyObject* mapping, const char* what) {
  if (!is_mapping(mapping)) {
    PyErr_Format(PyExc_TypeError, "%s must be a mapping, not %.200s", what,
                 Py_TYPE(mapping)->tp_name);
    return Ref();
  }
  if (PyDict_Check(mapping)) return Ref(PyDict_Items(mapping));
  return Ref(PyMapping_Items(mapping));
}

// Key and value are borrowed from the entry, which must outlive their use; on failure both outputs
// are left as they were.
bool entry_pair(PyObject* entry, PyObject*& key, PyObject*& value) {
  if (!PyTuple_Check(entry) || PyTuple_GET_SIZE(entry) != 2) {
    PyErr_Format(PyExc_TypeError, "items() of a mapping gave %R, not a (key, value) pair", entry);
    return false;
  }
  key = PyTuple_GET_ITEM(entry, 0);
  value = PyTuple_GET_ITEM(entry, 1);
  return true;
}

}  // namespace vantrel::py::index
