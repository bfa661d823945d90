// The call frame shared by every module function: argument binding (see
// arguments.hpp) and the translation of fatal failures into PanicException.
#pragma once

#include "binding/common/arguments.hpp"
#include "binding/common/ref.hpp"
#include "binding/common/stop_polls.hpp"

#include <cstddef>
#include <initializer_list>
#include <new>
#include <string_view>

#include "core/base/failure.hpp"
#include "core/base/stop_poll.hpp"

namespace vantrel::py {

// The PanicException class, created on first use.
PyObject* panic_exception_type();

// Reports the failure on standard error and raises PanicException with its
// message.
void raise_panic(const FatalFailure& failure);

// Runs a function body, turning a FatalFailure (or any other C++ exception:
// the contract reports every failure as PanicException, a refused open as
// "Failed to open file: <path> <reason>") into PanicException, a failed
// allocation into MemoryError, and an interruption into the exception its
// signal handler raised. A null result
// without an exception set becomes the SystemError the interpreter would
// give.
template <class Body>
PyObject* guarded(Body&& body) noexcept {
  PyObject* result = nullptr;
  try {
    result = body();
  } catch (const Interrupted&) {
    if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    return nullptr;
  } catch (const FatalFailure& failure) {
    raise_panic(failure);
    return nullptr;
  } catch (const FileOpenError& failure) {
    raise_panic(FatalFailure(failure.message()));
    return nullptr;
  } catch (const InputError& failure) {
    raise_panic(FatalFailure(failure.message()));
    return nullptr;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return nullptr;
  } catch (const std::exception& error) {
    raise_panic(FatalFailure(error.what()));
    return nullptr;
  } catch (...) {
    raise_panic(FatalFailure("native code failed with an unknown C++ exception"));
    return nullptr;
  }
  if (result == nullptr && !PyErr_Occurred())
    PyErr_SetString(PyExc_SystemError,
                    "attempted to fetch exception but none was set");
  return result;
}

}  // namespace vantrel::py
