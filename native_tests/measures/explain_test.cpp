/*
 * Checks the explanations of set scores and the matrix of MICA positions against plain
 * calculations done pair by pair. Random ancestor lists are turned into an index, id collections
 * are drawn from it, and the answers are compared with term_score, set_similarity or index.mica on
 * the same index. The generators have fixed seeds and are passed to the helpers by reference, so
 * adding or moving a draw changes the data of the draws after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/measures/explain.hpp"
#include "core/measures/mica_matrix.hpp"

namespace vantrel::index {
namespace {

// A random DAG closed transitively; some terms are their own ancestors.
AncestorIndex random_index(std::mt19937& random, std::uint32_t count) {
  ClosureInput input;
  for (std::uint32_t i = 0; i < count; ++i) input.terms.push_back("T" + std::to_string(i));
  input.ancestors.resize(count);
  for (std::uint32_t i = 1; i < count; ++i) {
    // The parent is an earlier term, so no cycle can arise and its list is complete when it is
    // copied. Starting at 1 keeps the modulus above zero. A parent that lists itself appears twice
    // in the child's list: if T1 has {0, 1}, a child of T1 starts with {0, 1, 1}.
    const std::uint32_t parent = random() % i;
    input.ancestors[i] = input.ancestors[parent];
    input.ancestors[i].push_back(parent);
    if (random() % 3 == 0) input.ancestors[i].push_back(i);
  }
  return AncestorIndex::from_closure(std::move(input));
}

std::vector<TermId> random_collection(std::mt19937& random, const AncestorIndex& index,
                                      std::size_t size) {
  std::vector<TermId> ids;
  for (std::size_t k = 0; k < size; ++k) ids.push_back(random() % index.size());
  canonicalize(ids);
  return ids;
}

// Comparing bytes lets a NaN equal a NaN of the same bits and tells 0.0 from -0.0, which == would
// not do.
bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// Each match is the term itself when `others` holds it and it reaches the
// best score above 0.0, else the first term of `others` (the smallest id)
// reaching it; its MICA is the pair's.
void expect_best_matches(const AncestorIndex& index, Measure measure,
                         const std::vector<TermMatch>& matches, std::span<const TermId> own,
                         std::span<const TermId> others) {
  // A failed ASSERT leaves only this helper, which is enough to keep matches[k] in range below.
  ASSERT_EQ(matches.size(), own.size());
  for (std::size_t k = 0; k < own.size(); ++k) {
    const TermMatch& entry = matches[k];
    EXPECT_EQ(entry.term, own[k]);
    double best = 0.0;
    std::optional<TermId> first;
    for (const TermId other : others) {
      const double value = term_score(index, measure, own[k], other);
      // The strict comparison keeps the first of equal scores and lets neither 0.0 nor NaN become
      // a match. With own term 3 and others {2, 3} both scoring 1.5, this loop ends with 2 and the
      // next one changes it to 3.
      if (value > best) best = value, first = other;
    }
    for (const TermId other : others)
      if (other == own[k] && first && term_score(index, measure, own[k], other) == best)
        first = other;
    EXPECT_EQ(entry.match, first);
    EXPECT_TRUE(same_bits(entry.score, best));
    EXPECT_EQ(entry.mica, first ? index.mica(own[k], *first) : std::nullopt);
  }
}

TEST(Explain, ScoreIsSetSimilarityAndMatchesAreTheBest) {
  std::mt19937 random(11);
  const AncestorIndex index = random_index(random, 400);
  for (int round = 0; round < 40; ++round) {
    const auto a = random_collection(random, index, 1 + random() % 12);
    const auto b = random_collection(random, index, 1 + random() % 30);
    for (const Measure measure : {Measure::kResnik, Measure::kLin, Measure::kSemanticJaccard}) {
      for (const auto& [name, method] : kMethodNames) {
        const Explanation result = explain(index, a, b, measure, method);
        const double expected = set_similarity(index, a, b, measure, method);
        EXPECT_TRUE(same_bits(result.score, expected)) << name << " " << round;
      }
      const Explanation result = explain(index, a, b, measure, Method::kBma);
      expect_best_matches(index, measure, result.forward, a, b);
      expect_best_matches(index, measure, result.backward, b, a);
    }
  }
}

TEST(Explain, EmptySideAndSetLevelMeasures) {
  std::mt19937 random(2);
  const AncestorIndex index = random_index(random, 30);
  const std::vector<TermId> a = {1, 4};
  // With nothing to match against, each term of a still gets its entry, holding a NaN score and no
  // match.
  const Explanation result = explain(index, a, {}, Measure::kResnik, Method::kFunSimAvg);
  EXPECT_TRUE(std::isnan(result.score));
  ASSERT_EQ(result.forward.size(), 2u);
  EXPECT_TRUE(result.backward.empty());
  EXPECT_TRUE(std::isnan(result.forward[0].score));
  EXPECT_FALSE(result.forward[0].match.has_value());
  for (const Measure measure : {Measure::kJaccard, Measure::kSimGic})
    EXPECT_THROW(explain(index, a, a, measure, Method::kMax), InputError);
}

TEST(MicaMatrix, PositionsNameEachPairsMica) {
  std::mt19937 random(7);
  const AncestorIndex index = random_index(random, 500);
  std::vector<TermId> rows;
  std::vector<TermId> columns;
  for (int k = 0; k < 37; ++k) rows.push_back(random() % index.size());
  for (int k = 0; k < 23; ++k) columns.push_back(random() % index.size());
  rows.push_back(rows[0]);  // repeats are fine
  for (const bool symmetric : {false, true}) {
    const auto& cols = symmetric ? rows : columns;
    // The 99s here and the 5 in micas are leftovers that the call must replace.
    std::vector<std::int32_t> out(rows.size() * cols.size(), 99);
    std::vector<TermId> micas = {5};
    const auto given = symmetric ? std::nullopt : std::optional<std::span<const TermId>>(columns);
    ASSERT_TRUE(mica_matrix(index, rows, given, out.data(), micas, run_in_order));
    EXPECT_TRUE(std::is_sorted(micas.begin(), micas.end()));
    EXPECT_TRUE(std::adjacent_find(micas.begin(), micas.end()) == micas.end());
    std::vector<bool> used(micas.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < cols.size(); ++c) {
        // Cells are stored row by row: with 23 columns, row 1 and column 2 is cell 25. A negative
        // cell stands for a pair without a MICA.
        const std::int32_t cell = out[r * cols.size() + c];
        const auto expected = index.mica(rows[r], cols[c]);
        ASSERT_EQ(cell >= 0, expected.has_value());
        if (cell >= 0) {
          EXPECT_EQ(micas[static_cast<std::size_t>(cell)], *expected);
          used[static_cast<std::size_t>(cell)] = true;
        }
      }
    }
    // Every term in the list must be pointed to by at least one cell.
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
  }
  std::vector<TermId> micas = {5};
  // Without rows there is no cell to write, so a null output is accepted, and the old 5 must still
  // be cleared.
  EXPECT_TRUE(mica_matrix(index, {}, columns, nullptr, micas, run_in_order));
  EXPECT_TRUE(micas.empty());
}

}  // namespace
}  // namespace vantrel::index
