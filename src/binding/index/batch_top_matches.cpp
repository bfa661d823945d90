// AncestorIndex.top_matches: each query's best targets, kept while the
// scores are computed, in one call: arguments read, collections resolved
// (or read from PreparedSets), the core's top_matches run with the lock
// released, rows named. _top_matches is the same for the block-by-block
// tables (_matches.py), by position, ties by names given apart.
#include <optional>
#include <vector>

#include "binding/common/arguments.hpp"
#include "binding/common/errors.hpp"
#include "binding/index/batch_args.hpp"
#include "binding/index/terms.hpp"
#include "binding/index/batch_methods.hpp"
#include "binding/index/run_released.hpp"
#include "binding/index/index_object.hpp"
#include "binding/index/prepared_sets.hpp"
#include "binding/index/ranking_args.hpp"
#include "binding/index/ranking_notes.hpp"
#include "binding/index/tie_names.hpp"
#include "core/sets/match_evidence.hpp"
#include "core/sets/top_matches.hpp"

namespace vantrel::py::index {
namespace {

using vantrel::index::AncestorIndex;
using vantrel::index::IdLists;
using vantrel::index::TopMatch;
using vantrel::index::ExcludedTerms;
using vantrel::index::MatchEvidence;
using vantrel::index::TermId;

// A collection argument resolved: its rows and names (a list; positions for
// a sequence that is not prepared).
struct Collections {
  // Storage for rows that rows_of has to build itself. The rest of the code reads through `rows`,
  // which may point in here, so a Collections that has been read must stay where it is and is
  // passed on by reference.
  IdLists owned;
  const IdLists* rows = nullptr;
  Ref names;
  // Borrowed: the caller's argument keeps it alive for the call. It is kept so that
  // run_top_matches can still ask whether the targets came as PreparedSets.
  PyObject* source = nullptr;

  bool read(const AncestorIndex& index, PyObject* value, const char* what) {
    source = value;
    if (!rows_of(index, value, what, owned, rows, &names)) return false;
    // Success without names means the argument had none to give, so the row numbers stand in. If
    // that list cannot be made, `names` stays null and the next line reports failure with the
    // exception set.
    if (!names) names = positions(rows->size());
    return static_cast<bool>(names);
  }

  // The ints 0 to count - 1 as a list, or null with an exception set. A list dropped halfway still
  // has null slots, which its deallocation allows.
  static Ref positions(std::size_t count) {
    Ref list(PyList_New(static_cast<Py_ssize_t>(count)));
    for (std::size_t i = 0; list && i < count; ++i) {
      PyObject* position = PyLong_FromSize_t(i);
      if (position == nullptr) return Ref();
      // Hands over the reference to `position`, so it needs no release here.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), position);
    }
    return list;
  }
};

// Each query's own target: the same position (`same_rows`), else the
// target of the same name (-1 for none).
bool self_targets(const Collections& queries, const Collections& targets, bool same_rows,
                  std::vector<std::int64_t>& out) {
  // Fills `out` with one entry per query. When both sides have positions for names, equal
  // positions are equal names: of 3 queries and 5 targets, query 2 gets target 2.
  const Py_ssize_t count = PyList_GET_SIZE(queries.names.get());
  out.assign(static_cast<std::size_t>(count), -1);
  if (same_rows) {
    for (Py_ssize_t q = 0; q < count; ++q) out[static_cast<std::size_t>(q)] = q;
    return true;
  }
  Ref position(PyDict_New());
  if (!position) return false;
  // Maps each target name to its position. A name that occurs twice keeps the later position, as
  // the second store replaces the first. Names are hashed here, so an unhashable one fails the
  // call.
  for (Py_ssize_t t = 0; t < PyList_GET_SIZE(targets.names.get()); ++t) {
    Ref number(PyLong_FromSsize_t(t));
    if (!number || PyDict_SetItem(position.get(), PyList_GET_ITEM(targets.names.get(), t),
                                  number.get()) < 0)
      return false;
  }
  for (Py_ssize_t q = 0; q < count; ++q) {
    // The lookup gives a borrowed reference, and null both for a missing name and for an error.
    // PyErr_Occurred tells them apart; a missing name leaves the -1 set above.
    PyObject* found = PyDict_GetItemWithError(position.get(), PyList_GET_ITEM(queries.names.get(), q));
    if (found != nullptr)
      out[static_cast<std::size_t>(q)] = PyLong_AsLongLong(found);
    else if (PyErr_Occurred())
      return false;
  }
  return true;
}

// What a ranking says of its rows beyond the scores: the phenotypes the
// queries rule out, whether conflicting targets are left out, and, when
// `evidence` is not null, each kept row's conflicting terms and best-match
// evidence (filled one entry per kept row).
struct RowNotes {
  // A view of the caller's vector, which has to be filled before this is set and has to outlive
  // the run.
  std::span<const ExcludedTerms> excluded_terms;
  bool drop_conflicting = false;
  // Set together with `evidence` or not at all: run_top_matches tests `evidence` alone, and
  // note_rows then writes through both.
  std::vector<std::vector<TermId>>* conflicts = nullptr;
  std::vector<std::vector<MatchEvidence>>* evidence = nullptr;
};

// Each kept row's conflicting terms and evidence, query by query (each
// query's rows are consecutive), on the runner's threads.
bool note_rows(const AncestorIndex& index, vantrel::index::Measure measure,
               const Collections& queries, const Collections& targets,
               const std::vector<TopMatch>& matches, const vantrel::index::TopMatchRule& rule,
               const RowNotes& notes, const vantrel::index::ChunkRunner& run) {
  // Marks where the rows of a query begin, with the total as the closing entry. Matches of queries
  // 0, 0, 2 give starts 0, 2, 3, hence two groups; query 1 kept nothing and has no group. With no
  // matches there is one entry and no group to run.
  std::vector<std::size_t> starts;
  for (std::size_t k = 0; k < matches.size(); ++k)
    if (k == 0 || matches[k].query != matches[k - 1].query) starts.push_back(k);
  starts.push_back(matches.size());
  // Both vectors get their full size before the threads start. A group writes just the slots from
  // its `first` to its `end`, so groups share no slot and need no lock, and no vector grows under
  // another thread.
  notes.conflicts->assign(matches.size(), {});
  notes.evidence->assign(matches.size(), {});
  return run(starts.size() - 1, [&](std::size_t group) {
    const std::size_t first = starts[group];
    const std::size_t end = starts[group + 1];
    const std::uint32_t query = matches[first].query;
    // The targets of one query go to the core in a single call. `found` follows the order of
    // `chosen`, which is why row k reads entry k - first.
    std::vector<std::uint32_t> chosen;
    for (std::size_t k = first; k < end; ++k) chosen.push_back(matches[k].target);
    std::vector<std::vector<MatchEvidence>> found;
    vantrel::index::match_evidence(index, measure, (*queries.rows)[query], *targets.rows,
                                   chosen, found);
    // Null when nothing is ruled out for this query; its conflict lists then stay empty as
    // assigned above.
    const ExcludedTerms* ruled_out = rule.excluded_terms_of(query);
    for (std::size_t k = first; k < end; ++k) {
      (*notes.evidence)[k] = std::move(found[k - first]);
      if (ruled_out != nullptr)
        ruled_out->list((*targets.rows)[matches[k].target], (*notes.conflicts)[k]);
    }
  });
}

// The kept matches of the queries against the targets, ties by `tie_names`.
std::optional<std::vector<TopMatch>> run_top_matches(
    const AncestorIndex& index, vantrel::index::Measure measure, vantrel::index::Method method,
    const Collections& queries, const Collections& targets, PyObject* tie_names,
    vantrel::index::RankRule keep, const std::vector<std::int64_t>& excluded, unsigned threads,
    const RowNotes& notes = {}) {
  // Both callers pass `tie_names` as a list or tuple, which the size macro below relies on. The
  // names are read while the lock is held, and the core sees just the order made from them.
  TieNames ties;
  if (!ties.read(tie_names)) return std::nullopt;
  // The order is looked up by target position, so a list of another length cannot serve. The check
  // matters for _top_matches, where the names are an argument of their own.
  if (static_cast<std::size_t>(PySequence_Fast_GET_SIZE(tie_names)) != targets.rows->size()) {
    PyErr_SetString(PyExc_ValueError, "target_names must hold one name per target");
    return std::nullopt;
  }
  // Stays null unless the measure and method can use the prepared form and the targets are
  // PreparedSets; the core is then called without it. It is fetched before the lock is released
  // because it is reached through a Python object.
  const vantrel::index::ResnikTargets* prebuilt = nullptr;
  if (vantrel::index::has_resnik_best_matches(measure, method) &&
      is_prepared_sets(targets.source)) {
    prebuilt = resnik_targets_of(targets.source, index, threads);
    if (prebuilt == nullptr) return std::nullopt;
  }
  const vantrel::index::TopMatchRule rule{keep, ties.order(), excluded, notes.excluded_terms,
                                          notes.drop_conflicting};
  // Declared outside the lambda because translate_errors passes back nothing but a PyObject
  // pointer; the matches leave through this variable.
  std::vector<TopMatch> matches;
  PyObject* done = translate_errors([&]() -> PyObject* {
    const bool finished = run_released(threads, [&](const vantrel::index::ChunkRunner& run) {
      if (!vantrel::index::top_matches(index, measure, method, *queries.rows, *targets.rows,
                                       rule, matches, run,
                                       vantrel::index::kTopMatchBlockCells, prebuilt))
        return false;
      // Notes are made after the matches are complete, on the same runner and still without the
      // lock, so note_rows must not touch Python objects.
      return notes.evidence == nullptr ||
             note_rows(index, measure, queries, targets, matches, rule, notes, run);
    });
    if (!finished) return nullptr;
    // None is a mere sign of success here. Its reference is given back below, once the null test
    // has passed.
    Py_RETURN_NONE;
  });
  if (done == nullptr) return std::nullopt;
  Py_DECREF(done);
  return matches;
}

// What a row holds after its score.
enum class RowForm {
  kScore,      // (query, target, score)
  kConflicts,  // ..., conflict count
  kNotes,      // ..., conflict count, conflicting terms, evidence
};

// [(query, target, score, ...), ...] with each side's entry taken from
// `pick`, the trailing fields as `form` says (kNotes reads notes' vectors).
template <class Pick>
PyObject* match_rows(const AncestorIndex& index, const std::vector<TopMatch>& matches,
                     RowForm form, const RowNotes& notes, Pick&& pick) {
  // `pick` is called with true for the query side and false for the target side, and returns a
  // reference that the row's Refs release. A failure halfway drops the list with its rows.
  Ref result(PyList_New(static_cast<Py_ssize_t>(matches.size())));
  if (!result) return nullptr;
  for (std::size_t k = 0; k < matches.size(); ++k) {
    Ref query(pick(true, matches[k].query));
    Ref target(pick(false, matches[k].target));
    if (!query || !target) return nullptr;
    PyObject* row = nullptr;
    if (form == RowForm::kScore) {
      row = Py_BuildValue("(OOd)", query.get(), target.get(), matches[k].score);
    } else if (form == RowForm::kConflicts) {
      row = Py_BuildValue("(OOdI)", query.get(), target.get(), matches[k].score,
                          matches[k].conflicts);
    } else {
      Ref conflicts(term_tuple(index, (*notes.conflicts)[k]));
      // Evidence is not built once the conflict tuple has failed, so the first exception stays the
      // one raised. The single null test after it covers both.
      Ref evidence(conflicts ? evidence_tuple(index, (*notes.evidence)[k]) : nullptr);
      if (!evidence) return nullptr;
      row = Py_BuildValue("(OOdIOO)", query.get(), target.get(), matches[k].score,
                          matches[k].conflicts, conflicts.get(), evidence.get());
    }
    if (row == nullptr) return nullptr;
    PyList_SET_ITEM(result.get(), static_cast<Py_ssize_t>(k), row);
  }
  return result.release();
}

}  // namespace

PyObject* batch_top_matches(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  static constexpr std::string_view kParams[] = {
      "queries",      "targets", "measure",  "method",   "top",             "min_score",
      "exclude_self", "threads", "obsolete", "excluded", "drop_conflicting"};
  static constexpr Signature kSignature{"top_matches", kParams, 11, 1, 5};
  // An argument that was not given leaves a null slot, which is why the optional ones are tested
  // for null before they are read. Just `queries` is read without such a test.
  PyObject* slots[11];
  if (!bind_arguments(kSignature, args, nargs, kwnames, slots)) return nullptr;
  const AncestorIndex& index = *core_index(self);
  vantrel::index::Measure measure;
  vantrel::index::Method method;
  vantrel::index::RankRule keep;  // every target unless `top` is given
  unsigned threads = 1;
  if (!parse_set_choices(index, slots[2], slots[3], measure, method) ||
      (slots[4] != nullptr && !parse_top(slots[4], keep.top)) ||
      (slots[5] != nullptr && !parse_min_score(slots[5], keep.min_score)) ||
      !parse_threads(slots[7] != nullptr ? slots[7] : Py_None, threads))
    return nullptr;
  int exclude_self = 0;
  // PyObject_IsTrue gives -1 when the object's truth test raises, so the flag is an int rather
  // than a bool.
  if (slots[6] != nullptr && (exclude_self = PyObject_IsTrue(slots[6])) < 0) return nullptr;
  ObsoleteScope obsolete;
  // Parsed before the collections are read, while warn() comes after both of them; a false from
  // warn() fails the call like a bad argument.
  if (!obsolete.parse(slots[8])) return nullptr;
  const bool same = slots[1] == nullptr || slots[1] == Py_None;
  Collections queries;
  Collections given_targets;
  if (!queries.read(index, slots[0], "queries") ||
      (!same && !given_targets.read(index, slots[1], "targets")) || !obsolete.warn())
    return nullptr;
  // With `targets` absent or None the queries serve as both sides: one set of rows is read, and a
  // query's own target is the one at its own position.
  const Collections& targets = same ? queries : given_targets;
  std::vector<std::int64_t> excluded;
  std::vector<ExcludedTerms> ruled_out;
  int drop_conflicting = 0;
  // `excluded` is filled just when exclude_self is true and otherwise stays empty. The steps stop
  // at the first failure, whose exception is the one raised.
  if (!check_queries_hold_terms(*queries.rows, queries.names.get()) ||
      (exclude_self && !self_targets(queries, targets, same, excluded)) ||
      !read_excluded_for(index, slots[9], queries.names.get(), ruled_out) ||
      (slots[10] != nullptr && (drop_conflicting = PyObject_IsTrue(slots[10])) < 0))
    return nullptr;
  // The span takes the address and size of `ruled_out` at this moment, so it has to come after
  // read_excluded_for. The two vector pointers stay null, which skips note_rows.
  RowNotes notes{ruled_out, drop_conflicting != 0};
  const auto matches = run_top_matches(index, measure, method, queries, targets,
                                       targets.names.get(), keep, excluded, threads, notes);
  if (!matches) return nullptr;
  // The conflict count appears whenever `excluded` was given, even if no row conflicts, so the
  // length of a row depends on the arguments and not on the data.
  const bool with_conflicts = slots[9] != nullptr && slots[9] != Py_None;
  return match_rows(index, *matches, with_conflicts ? RowForm::kConflicts : RowForm::kScore,
                    notes, [&](bool query, std::uint32_t position) {
    PyObject* name = PyList_GET_ITEM((query ? queries : targets).names.get(), position);
    return Ref::borrow(name);
  });
}

PyObject* batch__top_matches(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  static constexpr std::string_view kParams[] = {
      "queries",      "targets", "measure",  "method",           "top",     "min_score",
      "target_names", "threads", "excluded", "drop_conflicting", "evidence"};
  static constexpr Signature kSignature{"_top_matches", kParams, 11, 8, 3};
  PyObject* slots[11];
  if (!bind_arguments(kSignature, args, nargs, kwnames, slots)) return nullptr;
  const AncestorIndex& index = *core_index(self);
  vantrel::index::Measure measure;
  vantrel::index::Method method;
  vantrel::index::RankRule keep;
  unsigned threads = 1;
  if (!parse_set_choices(index, slots[2], slots[3], measure, method) ||
      !parse_top(slots[4], keep.top) || !parse_min_score(slots[5], keep.min_score) ||
      !parse_threads(slots[7], threads))
    return nullptr;
  // Gives a list or tuple, as run_top_matches expects, and holds it until the rows are made.
  Ref tie_names(PySequence_Fast(slots[6], "target_names must be a sequence"));
  if (!tie_names) return nullptr;
  Collections queries;
  Collections targets;
  if (!queries.read(index, slots[0], "queries") || !targets.read(index, slots[1], "targets"))
    return nullptr;
  std::vector<ExcludedTerms> ruled_out;
  int drop_conflicting = 0;
  int evidence = 0;
  if (!check_queries_hold_terms(*queries.rows, queries.names.get()) ||
      !read_excluded_for(index, slots[8], queries.names.get(), ruled_out) ||
      (slots[9] != nullptr && (drop_conflicting = PyObject_IsTrue(slots[9])) < 0) ||
      (slots[10] != nullptr && (evidence = PyObject_IsTrue(slots[10])) < 0) ||
      (evidence && !check_evidence_measure(measure)))
    return nullptr;
  // These live in this function because they are written during the run and read again by
  // match_rows after it.
  std::vector<std::vector<TermId>> conflict_ids;
  std::vector<std::vector<MatchEvidence>> evidence_rows;
  RowNotes notes{ruled_out, drop_conflicting != 0, evidence ? &conflict_ids : nullptr,
                 evidence ? &evidence_rows : nullptr};
  // No query has an own target to leave out here: the empty list is passed in place of self
  // targets.
  const auto matches = run_top_matches(index, measure, method, queries, targets,
                                       tie_names.get(), keep, {}, threads, notes);
  if (!matches) return nullptr;
  return match_rows(index, *matches, evidence ? RowForm::kNotes : RowForm::kConflicts, notes,
                    [](bool, std::uint32_t position) {
    return Ref(PyLong_FromUnsignedLong(position));
  });
}

}  // namespace vantrel::py::index
