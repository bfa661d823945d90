/*
 * Builds closure tables from (subject, predicate, object) triples and checks what is computed from
 * them: the expansion of a term into its objects, the overlap of two expansions, and the
 * information content of their rarest shared ancestor. An optional predicate selection runs
 * through all three, where no selection means every predicate and an empty one means none. The
 * expected numbers follow from counting triples by hand. The counting helper and the search for
 * the highest value are also tested on their own, with attention to the sign of zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/contract/similarity.hpp"
#include "core/contract/closure_table.hpp"

namespace vantrel {
namespace {

ClosureTable table_of(std::vector<RelationTriple> triples) {
  return convert_list_of_tuples_to_hashmap(std::move(triples));
}

// (A, is_a, B), (A, is_a, C), (A, part_of, D)
ClosureTable small_table() {
  return table_of({{"A", "is_a", "B"}, {"A", "is_a", "C"}, {"A", "part_of", "D"}});
}

TEST(ConvertListOfTuplesToHashmap, GroupsBySubjectThenPredicate) {
  const ClosureTable table = small_table();
  ASSERT_EQ(table.size(), 1u);
  const PredicateMap& a = table.at("A");
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(a.at("is_a"), (TermSet{"B", "C"}));
  EXPECT_EQ(a.at("part_of"), (TermSet{"D"}));
}

TEST(ConvertListOfTuplesToHashmap, InterleavedSubjectsRepeatsAndReflexiveTriples) {
  const ClosureTable table = table_of({{"A", "p", "B"},
                                       {"X", "p", "B"},
                                       {"A", "q", "C"},
                                       {"X", "p", "X"},
                                       {"A", "p", "B"},
                                       {"A", "p", "D"},
                                       {"", "", ""}});
  // The subjects are A, X and the empty string, which is a key like the others. A's triples are
  // not adjacent in the list but still end up in one entry, and the repeated (A, p, B) leaves no
  // trace.
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table.at("A").at("p"), (TermSet{"B", "D"}));
  EXPECT_EQ(table.at("A").at("q"), (TermSet{"C"}));
  EXPECT_EQ(table.at("X").at("p"), (TermSet{"B", "X"}));
  EXPECT_EQ(table.at("").at(""), (TermSet{""}));
  EXPECT_FALSE(table.contains("B"));  // objects get no entry of their own
}

TEST(ConvertListOfTuplesToHashmap, EmptyInputAndByteExactKeys) {
  EXPECT_TRUE(table_of({}).empty());
  const ClosureTable table = table_of({{"a", "p", "x"}, {"A", "p", "x"}, {"a ", "p", "x"}});
  // Keys differ by case and by a trailing space, so these are three subjects.
  EXPECT_EQ(table.size(), 3u);
}

TEST(ExpandTermUsingClosure, PredicateSelection) {
  const ClosureTable table = small_table();
  EXPECT_EQ(expand_term_using_closure("A", table, std::nullopt), (TermSet{"B", "C", "D"}));
  EXPECT_EQ(expand_term_using_closure("A", table, TermSet{"is_a"}), (TermSet{"B", "C"}));
  // has_part is not in A's entry and is passed over without a failure.
  EXPECT_EQ(expand_term_using_closure("A", table, TermSet{"part_of", "has_part"}), (TermSet{"D"}));
  // More selected predicates than the entry has: the other walk direction.
  EXPECT_EQ(expand_term_using_closure("A", table, TermSet{"is_a", "x", "y", "z"}),
            (TermSet{"B", "C"}));
  // An empty selection picks nothing, unlike std::nullopt, which picks everything.
  EXPECT_TRUE(expand_term_using_closure("A", table, TermSet{}).empty());
}

TEST(ExpandTermUsingClosure, AbsentTermsAndEmptyEntries) {
  const ClosureTable table = small_table();
  // B occurs only as an object and so has no entry. Expanding it gives an empty set, not a
  // failure.
  EXPECT_TRUE(expand_term_using_closure("B", table, std::nullopt).empty());
  EXPECT_TRUE(expand_term_using_closure("B", table, TermSet{"is_a"}).empty());
  EXPECT_TRUE(expand_term_using_closure("A", ClosureTable{}, std::nullopt).empty());

  // Filled by hand, since a triple always brings a predicate and an object with it and so cannot
  // produce these entries.
  ClosureTable loose;
  loose["E"];              // an entry without predicates
  loose["F"]["is_a"];      // an empty term set
  EXPECT_TRUE(expand_term_using_closure("E", loose, std::nullopt).empty());
  EXPECT_TRUE(expand_term_using_closure("F", loose, std::nullopt).empty());
}

TEST(ExpandTermUsingClosure, MembersReachedTwiceAppearOnceAndTheTermOnlyIfListed) {
  const ClosureTable table =
      table_of({{"A", "is_a", "B"}, {"A", "part_of", "B"}, {"C", "is_a", "C"}});
  // B is reached through two predicates but counted once. A itself is missing because no triple
  // lists it as its own object, whereas C below does have such a triple.
  EXPECT_EQ(expand_term_using_closure("A", table, std::nullopt), (TermSet{"B"}));
  EXPECT_EQ(expand_term_using_closure("C", table, std::nullopt), (TermSet{"C"}));
  EXPECT_TRUE(expand_term_using_closure("C", table, TermSet{"part_of"}).empty());
}

TEST(CalculateSemanticJaccardSimilarity, WorkedNumbers) {
  const ClosureTable shared =
      table_of({{"A", "is_a", "B"}, {"A", "is_a", "C"}, {"X", "is_a", "B"}, {"X", "is_a", "D"}});
  // A expands to {B, C} and X to {B, D}: one shared term of three.
  EXPECT_DOUBLE_EQ(calculate_semantic_jaccard_similarity(shared, "A", "X", std::nullopt), 1.0 / 3);
  EXPECT_EQ(calculate_semantic_jaccard_similarity(shared, "A", "A", std::nullopt), 1.0);
  // One empty expansion gives 0 of 2, but two empty ones give 0 of 0, which is NaN. An empty
  // selection empties both sides and so ends in NaN as well.
  EXPECT_EQ(calculate_semantic_jaccard_similarity(shared, "A", "nope", std::nullopt), 0.0);
  EXPECT_TRUE(std::isnan(calculate_semantic_jaccard_similarity(shared, "n1", "n2", std::nullopt)));
  EXPECT_TRUE(std::isnan(calculate_semantic_jaccard_similarity(shared, "A", "X", TermSet{})));

  const ClosureTable chain = table_of({{"C", "is_a", "P"}, {"C", "is_a", "R"}, {"P", "is_a", "R"}});
  // C expands to {P, R} and P to {R}, so one of two terms is shared. P itself does not count on
  // its own side, as it is not its own object.
  EXPECT_EQ(calculate_semantic_jaccard_similarity(chain, "C", "P", std::nullopt), 0.5);

  const ClosureTable mixed = table_of(
      {{"A", "is_a", "B"}, {"A", "part_of", "C"}, {"X", "is_a", "B"}, {"X", "is_a", "C"}});
  // Through is_a alone A has {B} and X has {B, C}, which makes 1/2. With all predicates A gains C
  // and the two sets are equal. Swapping the terms changes nothing.
  EXPECT_EQ(calculate_semantic_jaccard_similarity(mixed, "A", "X", TermSet{"is_a"}), 0.5);
  EXPECT_EQ(calculate_semantic_jaccard_similarity(mixed, "A", "X", std::nullopt), 1.0);
  EXPECT_EQ(calculate_semantic_jaccard_similarity(mixed, "X", "A", TermSet{"is_a"}), 0.5);
}

// The count's candidates, and the same counts whether a term set is walked
// or probed for each candidate.
TEST(CommonAncestorCount, CountsCandidatesByWalkOrProbe) {
  using Count = CommonAncestorCount<std::string, TermHash, TermEqual>;
  // The root term is shared here by both sets but must not become a candidate, so sets that have
  // only the root in common have no candidates at all.
  const auto is_root = [](std::string_view term) { return term == kRootTerm; };
  const TermSet first{"a", "b", "c", std::string(kRootTerm)};
  const TermSet second{"b", "c", "x", std::string(kRootTerm)};
  EXPECT_FALSE(Count(first, TermSet{}, is_root).has_candidates());
  EXPECT_FALSE(Count(TermSet{"a", std::string(kRootTerm)}, TermSet{std::string(kRootTerm)},
                     is_root)
                   .has_candidates());

  // Candidates b and c. The small set is walked, the large one probed.
  Count count(first, second, is_root);
  ASSERT_TRUE(count.has_candidates());
  count.count_term_set(TermSet{"b"});
  count.count_term_set(TermSet{"b", "c", "d", "e", "f"});
  // Neither term is a candidate, yet both add to the total: 1 + 5 + 2 = 8. That gives c -log2(1/8)
  // = 3 and b -log2(2/8) = 2.
  count.count_term_set(TermSet{"z", "y"});
  // b occurs twice, c once, total 8: c is the more informative.
  EXPECT_EQ(count.result(), information_content(1, 8));

  // No candidate occurs: nothing to choose.
  Count unseen(first, second, is_root);
  unseen.count_term_set(TermSet{"q"});
  // The candidates b and c were counted zero times. They must be left out, since -log2(0) would be
  // infinite and win.
  EXPECT_EQ(unseen.result(), 0.0);
}

TEST(HighestInformationContent, StartsAtPositiveZeroAndNeedsStrictlyGreater) {
  EXPECT_EQ(highest_information_content(std::vector<double>{}), 0.0);
  const double negative_zero = highest_information_content(std::vector<double>{-0.0});
  // Equality treats both zeros alike, so the sign is checked separately. -0.0 is not greater than
  // the starting 0.0 and therefore does not replace it.
  EXPECT_FALSE(std::signbit(negative_zero));
  EXPECT_EQ(highest_information_content(std::vector<double>{0.5, 2.0, 1.0}), 2.0);
  EXPECT_TRUE(std::signbit(information_content(3, 3)));  // -log2(1) is -0.0
}

// (X, is_a, P), (X, is_a, R), (Y, is_a, P), (Y, is_a, R), (P, is_a, R):
// N = 5, n(P) = 2, n(R) = 3.
std::vector<RelationTriple> ic_triples() {
  return {{"X", "is_a", "P"}, {"X", "is_a", "R"}, {"Y", "is_a", "P"}, {"Y", "is_a", "R"},
          {"P", "is_a", "R"}};
}

TEST(CalculateMaxInformationContent, WorkedNumbers) {
  const ClosureTable table = table_of(ic_triples());
  const double ic_p = -std::log2(2.0 / 5.0);
  const double ic_r = -std::log2(3.0 / 5.0);
  // X and Y share P and R. P is the rarer, with 2 of 5 triples against 3 of 5, so it gives the
  // higher value, about 1.32 against 0.74.
  EXPECT_EQ(calculate_max_information_content(table, "X", "Y", std::nullopt), ic_p);
  // P's own expansion is {R}, so R is the only ancestor it shares with X, even though X lists P.
  EXPECT_EQ(calculate_max_information_content(table, "X", "P", std::nullopt), ic_r);
  EXPECT_EQ(calculate_max_information_content(table, "X", "X", std::nullopt), ic_p);
  EXPECT_EQ(calculate_max_information_content(table, "X", "nope", std::nullopt), 0.0);
  EXPECT_EQ(calculate_max_information_content(table, "nope", "nope", std::nullopt), 0.0);
  // Without a shared ancestor the result is 0.0, also where the overlap ratio of two empty
  // expansions would be NaN.
  EXPECT_EQ(calculate_max_information_content(table, "X", "Y", TermSet{}), 0.0);
  EXPECT_EQ(calculate_max_information_content(table, "X", "Y", TermSet{"part_of"}), 0.0);
  EXPECT_EQ(calculate_max_information_content(ClosureTable{}, "X", "Y", std::nullopt), 0.0);
}

TEST(CalculateMaxInformationContent, SelectionDecidesWhatIsCounted) {
  auto triples = ic_triples();
  // Q belongs to X alone and can never be the shared ancestor, but its triple raises the total
  // from 5 to 6 when all predicates count. With is_a selected the total stays 5.
  triples.push_back({"X", "part_of", "Q"});
  const ClosureTable table = table_of(std::move(triples));
  EXPECT_EQ(calculate_max_information_content(table, "X", "Y", std::nullopt),
            -std::log2(2.0 / 6.0));
  EXPECT_EQ(calculate_max_information_content(table, "X", "Y", TermSet{"is_a"}),
            -std::log2(2.0 / 5.0));
}

TEST(CalculateMaxInformationContent, RootNeverCandidateAndNeverNegative) {
  const ClosureTable rooted = table_of({{"X", "is_a", "owl:Thing"},
                                        {"Y", "is_a", "owl:Thing"},
                                        {"Z", "is_a", "W"},
                                        {"Z", "is_a", "V"},
                                        {"Q", "is_a", "W"}});
  // X and Y share only the root. Were it a candidate, its 2 of 5 triples would give about 1.32
  // instead of 0.0.
  EXPECT_EQ(calculate_max_information_content(rooted, "X", "Y", std::nullopt), 0.0);

  const ClosureTable single = table_of({{"X", "is_a", "R"}, {"Y", "is_a", "R"}});
  const double result = calculate_max_information_content(single, "X", "Y", std::nullopt);
  EXPECT_EQ(result, 0.0);
  // R is the object of both triples, so its value is -log2(2/2), which is -0.0. The result must
  // still be positive zero.
  EXPECT_FALSE(std::signbit(result));
}

TEST(CalculateMaxInformationContent, LargeTermSetsAreProbedByCandidate) {
  // A term set larger than the candidate list takes the probing branch; the
  // counts must match the member walk.
  std::vector<RelationTriple> triples = {{"X", "is_a", "P"}, {"Y", "is_a", "P"}};
  // With these 50 objects and P, Z's term set has 51 members against the single candidate P.
  // Together with the triples of X and Y that makes 53 triples, three of them naming P.
  for (int i = 0; i < 50; ++i) triples.push_back({"Z", "is_a", "T" + std::to_string(i)});
  triples.push_back({"Z", "is_a", "P"});
  const ClosureTable table = table_of(std::move(triples));
  // N = 53, n(P) = 3.
  EXPECT_EQ(calculate_max_information_content(table, "X", "Y", std::nullopt),
            -std::log2(3.0 / 53.0));
}

}  // namespace
}  // namespace vantrel
