// How failures of the core reach Python in vantrel_index, and running core
// work with the interpreter lock released.
#pragma once

#include "binding/common/gil_released.hpp"
#include "binding/common/ref.hpp"

#include <exception>
#include <new>
#include <string_view>

#include "core/failure.hpp"
#include "core/index/ancestor_index.hpp"

namespace vantrel::py::index {

// Runs a body that returns a new reference (or null with an exception set).
// Input the index cannot hold becomes ValueError, a file that cannot be
// opened OSError, a file that cannot be read as required ValueError, and a
// failed allocation MemoryError.
template <class Body>
PyObject* translate_errors(Body&& body) noexcept {
  try {
    return body();
  } catch (const vantrel::index::InvalidIndexInput& error) {
    PyErr_SetString(PyExc_ValueError, error.what());
  } catch (const FatalFailure& failure) {
    // The file reader reports a refused open with this prefix.
    const bool not_opened = std::string_view(failure.what()).starts_with("Failed to open file");
    PyErr_SetString(not_opened ? PyExc_OSError : PyExc_ValueError, failure.what());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    // Any other failure of native code must still end as a Python exception,
    // never cross into the interpreter.
    PyErr_SetString(PyExc_RuntimeError, error.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "native code failed without a message");
  }
  return nullptr;
}

}  // namespace vantrel::py::index
