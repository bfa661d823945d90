// Arguments and results of the many-against-many methods: measure and method
// names, lists of terms and of collections, and the float64 array a matrix
// is written into.
#pragma once

#include "binding/common/ref.hpp"

#include <cstdint>
#include <span>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/sets/set_methods.hpp"
#include "core/base/stop_poll.hpp"

namespace vantrel::py::index {

// `measure` (null: "resnik"), named in any ASCII case or by an alias, one of
// the measures that fit `scope`. ValueError listing the choices. The name
// alone: the index's methods parse with parse_measure_for.
bool parse_measure(PyObject* value, vantrel::index::MeasureScope scope,
                   vantrel::index::Measure& out);

// As parse_measure, and the measure one that `index` can score: ValueError
// saying why not (wang on an index without direct edges).
bool parse_measure_for(const vantrel::index::AncestorIndex& index, PyObject* value,
                       vantrel::index::MeasureScope scope, vantrel::index::Measure& out);

// The measure and method of a method of `index` comparing collections
// (null: "resnik" and "funsimavg"): parse_measure_for in the collections'
// scope, then parse_method. Every such method parses them here.
bool parse_set_choices(const vantrel::index::AncestorIndex& index, PyObject* measure_value,
                       PyObject* method_value, vantrel::index::Measure& measure,
                       vantrel::index::Method& method);

// False with ValueError set when `index` cannot score `measure`.
bool check_measure_available(const vantrel::index::AncestorIndex& index,
                             vantrel::index::Measure measure);

// The module's MEASURES, SET_LEVEL_MEASURES, DISTANCE_MEASURES, METHODS,
// MEASURE_ALIASES and METHOD_ALIASES, and _check_measure and _check_method,
// which the Python layers check names with.
bool add_choice_names(PyObject* module);

// `method` (null: "funsimavg"), named in any ASCII case or by an alias. ValueError listing the choices.
bool parse_method(PyObject* value, vantrel::index::Method& out);

// Counts converted items on a held-lock stop poll: false (with the signal
// handler's exception set) when Ctrl-C asked to stop. Large arguments
// (hundreds of thousands of targets, millions of terms) take seconds to
// convert.
bool keep_converting(StopPoll& poll, std::uint64_t items);

// Every term of an iterable of terms, in order, as ids. TypeError naming the
// position (`what`[i]) for a non-str, KeyError holding the term for one the
// index does not know.
bool term_list_ids(const vantrel::index::AncestorIndex& index, PyObject* terms,
                   const char* what, std::vector<vantrel::index::TermId>& out);

// A dict, or an object with keys() and items() that is no list, tuple or
// str (a pandas Series among them): read as a mapping of names to
// collections.
bool is_mapping(PyObject* object);

// Whether `value` is numpy's bool, which is neither an int nor a number
// here, as a Python bool is not.
bool is_numpy_bool(PyObject* value);

// A mapping's keys and values as two lists, in the mapping's own order: an
// exact dict's read at once, any other mapping's (a dict subclass too) from
// its items(). TypeError naming `what` for an item that is not a pair.
bool mapping_columns(PyObject* mapping, const char* what, Ref& keys, Ref& values);

// `value` as a Python int when it is an int or converts to one losslessly
// through __index__ (numpy's integers); null, with no exception set, for
// anything else, a bool included. Another failure of __index__ is left set.
Ref as_int(PyObject* value);

// Term collections as canonical id lists, one per row: a mapping gives its
// values in its own order (and its keys in `names` when that is not null),
// anything else is iterated. Errors name the row: `what`[i] or `what`[key].
bool collection_rows(const vantrel::index::AncestorIndex& index, PyObject* rows,
                     const char* what, vantrel::index::IdLists& out, Ref* names = nullptr);

// Imports numpy for the batch methods' results, once; the module's init
// calls it. False with the import's exception set.
bool import_numpy();

// A new C-contiguous float64 numpy array of shape (rows, columns) and a
// writable view of its data; the view stays valid while `array` lives.
class MatrixOutput {
 public:
  MatrixOutput() = default;
  MatrixOutput(const MatrixOutput&) = delete;
  MatrixOutput& operator=(const MatrixOutput&) = delete;
  ~MatrixOutput();

  // False with an exception set (numpy missing, no memory).
  bool allocate(std::size_t rows, std::size_t columns);
  double* data() const { return static_cast<double*>(view_.buf); }
  // Hands the array to the caller.
  PyObject* release();

 private:
  Ref array_;
  Py_buffer view_{};
  bool viewing_ = false;
};

}  // namespace vantrel::py::index
