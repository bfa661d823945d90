/*
 * Checks Python arguments, hands array data to the core's statistics as spans and returns the
 * results in new Python objects. Each array comes in through ArrayView, which holds the buffer
 * until the function returns; shapes are compared before the core runs, since its spans cannot
 * show a mismatch. A compact null takes two steps: summarize_null condenses random scores into
 * kept scores and tails, and null_p_values later reads those as arrays. Both rebuild the layout
 * from the sample count, so the same count must be given again.
 */
#include "binding/index/significance.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "binding/index/batch_args.hpp"
#include "binding/index/run_released.hpp"
#include "core/stats/compact_null.hpp"
#include "core/stats/p_values.hpp"

namespace vantrel::py::index {
namespace {

template <class T>
struct ItemFormat;
template <>
struct ItemFormat<double> {
  static constexpr std::string_view kCode = "d";
  static constexpr const char* kName = "float64";
};
template <>
struct ItemFormat<float> {
  static constexpr std::string_view kCode = "f";
  static constexpr const char* kName = "float32";
};

// A struct format's item code without a prefix that names this machine's
// own byte order (an array restored from a pickle may say "<f").
std::string_view native_code(std::string_view format) {
  // On a little-endian machine "<f" and "=f" become "f", while ">f" keeps its prefix and so fails
  // the comparison in open() instead of being read with swapped bytes.
  constexpr char kOwnOrder = std::endian::native == std::endian::little ? '<' : '>';
  if (!format.empty() && (format[0] == '@' || format[0] == '=' || format[0] == kOwnOrder))
    format.remove_prefix(1);
  return format;
}

// A read-only view of a C-contiguous array of T with `dimensions`
// dimensions; TypeError naming `what` for anything else. A buffer that is
// not aligned for T (numpy's frombuffer over a pickle's bytes can start at
// any offset) is read through an aligned copy.
template <class T>
class ArrayView {
 public:
  ArrayView() = default;
  // A copy would release the same buffer twice, and its data_ could point into the other object's
  // aligned_.
  ArrayView(const ArrayView&) = delete;
  ArrayView& operator=(const ArrayView&) = delete;
  ~ArrayView() {
    if (viewing_) PyBuffer_Release(&view_);
  }

  bool open(PyObject* array, int dimensions, const char* what) {
    // PyBUF_FORMAT makes the exporter fill in the item format, and the contiguity flag brings the
    // shape that extent() reads. Writable memory is not requested, so read-only arrays are
    // accepted.
    if (PyObject_GetBuffer(array, &view_, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) < 0) return false;
    // Set before the checks below, so the destructor also releases a buffer that is rejected for
    // its type or shape.
    viewing_ = true;
    if (view_.ndim != dimensions || view_.itemsize != sizeof(T) || view_.format == nullptr ||
        native_code(view_.format) != ItemFormat<T>::kCode) {
      PyErr_Format(PyExc_TypeError, "%s must be a C-contiguous %s array of %d dimension(s)",
                   what, ItemFormat<T>::kName, dimensions);
      return false;
    }
    const std::size_t count = static_cast<std::size_t>(view_.len) / sizeof(T);
    // With an alignment of 8, data at address 4099 leaves remainder 3 and is copied, while data at
    // 4104 is used in place.
    if (reinterpret_cast<std::uintptr_t>(view_.buf) % alignof(T) == 0) {
      data_ = static_cast<const T*>(view_.buf);
    } else {
      try {
        aligned_.resize(count);
      } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return false;
      }
      // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
      if (count != 0) std::memcpy(aligned_.data(), view_.buf, count * sizeof(T));
      data_ = aligned_.data();
    }
    return true;
  }

  std::size_t extent(int dimension) const { return static_cast<std::size_t>(view_.shape[dimension]); }
  std::span<const T> values() const {
    return {data_, static_cast<std::size_t>(view_.len) / sizeof(T)};
  }

 private:
  Py_buffer view_{};
  bool viewing_ = false;
  const T* data_ = nullptr;
  std::vector<T> aligned_;
};

// _p_values(sorted, observed): sorted is targets x samples, each row
// ascending without NaN; observed one score per target.
PyObject* p_values(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  if (nargs != 2) {
    PyErr_SetString(PyExc_TypeError, "_p_values takes sorted scores and observed scores");
    return nullptr;
  }
  ArrayView<double> sorted, observed;
  if (!sorted.open(args[0], 2, "sorted scores") || !observed.open(args[1], 1, "observed"))
    return nullptr;
  if (observed.extent(0) != sorted.extent(0)) {
    PyErr_Format(PyExc_ValueError, "observed must hold one score per target (%zu), not %zu",
                 sorted.extent(0), observed.extent(0));
    return nullptr;
  }
  MatrixOutput out;
  if (!out.allocate(1, observed.extent(0))) return nullptr;
  // The row length is passed on its own because the flat span does not show where one target's
  // samples end: 3 targets by 1000 samples arrive as 3000 doubles.
  vantrel::stats::empirical_p_values(sorted.values(), sorted.extent(1), observed.values(),
                                     {out.data(), observed.extent(0)});
  return out.release();
}

PyObject* benjamini_hochberg(PyObject*, PyObject* p_arg) {
  ArrayView<double> p;
  if (!p.open(p_arg, 1, "p-values")) return nullptr;
  MatrixOutput out;
  if (!out.allocate(1, p.extent(0))) return nullptr;
  vantrel::stats::benjamini_hochberg(p.values(), {out.data(), p.extent(0)});
  return out.release();
}


// A bytes object of `size` bytes to fill; null with MemoryError set.
Ref new_bytes(std::size_t size) {
  // With a null source the contents are uninitialised, so the caller must write every byte before
  // Python code sees the object.
  return Ref(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size)));
}

bool check_samples(std::size_t samples) {
  // 4294967295 samples pass and 4294967296 are refused, in line with the uint32 ranks; callers
  // check this before building the layout.
  if (samples > std::numeric_limits<std::uint32_t>::max()) {
    PyErr_Format(PyExc_ValueError, "a null distribution holds at most %u samples",
                 std::numeric_limits<std::uint32_t>::max());
    return false;
  }
  return true;
}

// _null_ranks(samples): the descending ranks of the stored columns, as
// native uint32 bytes.
PyObject* null_ranks(PyObject*, PyObject* samples_arg) {
  const std::size_t samples = PyLong_AsSize_t(samples_arg);
  // The all-ones value is also a number a Python int can hold, so only a pending exception marks a
  // failed conversion; the genuine number goes on to check_samples.
  if (samples == static_cast<std::size_t>(-1) && PyErr_Occurred()) return nullptr;
  if (!check_samples(samples)) return nullptr;
  const vantrel::stats::NullLayout layout = vantrel::stats::null_layout(samples);
  Ref out = new_bytes(layout.ranks.size() * sizeof(std::uint32_t));
  if (!out) return nullptr;
  if (!layout.ranks.empty())
    std::memcpy(PyBytes_AS_STRING(out.get()), layout.ranks.data(),
                layout.ranks.size() * sizeof(std::uint32_t));
  return out.release();
}

// _summarize_null(scores, threads): scores is samples x targets; returns
// (kept, tails) as bytes: targets x columns float32, targets x 4 float64.
PyObject* summarize_null(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  if (nargs != 2) {
    PyErr_SetString(PyExc_TypeError, "_summarize_null takes scores and threads");
    return nullptr;
  }
  unsigned threads = 1;
  if (!parse_threads(args[1], threads)) return nullptr;
  ArrayView<double> scores;
  if (!scores.open(args[0], 2, "scores")) return nullptr;
  const std::size_t samples = scores.extent(0), targets = scores.extent(1);
  if (!check_samples(samples)) return nullptr;
  const vantrel::stats::NullLayout layout = vantrel::stats::null_layout(samples);
  const std::size_t columns = layout.ranks.size();
  Ref kept_bytes = new_bytes(targets * columns * sizeof(float));
  Ref tail_bytes = new_bytes(targets * vantrel::stats::kTailFields * sizeof(double));
  if (!kept_bytes || !tail_bytes) return nullptr;
  // The raw pointers are taken while the lock is held; the kernel then writes through them without
  // touching a Python object, and the Refs keep the bytes alive.
  float* kept = reinterpret_cast<float*>(PyBytes_AS_STRING(kept_bytes.get()));
  double* tails = reinterpret_cast<double*>(PyBytes_AS_STRING(tail_bytes.get()));
  const double* first = scores.values().data();
  // A chunk of targets is a few milliseconds of sorting and fitting: the
  // stop poll is asked between chunks.
  constexpr std::size_t kTargetsPerChunk = 8;
  // Rounds up: 20 targets give 27 / 8 = 3 chunks covering 0-7, 8-15 and 16-19, where std::min cuts
  // the last one short. No targets give no chunks.
  const std::size_t chunks = (targets + kTargetsPerChunk - 1) / kTargetsPerChunk;
  const bool done = run_released(threads, [&](const vantrel::index::ChunkRunner& runner) {
    return runner(chunks, [&](std::size_t chunk) {
      // Chunks may run on different threads at once, so each has its own working memory.
      vantrel::stats::SummaryScratch scratch;
      const std::size_t end = std::min(targets, (chunk + 1) * kTargetsPerChunk);
      // Target t is a column of the row-major scores: it starts at first + t and steps by targets,
      // so with 3 targets, target 1 reads items 1, 4, 7 and so on. Its outputs are rows of their
      // own, so chunks write disjoint memory and need no lock.
      for (std::size_t t = chunk * kTargetsPerChunk; t < end; ++t)
        vantrel::stats::summarize_target(
            layout, first + t, targets, scratch, {kept + t * columns, columns},
            {tails + t * vantrel::stats::kTailFields, vantrel::stats::kTailFields});
    });
  });
  if (!done) return nullptr;
  return PyTuple_Pack(2, kept_bytes.get(), tail_bytes.get());
}

// _null_p_values(kept, tails, samples, observed): (p as a 1 x targets array,
// the methods as one byte per target).
PyObject* null_p_values(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  if (nargs != 4) {
    PyErr_SetString(PyExc_TypeError,
                    "_null_p_values takes kept scores, tails, samples and observed scores");
    return nullptr;
  }
  ArrayView<float> kept;
  ArrayView<double> tails, observed;
  if (!kept.open(args[0], 2, "kept scores") || !tails.open(args[1], 2, "tails") ||
      !observed.open(args[3], 1, "observed"))
    return nullptr;
  const std::size_t samples = PyLong_AsSize_t(args[2]);
  if (samples == static_cast<std::size_t>(-1) && PyErr_Occurred()) return nullptr;
  if (!check_samples(samples)) return nullptr;
  const vantrel::stats::NullLayout layout = vantrel::stats::null_layout(samples);
  const std::size_t targets = observed.extent(0);
  // The layout derived from samples decides the expected width, so kept scores with a different
  // column count are refused before the core indexes them.
  if (kept.extent(0) != targets || kept.extent(1) != layout.ranks.size() ||
      tails.extent(0) != targets || tails.extent(1) != vantrel::stats::kTailFields) {
    PyErr_Format(PyExc_ValueError,
                 "kept scores must be %zu x %zu and tails %zu x %zu for %zu samples and "
                 "%zu targets",
                 targets, layout.ranks.size(), targets, vantrel::stats::kTailFields, samples,
                 targets);
    return nullptr;
  }
  MatrixOutput out;
  if (!out.allocate(1, targets)) return nullptr;
  Ref methods = new_bytes(targets);
  if (!methods) return nullptr;
  // The bytes object is written as an array of PMethod, one per target; a wider type would run
  // past the end of its allocation.
  static_assert(sizeof(vantrel::stats::PMethod) == 1);
  vantrel::stats::compact_p_values(
      layout, kept.values(), tails.values(), observed.values(), {out.data(), targets},
      {reinterpret_cast<vantrel::stats::PMethod*>(PyBytes_AS_STRING(methods.get())), targets});
  // Holding the released array in a Ref drops this function's reference after PyTuple_Pack, which
  // takes one of its own.
  Ref p(out.release());
  if (!p) return nullptr;
  return PyTuple_Pack(2, p.get(), methods.get());
}

// METH_FASTCALL functions take an argument array and a count, unlike PyCFunction, hence the casts;
// the flag tells the interpreter the real signature. The table must outlive the functions made
// from it, which keep pointing to their entries.
PyMethodDef significance_functions[] = {
    {"_p_values", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&p_values)),
     METH_FASTCALL,
     "_p_values(sorted, observed, /)\n--\n\n"
     "Empirical p-values of observed scores against sorted random scores, as a 1 x targets "
     "array."},
    {"_benjamini_hochberg", benjamini_hochberg, METH_O,
     "_benjamini_hochberg(p, /)\n--\n\n"
     "Benjamini-Hochberg q-values of a float64 array of p-values, as a 1 x n array."},
    {"_null_ranks", null_ranks, METH_O,
     "_null_ranks(samples, /)\n--\n\n"
     "The descending ranks of the order statistics a null of `samples` scores keeps, as "
     "uint32 bytes."},
    {"_summarize_null",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&summarize_null)), METH_FASTCALL,
     "_summarize_null(scores, threads, /)\n--\n\n"
     "Each target's kept order statistics (float32 bytes) and fitted tail (4 float64 each) "
     "from a samples x targets float64 array."},
    {"_null_p_values",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&null_p_values)), METH_FASTCALL,
     "_null_p_values(kept, tails, samples, observed, /)\n--\n\n"
     "p-values (a 1 x targets array) and their methods (one byte each) against a compact "
     "null."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

bool add_significance_functions(PyObject* module) {
  return PyModule_AddFunctions(module, significance_functions) == 0;
}

}  // namespace vantrel::py::index
