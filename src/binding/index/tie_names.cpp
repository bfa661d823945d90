/*
 * Maps a sequence of names to optional UTF-8 views, which sort bytewise in code-point order; a
 * name that is not a str keeps nullopt.
 */
#include "binding/index/tie_names.hpp"

namespace vantrel::py::index {

bool TieNames::read(PyObject* names) {
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(names);
  PyObject** items = PySequence_Fast_ITEMS(names);
  text_.assign(static_cast<std::size_t>(count), std::nullopt);
  owned_.clear();
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* name = items[i];
    if (!PyUnicode_Check(name)) continue;
    Py_ssize_t size = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(name, &size)) {
      text_[static_cast<std::size_t>(i)] = std::string_view(utf8, static_cast<std::size_t>(size));
      continue;
    }
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
    PyErr_Clear();
    // Lone surrogates encoded as UTF-8 would encode them: the bytes still
    // sort in code-point order.
    Ref bytes(PyUnicode_AsEncodedString(name, "utf-8", "surrogatepass"));
    if (!bytes) return false;
    owned_.emplace_back(PyBytes_AS_STRING(bytes.get()),
                        static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get())));
    // A deque does not move its elements when it grows at the end, so this view stays valid while
    // later names are added; in a vector, short strings would move along with their bytes.
    text_[static_cast<std::size_t>(i)] = owned_.back();
  }
  return true;
}

}  // namespace vantrel::py::index
