#include "binding/index/terms.hpp"

// PyFrame_GetBack is public API from 3.9, but Python.h declares it only
// from 3.11; before, it comes with this header.
#include <frameobject.h>

#include <cstring>

#include "binding/index/batch_args.hpp"
#include "binding/index/containers.hpp"
#include "core/metadata/id_resolution.hpp"
#include "core/sets/set_methods.hpp"

namespace vantrel::py::index {
namespace {

thread_local ObsoleteScope* innermost_scope = nullptr;

void raise_refused(const vantrel::index::AncestorIndex& index, std::string_view id,
                   const char* what) {
  std::string message = vantrel::index::refused_id_message(index, id);
  if (message.empty()) message = "term '" + std::string(id) + "' cannot be used";
  message += " in ";
  message += what;
  Ref text(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                                "replace"));
  if (text) PyErr_SetObject(PyExc_KeyError, text.get());
}

// The warning's stack level that names the user's line: the first frame
// outside the package (its wrappers and frames call the native methods).
Py_ssize_t caller_level() {
  Py_ssize_t level = 1;
  PyFrameObject* frame = PyEval_GetFrame();  // borrowed
  Py_XINCREF(frame);
  while (frame != nullptr) {
    Ref code(reinterpret_cast<PyObject*>(PyFrame_GetCode(frame)));
    Ref name(code ? PyObject_GetAttrString(code.get(), "co_filename") : nullptr);
    const char* file = name && PyUnicode_Check(name.get()) ? PyUnicode_AsUTF8(name.get()) : nullptr;
    if (file == nullptr) PyErr_Clear();
    if (file == nullptr || (std::strstr(file, "/vantrel_index/") == nullptr &&
                            std::strstr(file, "\\vantrel_index\\") == nullptr))
      break;
    PyFrameObject* back = PyFrame_GetBack(frame);
    Py_DECREF(frame);
    frame = back;
    ++level;
  }
  Py_XDECREF(frame);
  return level;
}

}  // namespace

ObsoleteScope::ObsoleteScope() : outer_(innermost_scope) { innermost_scope = this; }
ObsoleteScope::~ObsoleteScope() { innermost_scope = outer_; }
ObsoleteScope* ObsoleteScope::current() noexcept { return innermost_scope; }

bool ObsoleteScope::parse(PyObject* value) {
  if (value == nullptr || value == Py_None) return true;
  if (PyUnicode_Check(value)) {
    if (PyUnicode_CompareWithASCIIString(value, "raise") == 0) return true;
    if (PyUnicode_CompareWithASCIIString(value, "replace") == 0) {
      replace_ = true;
      return true;
    }
  }
  PyErr_Format(PyExc_ValueError, "obsolete must be 'raise' or 'replace', not %R", value);
  return false;
}

bool ObsoleteScope::warn() {
  if (replacements_.empty()) return true;
  std::string message = "obsolete terms replaced: ";
  for (std::size_t k = 0; k < replacements_.size(); ++k) {
    if (k > 0) message += ", ";
    message += replacements_[k].first + " -> " + replacements_[k].second;
  }
  replacements_.clear();
  return PyErr_WarnEx(PyExc_UserWarning, message.c_str(), caller_level()) == 0;
}

bool append_term_ids(const vantrel::index::AncestorIndex& index, PyObject* term,
                     const char* what, std::vector<vantrel::index::TermId>& out) {
  std::string_view text;
  if (!term_text(term, "a term", text)) {
    if (!PyUnicode_Check(term) || !PyErr_ExceptionMatches(PyExc_UnicodeEncodeError))
      return false;
    // A str without a UTF-8 form (a lone surrogate) is no term of any index.
    PyErr_Clear();
    Ref shown(PyObject_Repr(term));
    if (shown) PyErr_Format(PyExc_KeyError, "unknown term %U in %s", shown.get(), what);
    return false;
  }
  if (const auto id = index.find(text)) {
    out.push_back(*id);
    return true;
  }
  ObsoleteScope* scope = ObsoleteScope::current();
  const auto record = index.record(text);
  if (scope != nullptr && scope->replacing() && record && *record >= index.size()) {
    const auto successors = vantrel::index::obsolete_successors(index, *record);
    if (!successors.empty()) {
      std::string named;
      for (const auto successor : successors) {
        if (!named.empty()) named += " and ";
        named += index.name(successor);
        out.push_back(successor);
      }
      scope->replaced(text, std::move(named));
      return true;
    }
  }
  raise_refused(index, text, what);
  return false;
}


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
        if (!append_term_ids(index, term, what, out)) return false;
        return member_poll == nullptr || keep_converting(*member_poll, 1);
      }))
    return false;
  if (poll != nullptr && member_poll == nullptr && !keep_converting(*poll, out.size()))
    return false;
  vantrel::index::canonicalize(out, index.size());
  return true;
}

}  // namespace vantrel::py::index
