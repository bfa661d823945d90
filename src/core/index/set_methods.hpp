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
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "core/index/ancestor_index.hpp"
#include "core/score_arithmetic.hpp"

namespace vantrel::index {

enum class Measure { kResnik, kLin, kSemanticJaccard, kJaccard, kSimGic };
enum class Method { kFunSimAvg, kFunSimMax, kBma, kMax, kAvg };

// The names users pass, in one place.
inline constexpr std::array<std::pair<std::string_view, Measure>, 5> kMeasureNames{{
    {"resnik", Measure::kResnik},
    {"lin", Measure::kLin},
    {"semantic_jaccard", Measure::kSemanticJaccard},
    {"jaccard", Measure::kJaccard},
    {"simgic", Measure::kSimGic},
}};
inline constexpr std::array<std::pair<std::string_view, Method>, 5> kMethodNames{{
    {"funsimavg", Method::kFunSimAvg},
    {"funsimmax", Method::kFunSimMax},
    {"bma", Method::kBma},
    {"max", Method::kMax},
    {"avg", Method::kAvg},
}};

template <class Enum, std::size_t N>
std::optional<Enum> enum_from_name(const std::array<std::pair<std::string_view, Enum>, N>& names,
                                   std::string_view name) {
  for (const auto& [text, value] : names)
    if (text == name) return value;
  return std::nullopt;
}

inline std::optional<Measure> measure_from_name(std::string_view name) {
  return enum_from_name(kMeasureNames, name);
}
inline std::optional<Method> method_from_name(std::string_view name) {
  return enum_from_name(kMethodNames, name);
}

// Measures on the ancestor expansions of whole collections ignore the method.
inline bool is_set_level(Measure measure) noexcept {
  return measure == Measure::kJaccard || measure == Measure::kSimGic;
}

// The score of one term pair under a term-level measure.
inline double term_score(const AncestorIndex& index, Measure measure, TermId a, TermId b) noexcept {
  switch (measure) {
    case Measure::kLin:
      return index.lin(a, b);
    case Measure::kSemanticJaccard:
      return index.semantic_jaccard(a, b);
    default:
      return index.resnik(a, b);
  }
}

// Term scores of one row term against many column terms: the row term's
// ancestors are marked in a bitmap, so a column term's score walks only its
// own ancestor array, and the MICA walk stops at the first marked candidate.
// Gives exactly the bits of AncestorIndex's pair measures.
class RowScorer {
 public:
  explicit RowScorer(const AncestorIndex& index)
      : index_(index), marks_((index.size() + 63) / 64, 0) {}

  void set_row(TermId row) {
    if (has_row_)
      for (const TermId id : index_.ancestors(row_)) marks_[id >> 6] = 0;
    row_ = row;
    has_row_ = true;
    for (const TermId id : index_.ancestors(row)) marks_[id >> 6] |= std::uint64_t{1} << (id & 63);
  }

  double score(Measure measure, TermId column) const noexcept {
    switch (measure) {
      case Measure::kSemanticJaccard: {
        const auto list = index_.ancestors(column);
        std::uint64_t common = 0;
        for (const TermId id : list) common += marked(id) ? 1 : 0;
        const std::uint64_t either = index_.ancestors(row_).size() + list.size() - common;
        return static_cast<double>(common) / static_cast<double>(either);
      }
      case Measure::kLin:
        return 2.0 * resnik(column) /
               (index_.information_content(row_) + index_.information_content(column));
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

  const AncestorIndex& index_;
  std::vector<std::uint64_t> marks_;
  TermId row_ = 0;
  bool has_row_ = false;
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
  for (std::size_t i = 0; i < rows; ++i) {
    double best = 0.0;
    for (std::size_t j = 0; j < cols; ++j) {
      const double value = score(i, j);
      if (value > best) best = value;
      if (value > column_best[j]) column_best[j] = value;
    }
    row_sum += best;
  }
  double column_sum = 0.0;
  for (const double best : column_best) column_sum += best;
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

// Groupwise similarity of two canonical collections.
inline double set_similarity(const AncestorIndex& index, std::span<const TermId> a,
                             std::span<const TermId> b, Measure measure, Method method) {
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
    if (i != row) scorer.set_row(a[row = i]);
    return scorer.score(measure, b[j]);
  });
}

}  // namespace vantrel::index
