// The one translator from the core's failures (core/errors.hpp) to Python
// exceptions, used by vantrel_index._native (the contract module vantrel
// keeps its own call frame: binding/vantrel/frame.hpp):
//
//   InputError (content)       ValueError naming file, line and term
//   InputError (unknown term)  KeyError
//   OptionError                ValueError for a bad value, TypeError for
//                              an option the files given do not take
//   FileOpenError              OSError with errno and filename, so the
//                              interpreter's subclass (FileNotFoundError,
//                              PermissionError, IsADirectoryError, ...);
//                              a path with a NUL byte ValueError
//   ResourceLimit, bad_alloc   MemoryError (the limit's message)
//   Interrupted                the signal handler's exception (already
//                              set: KeyboardInterrupt for Ctrl-C)
//   FatalFailure, others       RuntimeError (an internal fault)
//
// Every message is taken whole from its std::string (never cut at a NUL
// byte); bytes that are not UTF-8 show as U+FFFD.
#pragma once

#include "binding/common/ref.hpp"

#include <exception>
#include <new>
#include <string>

#include "core/base/errors.hpp"

namespace vantrel::py {

void set_input_error(const InputError& error);
void set_file_open_error(const FileOpenError& error);
// `type` with `message` decoded as UTF-8 (invalid bytes replaced).
void set_error_message(PyObject* type, const std::string& message);

// Runs a body that returns a new reference (or null with an exception set),
// turning any core failure into its Python exception.
template <class Body>
PyObject* translate_errors(Body&& body) noexcept {
  try {
    return body();
  } catch (const InputError& error) {
    set_input_error(error);
  } catch (const OptionError& error) {
    set_error_message(error.kind() == OptionError::Kind::kValue ? PyExc_ValueError
                                                                : PyExc_TypeError,
                      error.message());
  } catch (const FileOpenError& error) {
    set_file_open_error(error);
  } catch (const Interrupted&) {
    if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
  } catch (const ResourceLimit& error) {
    set_error_message(PyExc_MemoryError, error.message());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const FatalFailure& failure) {
    set_error_message(PyExc_RuntimeError, "internal error: " + failure.message());
  } catch (const std::exception& error) {
    // Any other failure of native code must still end as a Python exception,
    // never cross into the interpreter.
    set_error_message(PyExc_RuntimeError, std::string("internal error: ") + error.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "internal error: native code failed without a message");
  }
  return nullptr;
}

}  // namespace vantrel::py
