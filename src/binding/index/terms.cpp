#include "binding/index/terms.hpp"

#include "binding/index/batch_args.hpp"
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
                    const char* what, std::vector<vantrel::index::TermId>& out,
                    StopPoll* poll) {
  out.clear();
  // A list or tuple read in place is reread at every step, and the member
  // is no longer used when the poll runs a handler. A set's table, read in
  // place too, could be changed by a handler: its members are counted once
  // it has been read.
  StopPoll* member_poll = PyAnySet_CheckExact(collection) ? nullptr : poll;
  if (!for_each_member(collection, described_as(what), [&](PyObject* term) {
        const auto id = term_id(index, term);
        if (!id) return false;
        out.push_back(*id);
        return member_poll == nullptr || keep_converting(*member_poll, 1);
      }))
    return false;
  if (poll != nullptr && member_poll == nullptr && !keep_converting(*poll, out.size()))
    return false;
  vantrel::index::canonicalize(out, index.size());
  return true;
}

}  // namespace vantrel::py::index
