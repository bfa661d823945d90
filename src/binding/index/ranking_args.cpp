/*
 * Turns the Python cut-off arguments into C++ values and exposes the same parsing to Python as
 * check functions. Each parser returns false with an exception set on a bad value. The check
 * functions run the parser first, then hand back a plain Python value, with None passed through as
 * None.
 */
#include "binding/index/ranking_args.hpp"

#include <cmath>

#include "binding/index/batch_args.hpp"
#include "binding/index/run_released.hpp"

namespace vantrel::py::index {

bool parse_top(PyObject* value, std::size_t& top) {
  top = static_cast<std::size_t>(-1);
  if (value == Py_None) return true;
  const Ref number = as_int(value);
  if (!number) {
    // as_int can fail without an exception; the TypeError is raised only then, so an error already
    // set is kept.
    if (!PyErr_Occurred())
      PyErr_Format(PyExc_TypeError, "top must be None or an int, not %.200s",
                   Py_TYPE(value)->tp_name);
    return false;
  }
  int overflow = 0;
  const long long count = PyLong_AsLongLongAndOverflow(number.get(), &overflow);
  if (count == -1 && PyErr_Occurred()) return false;
  // On overflow the count is -1 with no exception set, so the sign of overflow decides: -10**30 is
  // refused, while 10**30 leaves top at SIZE_MAX, meaning every target.
  if (overflow < 0 || (overflow == 0 && count < 0)) {
    PyErr_Format(PyExc_ValueError, "top must be None or at least 0, not %R", value);
    return false;
  }
  if (overflow == 0) top = static_cast<std::size_t>(count);
  return true;
}

bool parse_min_score(PyObject* value, std::optional<double>& bound) {
  if (value == Py_None) return true;
  auto refuse = [value] {
    PyErr_Format(PyExc_TypeError, "min_score must be None or a number, not %.200s",
                 Py_TYPE(value)->tp_name);
    return false;
  };
  // Bools need their own test because PyFloat_AsDouble would accept True as 1.0.
  if (PyBool_Check(value) || is_numpy_bool(value) || PyComplex_Check(value) ||
      (!PyFloat_Check(value) && !PyLong_Check(value) && !PyNumber_Check(value)))
    return refuse();
  const double number = PyFloat_AsDouble(value);
  // -1.0 is also a valid bound, so only a pending exception marks failure. A TypeError is
  // reworded; others, such as OverflowError for a huge int, pass through.
  if (number == -1.0 && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
    PyErr_Clear();
    return refuse();
  }
  if (std::isnan(number)) {
    PyErr_SetString(PyExc_ValueError, "min_score must not be NaN");
    return false;
  }
  bound = number;
  return true;
}

namespace {

PyObject* check_top(PyObject*, PyObject* value) {
  std::size_t top;
  if (!parse_top(value, top)) return nullptr;
  if (value == Py_None) Py_RETURN_NONE;
  // Converts the argument again instead of returning the parsed size, so 10**30 comes back whole
  // rather than as SIZE_MAX.
  return as_int(value).release();
}

PyObject* check_min_score(PyObject*, PyObject* value) {
  std::optional<double> bound;
  if (!parse_min_score(value, bound)) return nullptr;
  if (!bound) Py_RETURN_NONE;
  return PyFloat_FromDouble(*bound);
}

// The count the batch methods run on: a huge request comes back capped,
// so a Python layer sizing its blocks by it never works with a huge int.
PyObject* check_threads(PyObject*, PyObject* value) {
  // Answered before parse_threads, which would turn None into the number of available threads.
  if (value == Py_None) Py_RETURN_NONE;
  unsigned threads;
  if (!parse_threads(value, threads)) return nullptr;
  return PyLong_FromUnsignedLong(threads);
}

PyMethodDef ranking_checks[] = {
    {"_check_top", check_top, METH_O,
     "_check_top(top, /)\n--\n\n"
     "`top` as a plain int, or None; TypeError or ValueError as the rankings raise them."},
    {"_check_min_score", check_min_score, METH_O,
     "_check_min_score(min_score, /)\n--\n\n"
     "`min_score` as a float, or None; TypeError or ValueError as the rankings raise them."},
    {"_check_threads", check_threads, METH_O,
     "_check_threads(threads, /)\n--\n\n"
     "`threads` as a plain int (capped as the batch methods cap it), or None; TypeError or "
     "ValueError as the batch methods raise them."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

bool add_ranking_checks(PyObject* module) {
  return PyModule_AddFunctions(module, ranking_checks) == 0;
}

}  // namespace vantrel::py::index
