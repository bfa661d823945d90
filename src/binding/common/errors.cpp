/*
 * Builds the Python exceptions for the core's input and file-open failures, for translate_errors
 * to leave pending when it returns null; if building one fails, the Python error from that step
 * stays pending instead.
 */
#include "binding/common/errors.hpp"

namespace vantrel::py {

void set_error_message(PyObject* type, const std::string& message) {
  Ref text(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                                "replace"));
  if (text) PyErr_SetObject(type, text.get());
}

void set_input_error(const InputError& error) {
  if (error.kind() == InputError::Kind::kUnknownTerm) {
    // KeyError's str() is the repr of its argument: the message as a str.
    set_error_message(PyExc_KeyError, error.message());
    return;
  }
  set_error_message(PyExc_ValueError, error.message());
}

void set_file_open_error(const FileOpenError& error) {
  const std::string& path = error.path();
  // The file system decoding keeps undecodable path bytes as surrogates, so the filename can be
  // encoded back to the same bytes.
  Ref filename(PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size())));
  if (!filename) return;
  if (error.error() == 0) {
    Ref message(PyUnicode_FromFormat("path contains a NUL byte: %R", filename.get()));
    if (message) PyErr_SetObject(PyExc_ValueError, message.get());
    return;
  }
  // OSError(errno, strerror, filename) makes the subclass for the errno.
  Ref reason(PyUnicode_DecodeLocale(error.reason().c_str(), "surrogateescape"));
  if (!reason) return;
  Ref exception(PyObject_CallFunction(PyExc_OSError, "iOO", error.error(), reason.get(),
                                      filename.get()));
  // The type is read from the instance because calling OSError may return a subclass: ENOENT gives
  // FileNotFoundError.
  if (exception) PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())),
                                 exception.get());
}

}  // namespace vantrel::py
