#include "binding/index/terms.hpp"

#include "binding/index/containers.hpp"
#include "core/sets/set_methods.hpp"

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
  if (!term_text(term, "a term", text)) {
    // A str without a UTF-8 form (a lone surrogate) is no term of any index.
    if (PyUnicode_Check(term) && PyErr_ExceptionMatches(PyExc_UnicodeEncodeError))
      PyErr_SetObject(PyExc_KeyError, term);
    return std::nullopt;
  }
  const auto id = index.find(text);
  if (!id) PyErr_SetObject(PyExc_KeyError, term);
  return id;
}

bool collection_ids(const vantrel::index::AncestorIndex& index, PyObject* collection,
                    const char* what, std::vector<vantrel::index::TermId>& out) {
  out.clear();
  if (!for_each_member(collection, described_as(what), [&](PyObject* term) {
        const auto id = term_id(index, term);
        if (id) out.push_back(*id);
        return id.has_value();
      }))
    return false;
  vantrel::index::canonicalize(out);
  return true;
}

}  // namespace vantrel::py::index
