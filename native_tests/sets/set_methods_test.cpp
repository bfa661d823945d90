/*
 * Checks pair and set scoring against hand-worked numbers or against a plainer computation of the
 * same result. The small grid serves the combining methods, while random_index supplies ancestor
 * indexes for the row scorer, expansion and set similarity. Lists go through canonicalize before
 * set_similarity, and through expand where the expected value is built from ancestors. Fixed seeds
 * make a failing case repeatable.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "core/sets/set_methods.hpp"

namespace vantrel::index {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rows {0.5, 2, NaN} and {-1, 1, 3}.
double grid(std::size_t i, std::size_t j) {
  static const double scores[2][3] = {{0.5, 2.0, kNaN}, {-1.0, 1.0, 3.0}};
  return scores[i][j];
}

TEST(CombineScores, EachMethod) {
  // Row bests 2, 3; column bests 0.5, 2, 3.
  EXPECT_DOUBLE_EQ(combine_scores(Method::kFunSimAvg, 2, 3, grid), (2.5 + 5.5 / 3) * 0.5);
  // The row bests average 2.5 and the column bests 5.5 / 3, about 1.83; the larger of the two
  // means is the result.
  EXPECT_DOUBLE_EQ(combine_scores(Method::kFunSimMax, 2, 3, grid), 2.5);
  // All five bests go into one mean, 10.5 / 5 = 2.1, so the longer side weighs more than in a mean
  // of two means.
  EXPECT_DOUBLE_EQ(combine_scores(Method::kBma, 2, 3, grid), (5.0 + 5.5) / 5);
  EXPECT_EQ(combine_scores(Method::kMax, 2, 3, grid), 3.0);
  // The cells add up to 0.5 + 2 - 1 + 1 + 3 = 5.5. The NaN cell adds nothing but still counts in
  // the divisor of six.
  EXPECT_DOUBLE_EQ(combine_scores(Method::kAvg, 2, 3, grid), 5.5 / 6);
  for (const auto& [name, method] : kMethodNames) {
    // With no rows or no columns the result is NaN, which keeps "nothing to compare" apart from
    // the 0.0 that a grid full of NaN gives.
    EXPECT_TRUE(std::isnan(combine_scores(method, 0, 3, grid))) << name;
    EXPECT_TRUE(std::isnan(combine_scores(method, 2, 0, grid))) << name;
  }
}

TEST(CombineScores, NegativeAndNaNScoresNeverWin) {
  auto negative = [](std::size_t, std::size_t) { return -2.0; };
  auto nan = [](std::size_t, std::size_t) { return kNaN; };
  for (const auto& [name, method] : kMethodNames) {
    EXPECT_EQ(combine_scores(method, 2, 2, nan), 0.0) << name;
    // The plain average is left out because negative scores do enter its sum, as the -1 in the
    // grid above does; the other methods start from a floor of zero.
    if (method != Method::kAvg) EXPECT_EQ(combine_scores(method, 2, 2, negative), 0.0) << name;
  }
}

TEST(Names, RoundTrip) {
  for (const auto& [name, measure] : kMeasureNames) EXPECT_EQ(measure_from_name(name), measure);
  for (const auto& [name, method] : kMethodNames) EXPECT_EQ(method_from_name(name), method);
  // Any ASCII case, and the other tools' spellings.
  EXPECT_EQ(measure_from_name("Resnik"), Measure::kResnik);
  EXPECT_EQ(measure_from_name("JC"), Measure::kJiangConrath);
  EXPECT_EQ(method_from_name("rcMax"), Method::kFunSimMax);
  // Matching ignores case but does not trim, so a trailing blank makes the name unknown.
  EXPECT_FALSE(measure_from_name("resnik ").has_value());
  EXPECT_FALSE(method_from_name("").has_value());
}

// A random DAG closed transitively, so rows and columns share ancestors.
AncestorIndex random_index(std::mt19937& random, std::uint32_t count) {
  ClosureInput input;
  for (std::uint32_t i = 0; i < count; ++i) input.terms.push_back("T" + std::to_string(i));
  input.ancestors.resize(count);
  for (std::uint32_t i = 1; i < count; ++i) {
    // The parent's number is always below i, so its ancestor list is already complete when copied
    // and no cycle can form.
    const std::uint32_t parent = random() % i;
    input.ancestors[i] = input.ancestors[parent];
    input.ancestors[i].push_back(parent);
    // About one term in three lists itself, so the index is built from closures with and without
    // the self entry.
    if (random() % 3 == 0) input.ancestors[i].push_back(i);
  }
  return AncestorIndex::from_closure(std::move(input));
}

TEST(RowScorer, GivesThePairMeasuresBits) {
  std::mt19937 random(5);
  const AncestorIndex index = random_index(random, 300);
  RowScorer scorer(index);
  for (TermId a = 0; a < index.size(); a += 7) {
    // One scorer serves all the rows in turn, so anything left over from an earlier row would show
    // up as a wrong score here.
    scorer.set_row(a);
    for (TermId b = 0; b < index.size(); ++b) {
      for (const Measure measure : {Measure::kResnik, Measure::kLin, Measure::kSemanticJaccard}) {
        const double expected = term_score(index, measure, a, b);
        const double got = scorer.score(measure, b);
        // NaN compares unequal even to itself, so it needs its own branch.
        if (std::isnan(expected)) {
          EXPECT_TRUE(std::isnan(got));
        } else {
          EXPECT_EQ(got, expected) << a << " " << b;
          // EXPECT_EQ takes 0.0 and -0.0 as equal; comparing the sign bits as well makes the match
          // exact.
          EXPECT_EQ(std::signbit(got), std::signbit(expected));
        }
      }
    }
  }
}

TEST(AncestorIndexExpand, IsTheSortedUnionWhateverTheSizes) {
  std::mt19937 random(3);
  for (const std::uint32_t count : {2u, 60u, 5000u}) {
    const AncestorIndex index = random_index(random, count);
    for (const std::size_t terms : {0u, 1u, 2u, 7u, 40u}) {
      std::vector<TermId> chosen;
      // Draws may repeat, and with a count of 2 and 40 draws they must, so the union is also
      // tested with duplicate terms.
      for (std::size_t i = 0; i < terms; ++i) chosen.push_back(random() % count);
      std::set<TermId> expected;
      for (const TermId term : chosen)
        for (const TermId id : index.ancestors(term)) expected.insert(id);
      // The old content has to be replaced, also when no term is chosen and the expected list is
      // empty.
      std::vector<TermId> out = {99};
      index.expand(chosen, out);
      EXPECT_EQ(out, std::vector<TermId>(expected.begin(), expected.end())) << count << " " << terms;
    }
  }
}

TEST(SetSimilarity, SetLevelMeasuresOnExpansions) {
  std::mt19937 random(9);
  const AncestorIndex index = random_index(random, 50);
  // Unsorted with 10 twice; canonicalize sorts the list and drops the repeat.
  std::vector<TermId> a = {10, 3, 10, 40};
  std::vector<TermId> b = {41, 3};
  canonicalize(a);
  canonicalize(b);
  EXPECT_EQ(a, (std::vector<TermId>{3, 10, 40}));
  std::vector<TermId> expanded_a;
  std::vector<TermId> expanded_b;
  index.expand(a, expanded_a);
  index.expand(b, expanded_b);
  // The expected value comes from the two expansions alone, so the method argument has no part in
  // it.
  EXPECT_EQ(set_similarity(index, a, b, Measure::kJaccard, Method::kMax),
            sorted_jaccard(expanded_a, expanded_b));
  double shared = 0.0;
  double either = 0.0;
  std::vector<bool> in_b(index.size());
  for (const TermId id : expanded_b) in_b[id] = true;
  std::vector<bool> seen(index.size());
  for (const auto* list : {&expanded_a, &expanded_b})
    for (const TermId id : *list) {
      // An ancestor found in both expansions is added to the union's sum once; counting it twice
      // would lower the ratio.
      if (seen[id]) continue;
      seen[id] = true;
      const double ic = index.information_content(id);
      if (std::isnan(ic)) continue;
      either += ic;
    }
  for (const TermId id : expanded_a)
    if (in_b[id] && !std::isnan(index.information_content(id))) shared += index.information_content(id);
  EXPECT_DOUBLE_EQ(set_similarity(index, a, b, Measure::kSimGic, Method::kMax), shared / either);
}

TEST(Canonicalize, WithABoundIsTheSortedDistinctIds) {
  std::mt19937 random(4);
  // A bound of 1 makes every id 0, and 100000 gives both sparse and crowded lists. The ids stay
  // below the bound, as the modulo in the loop ensures.
  for (const std::size_t bound : {1u, 70u, 100000u}) {
    for (const std::size_t count : {0u, 5u, 5000u, 300000u}) {
      std::vector<TermId> ids;
      for (std::size_t i = 0; i < count; ++i) ids.push_back(random() % bound);
      std::vector<TermId> expected = ids;
      canonicalize(expected);
      canonicalize(ids, bound);
      EXPECT_EQ(ids, expected) << bound << " " << count;
    }
  }
}

TEST(SetSimilarity, TheGridAsksThePollAndStopsWhenItSaysStop) {
  std::mt19937 random(6);
  const AncestorIndex index = random_index(random, 400);
  std::vector<TermId> all(index.size());
  for (TermId id = 0; id < index.size(); ++id) all[id] = id;
  int asked = 0;
  // The comma expression counts the question and then answers false, which lets the work go on.
  StopPoll going_on([&] { return ++asked, false; }, std::chrono::nanoseconds(0));
  for (const Method method : {Method::kBma, Method::kMax}) {
    const double expected = set_similarity(index, all, all, Measure::kLin, method);
    // Being polled must not change the score, hence exact equality with the unpolled result.
    EXPECT_EQ(set_similarity(index, all, all, Measure::kLin, method, &going_on), expected);
  }
  EXPECT_GT(asked, 0);
  StopPoll stopping([] { return true; }, std::chrono::nanoseconds(0));
  // A stop surfaces as an exception, so a partly computed score is never returned.
  EXPECT_THROW(set_similarity(index, all, all, Measure::kResnik, Method::kBma, &stopping),
               Interrupted);
}

}  // namespace
}  // namespace vantrel::index
