/*
 * Turns a fatal failure into a pending Python exception. The report goes to standard error first,
 * then the exception class is fetched, or created, and raised with the message. Every step uses
 * the Python C API, so the caller must hold the GIL.
 */
#include "binding/vantrel/frame.hpp"

#include <cstring>
#include <string>

namespace vantrel::py {

PyObject* panic_exception_type() {
  // Keeps one reference for the life of the process; callers get it borrowed. After a failed
  // creation it stays null, so the next call tries again.
  static PyObject* type = nullptr;
  if (type == nullptr) {
    type = PyErr_NewExceptionWithDoc(
        "vantrel.PanicException",
        "Raised when native code called from Python fails irrecoverably.\n\n"
        "Like SystemExit, it derives from BaseException rather than Exception,\n"
        "so it normally propagates all the way up and may end the interpreter.",
        PyExc_BaseException, nullptr);
  }
  return type;
}

namespace {

// The part of a source path from "src/" on, so reports read the same on
// every build machine.
const char* relative_source(const char* path) {
  const char* found = nullptr;
  // The last match wins: "/home/src/app/src/binding/a.cpp" gives "src/binding/a.cpp".
  for (const char* p = std::strstr(path, "src/"); p != nullptr; p = std::strstr(p + 1, "src/"))
    found = p;
  return found != nullptr ? found : path;
}

void report_on_stderr(const FatalFailure& failure) {
  const std::string report = std::string("vantrel: native code failed at ") +
                             relative_source(failure.where().file_name()) + ":" +
                             std::to_string(failure.where().line()) + ": " +
                             failure.message() + "\n";
  Ref text(PyUnicode_DecodeUTF8(report.data(), static_cast<Py_ssize_t>(report.size()),
                                "replace"));
  PyObject* stream = PySys_GetObject("stderr");  // borrowed
  if (text && stream != nullptr && stream != Py_None &&
      PyFile_WriteObject(text.get(), stream, Py_PRINT_RAW) == 0)
    return;
  // Drops any error from decoding or writing, so that it does not linger while the C stream takes
  // the report.
  PyErr_Clear();
  std::fputs(report.c_str(), stderr);
}

}  // namespace

void raise_panic(const FatalFailure& failure) {
  // Writing to sys.stderr can run Python code, which must not start with an exception pending.
  PyErr_Clear();
  report_on_stderr(failure);
  PyObject* type = panic_exception_type();
  if (type == nullptr) return;  // creating the class failed; its error stands
  const std::string& text =
      failure.message().empty() ? std::string("native code failed") : failure.message();
  Ref message(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()),
                                   "replace"));
  // If decoding failed, its own error stays set instead.
  if (message) PyErr_SetObject(type, message.get());
}

}  // namespace vantrel::py
