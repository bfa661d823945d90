// Groupwise similarity: how term scores of two term collections combine
// into one score (the term-level measures with a method), and the measures
// defined on the collections' ancestor expansions.
//
// Every combination here is written once, as a template over a score
// accessor score(i, j) (row i of the first collection, column j of the
// second), so a single comparison and a batch of comparisons run the same
// arithmetic in the same order and give the same bits.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "core/index/ancestor_index.hpp"
#include "core/measures/term_measures.hpp"
#include "core/base/score_arithmetic.hpp"
#include "core/base/stop_poll.hpp"

namespace vantrel::index {

enum class Measure {
  kResnik,
  kLin,
  kSemanticJaccard,
  kJiangConrathDistance,
  kJiangConrath,
  kRelevance,
  kIcCoefficient,
  kGraphic,
  kPhenodigm,
  kWang,
  kJaccard,
  kSimGic,
};
enum class Method { kFunSimAvg, kFunSimMax, kBma, kMax, kAvg, kHausdorff };

// The names users pass, in one place: each choice's own name, in the order
// messages list them, then the other tools' spellings it also answers to.
// Names match without regard to ASCII case.
inline constexpr std::array<std::pair<std::string_view, Measure>, 12> kMeasureNames{{
    {"resnik", Measure::kResnik},
    {"lin", Measure::kLin},
    {"semantic_jaccard", Measure::kSemanticJaccard},
    {"jiang_conrath_distance", Measure::kJiangConrathDistance},
    {"jiang_conrath", Measure::kJiangConrath},
    {"relevance", Measure::kRelevance},
    {"ic_coefficient", Measure::kIcCoefficient},
    {"graphic", Measure::kGraphic},
    {"phenodigm", Measure::kPhenodigm},
    {"wang", Measure::kWang},
    {"jaccard", Measure::kJaccard},
    {"simgic", Measure::kSimGic},
}};
inline constexpr std::array<std::pair<std::string_view, Measure>, 2> kMeasureAliases{{
    {"jc", Measure::kJiangConrath},
    {"rel", Measure::kRelevance},
}};
inline constexpr std::array<std::pair<std::string_view, Method>, 6> kMethodNames{{
    {"funsimavg", Method::kFunSimAvg},
    {"funsimmax", Method::kFunSimMax},
    {"bma", Method::kBma},
    {"max", Method::kMax},
    {"avg", Method::kAvg},
    {"hausdorff", Method::kHausdorff},
}};
inline constexpr std::array<std::pair<std::string_view, Method>, 1> kMethodAliases{{
    {"rcmax", Method::kFunSimMax},
}};

inline bool same_ascii_letters(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

template <class Enum, std::size_t N>
std::optional<Enum> enum_from_name(const std::array<std::pair<std::string_view, Enum>, N>& names,
                                   std::string_view name) {
  for (const auto& [text, value] : names)
    if (same_ascii_letters(text, name)) return value;
  return std::nullopt;
}

template <class Enum, std::size_t N>
std::string_view name_of(const std::array<std::pair<std::string_view, Enum>, N>& names,
                         Enum value) noexcept {
  for (const auto& [text, choice] : names)
    if (choice == value) return text;
  return {};
}

inline std::optional<Measure> measure_from_name(std::string_view name) {
  if (auto measure = enum_from_name(kMeasureNames, name)) return measure;
  return enum_from_name(kMeasureAliases, name);
}
inline std::optional<Method> method_from_name(std::string_view name) {
  if (auto method = enum_from_name(kMethodNames, name)) return method;
  return enum_from_name(kMethodAliases, name);
}

// Measures on the ancestor expansions of whole collections ignore the method.
inline bool is_set_level(Measure measure) noexcept {
  return measure == Measure::kJaccard || measure == Measure::kSimGic;
}

// A distance: smaller is closer, so no set method can take a best match of it.
inline bool is_distance(Measure measure) noexcept {
  return measure == Measure::kJiangConrathDistance;
}

// Where a measure is asked for: scores of term pairs, or of collections.
enum class MeasureScope { kTermPairs, kCollections };

inline bool measure_fits(Measure measure, MeasureScope scope) noexcept {
  return scope == MeasureScope::kTermPairs ? !is_set_level(measure) : !is_distance(measure);
}

// Measures computed over the ontology's direct edges rather than over the
// ancestor lists: an index built from a closure has none to give.
constexpr bool needs_direct_edges(Measure measure) noexcept { return measure == Measure::kWang; }

// Why `index` cannot score `measure` (a message naming the measure), or an
// empty string when it can. An index of no terms has nothing to score and
// is refused nothing (an empty OBO file gives one).
inline std::string measure_unavailable(const AncestorIndex& index, Measure measure) {
  if (!needs_direct_edges(measure) || index.has_direct_edges() || index.size() == 0) return {};
  return "measure 'wang' needs the ontology's direct edges, and this index has none: it "
         "was built from a closure (a closure table, triples or a closure file), which "
         "lists ancestors only. Load the ontology from OBO or OBO Graphs JSON "
         "(AncestorIndex.from_obo, AncestorIndex.from_obographs_json or vantrel_index.load)";
}

// The score of one term pair under a term-level measure. Throws only
// std::bad_alloc, when wang's table is built on first use.
inline double term_score(const AncestorIndex& index, Measure measure, TermId a, TermId b) {
  const auto lin = [&] {
    return lin_of(index.resnik(a, b), index.information_content(a), index.information_content(b));
  };
  const auto distance = [&] {
    return jiang_conrath_distance_of(index.resnik(a, b), index.information_content(a),
                                     index.information_content(b), a == b);
  };
  switch (measure) {
    case Measure::kLin:
      return lin();
    case Measure::kSemanticJaccard:
      return index.semantic_jaccard(a, b);
    case Measure::kJiangConrathDistance:
      return distance();
    case Measure::kJiangConrath:
      return jiang_conrath_of(distance());
    case Measure::kRelevance:
      return relevance_of(lin(), index.resnik(a, b));
    case Measure::kIcCoefficient:
      return ic_coefficient_of(lin(), index.resnik(a, b));
    case Measure::kGraphic:
      return graphic_of(ancestor_ic_sum(index, a), ancestor_ic_sum(index, b),
                        common_ancestor_ic_sum(index, a, b), a == b);
    case Measure::kPhenodigm:
      return phenodigm_of(index.semantic_jaccard(a, b), index.resnik(a, b));
    case Measure::kWang:
      return index.wang(a, b);
    default:
      return index.resnik(a, b);
  }
}

// Term scores of one row term against many column terms: the row term's
// ancestors are marked in a bitmap, so a column term's score walks only its
// own ancestor array, and the MICA walk stops at the first marked candidate.
// Gives exactly the bits of term_score.
class RowScorer {
 public:
  explicit RowScorer(const AncestorIndex& index)
      : index_(index), marks_((index.size() + 63) / 64, 0) {}

  void set_row(TermId row) {
    if (has_row_)
      for (const TermId id : index_.ancestors(row_)) marks_[id >> 6] = 0;
    if (wang_row_ready_)
      for (const TermId id : index_.ancestors(row_)) wang_row_[id] = 0.0;
    row_ = row;
    has_row_ = true;
    for (const TermId id : index_.ancestors(row)) marks_[id >> 6] |= std::uint64_t{1} << (id & 63);
    row_ic_ = index_.information_content(row);
    row_ic_sum_ = std::numeric_limits<double>::quiet_NaN();
    wang_row_ready_ = false;
  }

  // Measures the row needs beyond its marks are prepared on first use.
  // Throws only std::bad_alloc, as term_score.
  double score(Measure measure, TermId column) {
    switch (measure) {
      case Measure::kSemanticJaccard:
        return semantic_jaccard(column);
      case Measure::kLin:
        return lin(column, resnik(column));
      case Measure::kJiangConrathDistance:
        return distance(column);
      case Measure::kJiangConrath:
        return jiang_conrath_of(distance(column));
      case Measure::kRelevance: {
        const double mica_ic = resnik(column);
        return relevance_of(lin(column, mica_ic), mica_ic);
      }
      case Measure::kIcCoefficient: {
        const double mica_ic = resnik(column);
        return ic_coefficient_of(lin(column, mica_ic), mica_ic);
      }
      case Measure::kGraphic:
        return graphic(column);
      case Measure::kPhenodigm:
        return phenodigm_of(semantic_jaccard(column), resnik(column));
      case Measure::kWang:
        return wang(column);
      default:
        return resnik(column);
    }
  }

 private:
  bool marked(TermId id) const noexcept { return (marks_[id >> 6] >> (id & 63)) & 1; }

  double resnik(TermId column) const noexcept {
    for (const TermId id : index_.ancestors(column)) {
      if (!index_.is_candidate(id)) break;
      if (marked(id)) return index_.information_content(id) + 0.0;
    }
    return 0.0;
  }

  double lin(TermId column, double mica_ic) const noexcept {
    return lin_of(mica_ic, row_ic_, index_.information_content(column));
  }

  double distance(TermId column) const noexcept {
    return jiang_conrath_distance_of(resnik(column), row_ic_, index_.information_content(column),
                                     column == row_);
  }

  double semantic_jaccard(TermId column) const noexcept {
    const auto list = index_.ancestors(column);
    std::uint64_t common = 0;
    for (const TermId id : list) common += marked(id) ? 1 : 0;
    const std::uint64_t either = index_.ancestors(row_).size() + list.size() - common;
    return static_cast<double>(common) / static_cast<double>(either);
  }

  // As ancestor_ic_sum and common_ancestor_ic_sum compute it, term for term.
  double graphic(TermId column) noexcept {
    if (std::isnan(row_ic_sum_)) {
      row_ic_sum_ = ancestor_ic_sum(index_, row_);
      row_lists_itself_ = lists_itself(index_, row_);
    }
    double column_sum = 0.0;
    double common = 0.0;
    bool column_listed = false;
    bool row_listed = false;
    for (const TermId id : index_.ancestors(column)) {
      const double value = ic_summand(index_.information_content(id));
      column_sum += value;
      if (marked(id)) common += value;
      column_listed |= id == column;
      row_listed |= id == row_;
    }
    const double column_ic = ic_summand(index_.information_content(column));
    if (!column_listed) column_sum += column_ic;
    if (column == row_) return graphic_of(row_ic_sum_, column_sum, common, true);
    const double row_extra =
        !row_lists_itself_ && row_listed ? ic_summand(index_.information_content(row_)) : 0.0;
    const double column_extra = !column_listed && marked(column) ? column_ic : 0.0;
    return graphic_of(row_ic_sum_, column_sum, common + (row_extra + column_extra), false);
  }

  // As AncestorIndex::wang computes it, term for term: the column's list
  // walked in id order, each ancestor in both DAGs adding S_row(x) +
  // S_column(x). The row's values are spread by id once per row (0.0 for
  // every other id, so an id off the row's list is in no common DAG).
  double wang(TermId column) {
    if (!index_.has_direct_edges()) return std::numeric_limits<double>::quiet_NaN();
    if (wang_table_ == nullptr) wang_table_ = &index_.wang_table();
    if (column == row_) return wang_of(0.0, 0.0, 0.0, true);
    const WangTable& table = *wang_table_;
    const IdLists& ancestors = index_.data().ancestors;
    if (!wang_row_ready_) {
      wang_row_.resize(index_.size(), 0.0);
      const auto list = index_.ancestors(row_);
      const double* values = table.values.data() + ancestors.begin_of(row_);
      for (std::size_t k = 0; k < list.size(); ++k) wang_row_[list[k]] = values[k];
      wang_row_ready_ = true;
    }
    const auto list = index_.ancestors(column);
    const double* values = table.values.data() + ancestors.begin_of(column);
    const double* row = wang_row_.data();
    double common = 0.0;
    for (std::size_t k = 0; k < list.size(); ++k) {
      const double from_row = row[list[k]];
      if (in_both_dags(from_row, values[k])) common += from_row + values[k];
    }
    return wang_of(common, table.sums[row_], table.sums[column], false);
  }

  const AncestorIndex& index_;
  std::vector<std::uint64_t> marks_;
  TermId row_ = 0;
  bool has_row_ = false;
  double row_ic_ = 0.0;
  double row_ic_sum_ = 0.0;  // NaN until a measure needs it
  bool row_lists_itself_ = false;
  const WangTable* wang_table_ = nullptr;  // the index's, once a cell needs it
  std::vector<double> wang_row_;  // by id: S_row(x) for the row's ancestors x, else 0.0
  bool wang_row_ready_ = false;
};

// The best-match methods from the sums of each direction's best matches
// (each sum 0.0 plus the best matches in index order).
inline double combine_best_match_sums(Method method, std::size_t rows, std::size_t cols,
                                      double row_sum, double column_sum) {
  switch (method) {
    case Method::kFunSimMax:
      return std::max(row_sum / static_cast<double>(rows), column_sum / static_cast<double>(cols));
    case Method::kBma:
      return (row_sum + column_sum) / static_cast<double>(rows + cols);
    default:  // funsimavg: the mean of both directions' best-match averages
      return phenomizer_of_directions(row_sum / static_cast<double>(rows),
                                      column_sum / static_cast<double>(cols));
  }
}

// Combines the scores of a rows x cols grid by `method`. Best matches start
// at 0.0 and only a strictly greater score replaces one, so a NaN score
// never wins; in "avg" a NaN score counts as 0.0 for the same reason. An
// empty grid side gives NaN. Each score is read once, rows in order and each
// row's columns in order; sums run in index order.
template <class Score>
double combine_scores(Method method, std::size_t rows, std::size_t cols, Score&& score) {
  if (rows == 0 || cols == 0) return std::numeric_limits<double>::quiet_NaN();
  if (method == Method::kMax || method == Method::kAvg) {
    double best = 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < rows; ++i) {
      for (std::size_t j = 0; j < cols; ++j) {
        const double value = score(i, j);
        if (value > best) best = value;
        if (!std::isnan(value)) sum += value;
      }
    }
    return method == Method::kMax ? best
                                  : sum / (static_cast<double>(rows) * static_cast<double>(cols));
  }
  absl::InlinedVector<double, 32> column_best(cols, 0.0);
  double row_sum = 0.0;
  double row_worst = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < rows; ++i) {
    double best = 0.0;
    for (std::size_t j = 0; j < cols; ++j) {
      const double value = score(i, j);
      if (value > best) best = value;
      if (value > column_best[j]) column_best[j] = value;
    }
    row_sum += best;
    row_worst = std::min(row_worst, best);
  }
  double column_sum = 0.0;
  double column_worst = std::numeric_limits<double>::infinity();
  for (const double best : column_best) {
    column_sum += best;
    column_worst = std::min(column_worst, best);
  }
  // hausdorff: the smaller of the two directions' worst best match.
  if (method == Method::kHausdorff) return std::min(row_worst, column_worst);
  return combine_best_match_sums(method, rows, cols, row_sum, column_sum);
}

// Jaccard index of two ascending id arrays; NaN when both are empty.
inline double sorted_jaccard(std::span<const TermId> a, std::span<const TermId> b) noexcept {
  std::uint64_t common = 0;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) {
      ++common;
      ++i;
      ++j;
    } else if (a[i] < b[j]) {
      ++i;
    } else {
      ++j;
    }
  }
  return jaccard_of_counts(a.size(), b.size(), common);
}

// Sum of IC over the shared ids / sum over all ids of two ascending arrays,
// ids without IC left out; NaN when nothing with IC is left. Sums run in id
// order.
inline double sorted_simgic(const AncestorIndex& index, std::span<const TermId> a,
                            std::span<const TermId> b) noexcept {
  double shared = 0.0;
  double either = 0.0;
  auto add = [&index](double& sum, TermId id) {
    const double value = index.information_content(id);
    if (!std::isnan(value)) sum += value;
  };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i] < b[j])) {
      add(either, a[i++]);
    } else if (i == a.size() || b[j] < a[i]) {
      add(either, b[j++]);
    } else {
      add(shared, a[i]);
      add(either, a[i]);
      ++i;
      ++j;
    }
  }
  if (either == 0.0) return std::numeric_limits<double>::quiet_NaN();
  return shared / either;
}

// A set-level measure of two collections given by their expansions. An
// empty collection gives NaN, whatever its expansion would be.
inline double set_level_score(const AncestorIndex& index, Measure measure, bool either_empty,
                              std::span<const TermId> expanded_a,
                              std::span<const TermId> expanded_b) noexcept {
  if (either_empty) return std::numeric_limits<double>::quiet_NaN();
  return measure == Measure::kSimGic ? sorted_simgic(index, expanded_a, expanded_b)
                                     : sorted_jaccard(expanded_a, expanded_b);
}

// Sorts ids and drops repeats: the canonical form of a collection, so that
// neither argument order nor repeats change a result.
inline void canonicalize(std::vector<TermId>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// canonicalize for ids below `id_bound`. Many ids are marked in a bitmap of
// every id and read back in order, linear where sorting millions of ids
// takes a second; few are sorted.
inline void canonicalize(std::vector<TermId>& ids, std::size_t id_bound) {
  const std::size_t words = (id_bound + 63) / 64;
  if (ids.size() * 8 < words || ids.size() < 4096) {
    canonicalize(ids);
    return;
  }
  std::vector<std::uint64_t> marks(words, 0);
  for (const TermId id : ids) marks[id >> 6] |= std::uint64_t{1} << (id & 63);
  ids.clear();
  for (std::size_t word = 0; word < words; ++word) {
    for (std::uint64_t bits = marks[word]; bits != 0; bits &= bits - 1)
      ids.push_back(static_cast<TermId>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
  }
}

// A new row of set_similarity's grid, ticking the poll (when there is one)
// by the row's cells. Out of line: the tick's code in the cell would keep
// the compiler from inlining the scorer there, a fifth slower per cell.
[[gnu::noinline]] inline void start_row(StopPoll* poll, std::size_t cells, RowScorer& scorer,
                                        TermId row) {
  if (poll != nullptr) poll->tick(cells);
  scorer.set_row(row);
}

// Groupwise similarity of two canonical collections. `poll` (may be null)
// is ticked once per row of the term grid, by the row's cells: a row is at
// most the index's size, milliseconds, while the whole grid of two large
// collections runs for seconds.
inline double set_similarity(const AncestorIndex& index, std::span<const TermId> a,
                             std::span<const TermId> b, Measure measure, Method method,
                             StopPoll* poll = nullptr) {
  if (is_set_level(measure)) {
    std::vector<TermId> expanded_a;
    std::vector<TermId> expanded_b;
    index.expand(a, expanded_a);
    index.expand(b, expanded_b);
    return set_level_score(index, measure, a.empty() || b.empty(), expanded_a, expanded_b);
  }
  RowScorer scorer(index);
  std::size_t row = a.size();
  return combine_scores(method, a.size(), b.size(), [&](std::size_t i, std::size_t j) {
    if (i != row) start_row(poll, b.size(), scorer, a[row = i]);
    return scorer.score(measure, b[j]);
  });
}

}  // namespace vantrel::index
