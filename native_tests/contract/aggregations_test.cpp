/*
 * Checks the walk over the terms two sets have in common, the pairwise score averages taken from a
 * table, and the choice of a winner by score magnitude. The walk is lazy: it is handed back
 * unstarted and advances only as the caller iterates. A set wrapper that counts lookups therefore
 * shows both which side is walked and how far the walk has got. The score tests share one small
 * table and two term sets, and failures are recognised by their message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/contract/common_members.hpp"
#include "core/base/failure.hpp"
#include "core/contract/similarity.hpp"

namespace vantrel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A term set that counts the probes made into it.
class CountingSet {
 public:
  explicit CountingSet(TermSet terms) : terms_(std::move(terms)) {}
  std::size_t size() const { return terms_.size(); }
  auto begin() const { return terms_.begin(); }
  auto end() const { return terms_.end(); }
  bool contains(const Term& term) const {
    ++probes;
    return terms_.contains(term);
  }
  // Mutable because contains() is const and the tests hold their sets as const. Walking a set
  // leaves its count alone, so a count of 0 marks the walked side.
  mutable int probes = 0;

 private:
  TermSet terms_;
};

// Runs the sequence to its end and copies the terms, in the order in which the walk meets them.
std::vector<Term> drain(const auto& sequence) {
  std::vector<Term> terms;
  for (const auto& term : sequence) terms.push_back(term);
  return terms;
}

TEST(IntersectionSequence, YieldsEachCommonTermOnce) {
  const TermSet first{"a", "b", "c", "e"};
  const TermSet second{"b", "c", "d", "e", "f"};
  std::vector<Term> common = drain(get_intersection_between_sets(first, second));
  // The walk follows the set's own iteration order, which the test must not depend on.
  std::sort(common.begin(), common.end());
  EXPECT_EQ(common, (std::vector<Term>{"b", "c", "e"}));
}

TEST(IntersectionSequence, YieldsReferencesIntoTheWalkedSet) {
  const TermSet small{"x", "y"};
  const TermSet large{"x", "y", "z"};
  // Both argument orders must walk the smaller set. Comparing addresses shows that the terms
  // yielded are that set's own elements and not copies, so they live only as long as the set does.
  for (const auto& sequence : {get_intersection_between_sets(small, large),
                               get_intersection_between_sets(large, small)}) {
    EXPECT_EQ(&sequence.walked(), &small);
    for (const Term& term : sequence) EXPECT_EQ(&term, &*small.find(term));
  }
}

TEST(IntersectionSequence, WalksTheSmallerSetAndProbesTheLarger) {
  const CountingSet small(TermSet{"a", "b"});
  const CountingSet large(TermSet{"a", "c", "d"});
  const auto sequence = get_intersection_between_sets(large, small);
  EXPECT_EQ(small.probes + large.probes, 0) << "nothing runs before the first resume";
  EXPECT_EQ(drain(sequence), std::vector<Term>{"a"});
  // Each of the two terms of the small set costs one lookup in the large one: "a" is found, "b" is
  // not.
  EXPECT_EQ(large.probes, 2);
  EXPECT_EQ(small.probes, 0);
}

TEST(IntersectionSequence, WalksTheFirstSetOnEqualSizes) {
  const CountingSet first(TermSet{"a", "b"});
  const CountingSet second(TermSet{"b", "c"});
  drain(get_intersection_between_sets(first, second));
  EXPECT_EQ(second.probes, 2);
  EXPECT_EQ(first.probes, 0);
}

TEST(IntersectionSequence, NoProbeIntoAnEmptySet) {
  const CountingSet empty(TermSet{});
  const CountingSet other(TermSet{"a"});
  EXPECT_TRUE(drain(get_intersection_between_sets(other, empty)).empty());
  EXPECT_TRUE(drain(get_intersection_between_sets(empty, other)).empty());
  // The empty set is the smaller one in either position, so it is the one walked and no lookup is
  // ever made.
  EXPECT_EQ(empty.probes + other.probes, 0);
}

TEST(IntersectionSequence, ResumesOneTermAtATimeAndMayBeAbandoned) {
  const CountingSet walked(TermSet{"a", "b", "c", "d"});
  const CountingSet probed(TermSet{"a", "b", "c", "d", "e"});
  const auto sequence = get_intersection_between_sets(walked, probed);
  auto it = sequence.begin();
  ASSERT_FALSE(it == sequence.end());
  // Every walked term is also in the probed set, so reaching each match takes exactly one lookup
  // whatever the iteration order.
  EXPECT_EQ(probed.probes, 1);
  ++it;
  EXPECT_EQ(probed.probes, 2);
  // dropped here: the rest of the walk never runs
}

// Holds every pair in both directions, since a two-way score looks up rows of either set. The best
// matches are 3.0 and 1.0 for a1 and a2, mean 2.0, and 2.0 and 3.0 for b1 and b2, mean 2.5; the
// two-way score is their mean, 2.25.
PairwiseScoreTable example_table() {
  return {
      {"a1", {{"b1", 2.0}, {"b2", 3.0}}},
      {"a2", {{"b1", 1.0}, {"b2", 0.5}}},
      {"b1", {{"a1", 2.0}, {"a2", 1.0}}},
      {"b2", {{"a1", 3.0}, {"a2", 0.5}}},
  };
}

const TermSet kFirst{"a1", "a2"};
const TermSet kSecond{"b1", "b2"};

TEST(PairwiseResnik, BestMatchAverageInOneDirection) {
  EXPECT_EQ(pairwise_entity_resnik_score(example_table(), kFirst, kSecond), 2.0);
  EXPECT_EQ(pairwise_entity_resnik_score(example_table(), kSecond, kFirst), 2.5);
  EXPECT_EQ(calculate_phenomizer_score(example_table(), kFirst, kSecond), 2.25);
}

void expect_absent(auto&& call) {
  try {
    call();
    // Without this, a call that returns normally would pass unnoticed.
    ADD_FAILURE() << "no failure";
  } catch (const FatalFailure& failure) {
    EXPECT_EQ(failure.message(), kAbsentValueMessage);
  }
}

TEST(PairwiseResnik, MissingPairFails) {
  PairwiseScoreTable no_outer = example_table();
  no_outer.erase("b1");
  PairwiseScoreTable no_inner = example_table();
  no_inner["a2"].erase("b2");
  // the direction from the first set alone is complete without b1
  EXPECT_EQ(pairwise_entity_resnik_score(no_outer, kFirst, kSecond), 2.0);
  expect_absent([&] { calculate_phenomizer_score(no_outer, kFirst, kSecond); });
  // Row a2 still has a score for b1, but one missing pair is enough to fail: the best of the
  // remaining scores is not used instead.
  expect_absent([&] { pairwise_entity_resnik_score(no_inner, kFirst, kSecond); });
}

TEST(PairwiseResnik, EmptySets) {
  const PairwiseScoreTable empty_table;
  // With nothing to match against, each term of the first set scores 0.0 and the empty table
  // causes no failure. An empty first set leaves no terms to average over, which gives NaN, and
  // the two-way score passes that NaN on.
  EXPECT_EQ(pairwise_entity_resnik_score(empty_table, kFirst, TermSet{}), 0.0);
  EXPECT_TRUE(std::isnan(pairwise_entity_resnik_score(empty_table, TermSet{}, kFirst)));
  EXPECT_TRUE(std::isnan(calculate_phenomizer_score(empty_table, kFirst, TermSet{})));
}

TEST(PairwiseResnik, NegativeAndNaNScoresNeverWin) {
  const PairwiseScoreTable table{{"a", {{"x", -1.0}, {"y", kNaN}}},
                                 {"b", {{"x", kNaN}, {"y", 0.25}}}};
  // The best score of a row starts at 0.0 and neither -1.0 nor NaN beats it, so "a" gives 0.0 and
  // "b" gives 0.25: (0.0 + 0.25) / 2 = 0.125.
  EXPECT_EQ(pairwise_entity_resnik_score(table, TermSet{"a", "b"}, TermSet{"x", "y"}), 0.125);
}

TEST(MagnitudeOrder, RanksByMagnitudeWithNaNOnTop) {
  EXPECT_TRUE(ranks_above(3.0, 2.0));
  EXPECT_TRUE(ranks_above(-3.0, 2.0));
  // Equal magnitudes rank neither above the other, and the same goes for two NaNs below. The tie
  // rule for offered entries rests on this.
  EXPECT_FALSE(ranks_above(2.0, -2.0));
  EXPECT_TRUE(ranks_above(kNaN, -1e300));
  EXPECT_FALSE(ranks_above(1e300, kNaN));
  EXPECT_FALSE(ranks_above(kNaN, kNaN));
}

TEST(MagnitudeOrder, TiesGoToTheEntryOfferedLast) {
  HighestRanked<std::string> best;
  for (const auto& [term, score] : std::vector<std::pair<std::string, double>>{
           {"a", 2.0}, {"b", -2.0}, {"c", 1.0}, {"d", 2.0}, {"e", -0.5}})
    best.offer(term, score);
  // b ties with a and replaces it, c is smaller and loses, d ties with b and replaces it, e loses.
  // The score kept is d's own, with its sign.
  EXPECT_EQ(best.key, "d");
  EXPECT_EQ(best.score, 2.0);

  HighestRanked<std::string> nan_best;
  for (const auto& [term, score] : std::vector<std::pair<std::string, double>>{
           {"a", kNaN}, {"b", 9.0}, {"c", kNaN}, {"d", 1.0}})
    nan_best.offer(term, score);
  // 9.0 cannot displace the first NaN, but the second NaN ties with it and takes over.
  EXPECT_EQ(nan_best.key, "c");
  EXPECT_TRUE(std::isnan(nan_best.score));
}

TEST(CommonAncestor, LastVisitedOfTheTiedEntries) {
  TermScoreMap scores{{"a", 2.0}, {"b", -2.0}, {"c", 2.0}, {"d", 1.0}};
  std::string last_tied;
  double last_tied_score = 0.0;
  // The iteration order of the map is not known beforehand, so the expected winner is found by
  // walking this very map: the last entry of magnitude 2.0, whichever sign it has.
  for (const auto& [term, score] : scores) {
    if (std::fabs(score) == 2.0) {
      last_tied = term;
      last_tied_score = score;
    }
  }
  // Moved, not copied: a copy may iterate in another order.
  const auto [term, score] = get_most_recent_common_ancestor_with_score(std::move(scores));
  EXPECT_EQ(term, last_tied);
  EXPECT_EQ(score, last_tied_score);
}

TEST(CommonAncestor, EmptyMapFails) {
  expect_absent([] { get_most_recent_common_ancestor_with_score(TermScoreMap{}); });
}

}  // namespace
}  // namespace vantrel
