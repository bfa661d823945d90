#include "binding/index/significance.hpp"

#include <span>

#include "binding/index/batch_args.hpp"
#include "core/stats/p_values.hpp"

namespace vantrel::py::index {
namespace {

// A read-only view of a C-contiguous float64 array of `dimensions`
// dimensions; TypeError naming `what` for anything else.
class Float64View {
 public:
  Float64View() = default;
  Float64View(const Float64View&) = delete;
  Float64View& operator=(const Float64View&) = delete;
  ~Float64View() {
    if (viewing_) PyBuffer_Release(&view_);
  }

  bool open(PyObject* array, int dimensions, const char* what) {
    if (PyObject_GetBuffer(array, &view_, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) < 0) return false;
    viewing_ = true;
    if (view_.ndim != dimensions || view_.itemsize != sizeof(double) || view_.format == nullptr ||
        std::string_view(view_.format) != "d") {
      PyErr_Format(PyExc_TypeError, "%s must be a C-contiguous float64 array of %d dimension(s)",
                   what, dimensions);
      return false;
    }
    return true;
  }

  std::size_t extent(int dimension) const { return static_cast<std::size_t>(view_.shape[dimension]); }
  std::span<const double> values() const {
    return {static_cast<const double*>(view_.buf), static_cast<std::size_t>(view_.len) / sizeof(double)};
  }

 private:
  Py_buffer view_{};
  bool viewing_ = false;
};

// _p_values(sorted, observed): sorted is targets x samples, each row
// ascending without NaN; observed one score per target.
PyObject* p_values(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  if (nargs != 2) {
    PyErr_SetString(PyExc_TypeError, "_p_values takes sorted scores and observed scores");
    return nullptr;
  }
  Float64View sorted, observed;
  if (!sorted.open(args[0], 2, "sorted scores") || !observed.open(args[1], 1, "observed"))
    return nullptr;
  if (observed.extent(0) != sorted.extent(0)) {
    PyErr_Format(PyExc_ValueError, "observed must hold one score per target (%zu), not %zu",
                 sorted.extent(0), observed.extent(0));
    return nullptr;
  }
  MatrixOutput out;
  if (!out.allocate(1, observed.extent(0))) return nullptr;
  vantrel::stats::empirical_p_values(sorted.values(), sorted.extent(1), observed.values(),
                                     {out.data(), observed.extent(0)});
  return out.release();
}

PyObject* benjamini_hochberg(PyObject*, PyObject* p_arg) {
  Float64View p;
  if (!p.open(p_arg, 1, "p-values")) return nullptr;
  MatrixOutput out;
  if (!out.allocate(1, p.extent(0))) return nullptr;
  vantrel::stats::benjamini_hochberg(p.values(), {out.data(), p.extent(0)});
  return out.release();
}

PyMethodDef significance_functions[] = {
    {"_p_values", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&p_values)),
     METH_FASTCALL,
     "_p_values(sorted, observed, /)\n--\n\n"
     "Empirical p-values of observed scores against sorted random scores, as a 1 x targets "
     "array."},
    {"_benjamini_hochberg", benjamini_hochberg, METH_O,
     "_benjamini_hochberg(p, /)\n--\n\n"
     "Benjamini-Hochberg q-values of a float64 array of p-values, as a 1 x n array."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

bool add_significance_functions(PyObject* module) {
  return PyModule_AddFunctions(module, significance_functions) == 0;
}

}  // namespace vantrel::py::index
