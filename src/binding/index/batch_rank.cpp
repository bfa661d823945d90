// AncestorIndex.rank: one collection against named collections, best first
// (the core's ranking rule), and _ranked_positions, the same rule over a row
// of scores computed elsewhere (rank with p-values).
#include <span>
#include <string_view>
#include <vector>

#include "binding/common/arguments.hpp"

#include "binding/index/batch_args.hpp"
#include "binding/index/batch_methods.hpp"
#include "binding/index/run_released.hpp"
#include "core/sets/batch_sets.hpp"
#include "binding/common/errors.hpp"
#include "binding/common/gil_released.hpp"
#include "binding/index/index_object.hpp"
#include "binding/index/prepared_sets.hpp"
#include "binding/index/ranking_args.hpp"
#include "binding/index/ranking_notes.hpp"
#include "binding/index/terms.hpp"
#include "binding/index/tie_names.hpp"
#include "core/sets/ranking.hpp"

namespace vantrel::py::index {
namespace {

// [(name, score), ...] of the kept targets, in ranking order;
// (name, score, conflicts) when `conflicts` is given (one count per kept row).
PyObject* ranked_list(PyObject* names, const std::vector<double>& scores,
                      const std::vector<std::uint32_t>& kept,
                      const std::vector<std::uint32_t>* conflicts) {
  // kept holds target positions in ranking order, so with kept = [2, 0] the first row takes
  // names[2] and scores[2]. conflicts is indexed by rank k instead, and its first count belongs to
  // target 2. names must be a result of PySequence_Fast, as its items are read through the macro.
  Ref result(PyList_New(static_cast<Py_ssize_t>(kept.size())));
  if (!result) return nullptr;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    PyObject* name = PySequence_Fast_ITEMS(names)[kept[k]];
    PyObject* pair = conflicts != nullptr
                         ? Py_BuildValue("(OdI)", name, scores[kept[k]], (*conflicts)[k])
                         : Py_BuildValue("(Od)", name, scores[kept[k]]);
    // Leaving midway drops a list whose later slots are still null, which list deallocation
    // accepts.
    if (pair == nullptr) return nullptr;
    PyList_SET_ITEM(result.get(), static_cast<Py_ssize_t>(k), pair);
  }
  return result.release();
}

// A list of ints from positions.
PyObject* position_list(const std::vector<std::uint32_t>& positions) {
  Ref result(PyList_New(static_cast<Py_ssize_t>(positions.size())));
  if (!result) return nullptr;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    PyObject* position = PyLong_FromUnsignedLong(positions[k]);
    if (position == nullptr) return nullptr;
    PyList_SET_ITEM(result.get(), static_cast<Py_ssize_t>(k), position);
  }
  return result.release();
}

// _ranked_positions(scores, names, top, min_score[, dropped]): the
// positions rank keeps of a row of scores (a 1-D float64 buffer) against
// targets of these names (a list or tuple), in ranking order; `dropped`, a
// bytes-like object of one byte per target, leaves out those not 0.
PyObject* ranked_positions(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  // Five arguments pass at once. Any other number goes to the check for four, so a wrong call is
  // reported against the form without dropped.
  if (nargs != 5 && !expect_positional("_ranked_positions", nargs, 4)) return nullptr;
  vantrel::index::RankRule rule;
  if (!parse_top(args[2], rule.top) || !parse_min_score(args[3], rule.min_score)) return nullptr;
  Ref names(PySequence_Fast(args[1], "names must be a sequence"));
  if (!names) return nullptr;
  Py_buffer view{};
  // PyBUF_FORMAT is needed for view.format to be filled in, and C-contiguity lets buf be read
  // below as a plain array of doubles.
  if (PyObject_GetBuffer(args[0], &view, PyBUF_FORMAT | PyBUF_C_CONTIGUOUS) < 0) return nullptr;
  // Declared after the buffer was obtained, so a failed request is not released, while later
  // returns and exceptions do release it.
  struct Release {
    Py_buffer* view;
    ~Release() { PyBuffer_Release(view); }
  } release{&view};
  // The number of dimensions is tested first because shape[0] exists only from one dimension up.
  // The format must be exactly "d", so a type code with a byte-order prefix, such as "<d", is
  // refused.
  if (view.ndim != 1 || view.format == nullptr || std::string_view(view.format) != "d" ||
      view.shape[0] != PySequence_Fast_GET_SIZE(names.get())) {
    PyErr_SetString(PyExc_ValueError, "scores must be a 1-D float64 array, one score per name");
    return nullptr;
  }
  // Stays empty when the argument is absent or None, and then no target is marked. Otherwise the
  // bytes are copied, so the second buffer can be released before its length is checked.
  std::vector<std::uint8_t> dropped;
  if (nargs == 5 && args[4] != Py_None) {
    Py_buffer marks{};
    if (PyObject_GetBuffer(args[4], &marks, PyBUF_C_CONTIGUOUS) < 0) return nullptr;
    const auto* bytes = static_cast<const std::uint8_t*>(marks.buf);
    dropped.assign(bytes, bytes + marks.len);
    PyBuffer_Release(&marks);
    // The length compared is in bytes, not items: three uint32 marks count as 12 and do not fit
    // three names.
    if (static_cast<Py_ssize_t>(dropped.size()) != view.shape[0]) {
      PyErr_SetString(PyExc_ValueError, "dropped must hold one byte per name");
      return nullptr;
    }
  }
  TieNames ties;
  if (!ties.read(names.get())) return nullptr;
  // Ranking runs with the lock held here, unlike in batch_rank, and reads the caller's scores in
  // place without copying them.
  return translate_errors([&]() -> PyObject* {
    std::vector<std::uint32_t> kept;
    vantrel::index::rank_row(
        std::span<const double>(static_cast<const double*>(view.buf),
                                static_cast<std::size_t>(view.shape[0])),
        rule, ties.order(), kept, std::nullopt, dropped);
    return position_list(kept);
  });
}

// The interpreter keeps pointers to these entries after they are added, so the table needs static
// storage. The null entry ends it.
PyMethodDef ranking_functions[] = {
    {"_ranked_positions",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&ranked_positions)),
     METH_FASTCALL,
     "_ranked_positions(scores, names, top, min_score, dropped=None, /)\n--\n\n"
     "The positions rank keeps of a float64 row of scores against targets of\n"
     "these names, in ranking order; dropped (one byte per target) leaves out\n"
     "the targets whose byte is not 0."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

bool add_ranking_functions(PyObject* module) {
  return PyModule_AddFunctions(module, ranking_functions) == 0;
}

// Binds and checks the arguments, reads terms and names into C++ data, scores and ranks with the
// lock released, and builds Python rows at the end.
PyObject* batch_rank(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames) {
  // The order here fixes the slot numbers used below, so a name inserted in the middle shifts
  // them, and the counts in kSignature must follow.
  static constexpr std::string_view kParams[] = {
      "query", "targets", "measure",  "method",  "top", "min_score",
      "threads", "obsolete", "excluded", "drop_conflicting"};
  static constexpr Signature kSignature{"rank", kParams, 10, 2, 4};
  PyObject* slots[10];
  if (!bind_arguments(kSignature, args, nargs, kwnames, slots)) return nullptr;
  PyObject* query = slots[0];
  PyObject* targets = slots[1];
  PyObject* measure_arg = slots[2];
  PyObject* method_arg = slots[3];
  PyObject* top_arg = slots[4] != nullptr ? slots[4] : Py_None;
  PyObject* min_score_arg = slots[5] != nullptr ? slots[5] : Py_None;
  PyObject* threads_arg = slots[6] != nullptr ? slots[6] : Py_None;
  const vantrel::index::AncestorIndex& index = *core_index(self);
  vantrel::index::Measure measure;
  vantrel::index::Method method;
  unsigned threads = 1;
  vantrel::index::RankRule rule;
  if (!parse_set_choices(index, measure_arg, method_arg, measure, method) ||
      !parse_top(top_arg, rule.top) ||
      !parse_min_score(min_score_arg, rule.min_score) || !parse_threads(threads_arg, threads))
    return nullptr;
  ObsoleteScope obsolete;
  if (!obsolete.parse(slots[7])) return nullptr;
  // Prepared sets are accepted beside mappings. A plain sequence of collections is refused, though
  // set_similarity_matrix takes one, because ranking needs names for its rows and for ties.
  if (!is_mapping(targets) && !is_prepared_sets(targets)) {
    PyErr_Format(PyExc_TypeError, "targets must be a mapping of names to term collections, not %.200s",
                 Py_TYPE(targets)->tp_name);
    return nullptr;
  }

  std::vector<vantrel::index::TermId> query_ids;
  vantrel::index::IdLists rows;
  vantrel::index::IdLists owned_columns;
  const vantrel::index::IdLists* column_lists = nullptr;
  Ref names;
  // rows_of also fills names here, in the same order as the lists, so position t means the same
  // target in names, columns and scores.
  if (!collection_ids(index, query, "query", query_ids) ||
      !rows_of(index, targets, "targets", owned_columns, column_lists, &names) ||
      !obsolete.warn())
    return nullptr;
  rows.push_back(query_ids);
  if (!check_queries_hold_terms(rows, nullptr)) return nullptr;
  const vantrel::index::IdLists& columns = *column_lists;
  // Giving excluded decides the row shape, not what it holds: an empty collection still yields
  // triples, while None yields pairs.
  const bool with_conflicts = slots[8] != nullptr && slots[8] != Py_None;
  vantrel::index::ExcludedTerms ruled_out;
  int drop_conflicting = 0;
  // Truth testing can run Python code and fail, which gives -1. An unset slot leaves the flag at
  // 0.
  if (!read_excluded(index, slots[8], ruled_out) ||
      (slots[9] != nullptr && (drop_conflicting = PyObject_IsTrue(slots[9])) < 0))
    return nullptr;

  // Prepared targets keep their Resnik best-match data between calls.
  const vantrel::index::ResnikTargets* prepared = nullptr;
  // prepared->score below is not told the measure, so this test must hold before that path is
  // taken. For other choices prepared stays null and the general scorer runs.
  if (vantrel::index::has_resnik_best_matches(measure, method) && is_prepared_sets(targets)) {
    prepared = resnik_targets_of(targets, index, threads);
    if (prepared == nullptr) return nullptr;
  }
  // The tie order is worked out now, while Python objects may be used, since ranking needs it
  // inside the released run.
  Ref name_items(PySequence_Fast(names.get(), "names"));
  TieNames ties;
  if (!name_items || !ties.read(name_items.get())) return nullptr;
  return translate_errors([&]() -> PyObject* {
    std::vector<double> scores(columns.size());
    std::vector<std::uint32_t> kept;
    std::vector<std::uint32_t> conflicts;
    // Ranking and conflict counting happen inside the run as well, so nothing in this lambda may
    // touch a Python object. The names are joined to the positions afterwards, in ranked_list.
    const bool finished = run_released(threads, [&](const vantrel::index::ChunkRunner& run) {
      // Both scorers fill one double per target. The arguments 0 and 1 select the single row that
      // holds the query.
      const bool scored =
          prepared != nullptr
              ? prepared->score(index, method, rows, 0, 1, scores.data(), run)
              : vantrel::index::set_score_matrix(index, measure, method, rows, column_lists,
                                                 scores.data(), run);
      if (!scored) return false;
      // The marks go into rank_row instead of being filtered from its result. Filtering afterwards
      // could return fewer rows than top allows, as dropped targets would already have taken
      // places.
      std::vector<std::uint8_t> dropped;
      if (drop_conflicting) ruled_out.mark_targets(columns, dropped);
      vantrel::index::rank_row(scores, rule, ties.order(), kept, std::nullopt, dropped);
      // One count per kept row, in ranking order, which is the indexing ranked_list expects.
      // Targets that were not kept are not counted.
      for (const std::uint32_t t : kept) conflicts.push_back(ruled_out.count(columns[t]));
      return true;
    });
    if (!finished) return nullptr;
    return ranked_list(name_items.get(), scores, kept, with_conflicts ? &conflicts : nullptr);
  });
}

}  // namespace vantrel::py::index
