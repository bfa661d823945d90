/*
 * Checks which target terms are reported as evidence for a query and which count as excluded. A
 * tree of five terms gives cases that can be worked out by hand, and larger random data compares
 * match_evidence with the forward matches of explain. Targets are lists of ids, and chosen picks
 * by position the ones to report on, with one output list for each.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/measures/explain.hpp"
#include "core/sets/excluded_terms.hpp"
#include "core/sets/match_evidence.hpp"

namespace vantrel::index {
namespace {

// root <- a <- a1, a <- a2; root <- b. Every term its own ancestor.
AncestorIndex small_tree() {
  ClosureInput input;
  input.terms = {"root", "a", "a1", "a2", "b"};
  // The numbers are positions in terms, so {0, 1, 2} gives a1 the ancestors root, a and itself.
  input.ancestors = {{0}, {0, 1}, {0, 1, 2}, {0, 1, 3}, {0, 4}};
  return AncestorIndex::from_closure(std::move(input));
}

// The name must be in the index, as the result of find is dereferenced directly.
TermId id(const AncestorIndex& index, std::string_view term) { return *index.find(term); }

IdLists lists(std::initializer_list<std::vector<TermId>> rows) {
  IdLists out;
  // Taken by value, because the elements of an initializer list are const and canonicalize changes
  // its argument.
  for (auto row : rows) {
    canonicalize(row);
    out.push_back(row);
  }
  return out;
}

TEST(ExcludedTerms, MarksTheTermsAndEveryDescendant) {
  const AncestorIndex index = small_tree();
  const std::vector<TermId> excluded{id(index, "a")};
  const ExcludedTerms terms(index, excluded);
  for (const auto* name : {"a", "a1", "a2"}) EXPECT_TRUE(terms.conflicts(id(index, name))) << name;
  for (const auto* name : {"root", "b"}) EXPECT_FALSE(terms.conflicts(id(index, name))) << name;
  const IdLists targets = lists({{id(index, "b")}, {id(index, "a2"), id(index, "b")}, {}});
  std::vector<std::uint8_t> marks;
  terms.mark_targets(targets, marks);
  // One mark for each target: the second holds a2, which is below the excluded a, and the empty
  // one has nothing to conflict.
  EXPECT_EQ(marks, (std::vector<std::uint8_t>{0, 1, 0}));
  std::vector<TermId> found;
  terms.list(targets[1], found);
  EXPECT_EQ(found, (std::vector<TermId>{id(index, "a2")}));
  // Built without terms, it excludes nothing.
  EXPECT_TRUE(ExcludedTerms().empty());
  EXPECT_EQ(ExcludedTerms().count(targets[1]), 0u);
}

// A term the target holds is its own best match, though a more informative
// term below it ties.
TEST(MatchEvidence, TheTermItselfWinsATie) {
  const AncestorIndex index = small_tree();
  const std::vector<TermId> query{id(index, "a")};
  const IdLists targets =
      lists({{id(index, "a"), id(index, "a1")}, {id(index, "a1"), id(index, "a2")}});
  const std::vector<std::uint32_t> chosen{0, 1};
  std::vector<std::vector<MatchEvidence>> out;
  match_evidence(index, Measure::kResnik, query, targets, chosen, out);
  ASSERT_EQ(out.size(), 2u);
  ASSERT_EQ(out[0].size(), 1u);
  EXPECT_EQ(out[0][0].match, id(index, "a"));
  // a1 and a2 tie on their own IC here; the smaller id wins.
  ASSERT_EQ(out[1].size(), 1u);
  EXPECT_EQ(out[1][0].match, std::min(id(index, "a1"), id(index, "a2")));
  // Both a1 and a2 meet the query term at a, so a is the MICA whichever is chosen.
  EXPECT_EQ(out[1][0].mica, id(index, "a"));
}

// The evidence names the forward matches explain names, on random DAGs.
TEST(MatchEvidence, AgreesWithExplain) {
  std::mt19937 random(5);
  ClosureInput input;
  const std::uint32_t count = 300;
  for (std::uint32_t i = 0; i < count; ++i) input.terms.push_back("T" + std::to_string(i));
  input.ancestors.resize(count);
  for (std::uint32_t i = 1; i < count; ++i) {
    const std::uint32_t parent = random() % i;
    input.ancestors[i] = input.ancestors[parent];
    input.ancestors[i].push_back(parent);
    // A parent other than T0 already ends its own list with itself, so it comes twice in the
    // child's: T1 has {0, 1}, and T2 below T1 has {0, 1, 1, 2}.
    input.ancestors[i].push_back(i);
  }
  const AncestorIndex index = AncestorIndex::from_closure(std::move(input));
  for (int round = 0; round < 30; ++round) {
    std::vector<TermId> query, target;
    for (int k = 0; k < 6; ++k) query.push_back(random() % count);
    for (int k = 0; k < 12; ++k) target.push_back(random() % count);
    // On odd rounds the target is sure to share a term with the query, so that a term can be its
    // own match.
    if (round % 2) target.push_back(query[0]);
    canonicalize(query);
    canonicalize(target);
    IdLists targets;
    targets.push_back(target);
    const std::vector<std::uint32_t> chosen{0};
    for (const Measure measure : {Measure::kResnik, Measure::kLin}) {
      std::vector<std::vector<MatchEvidence>> out;
      match_evidence(index, measure, query, targets, chosen, out);
      const Explanation expected = explain(index, query, target, measure, Method::kBma);
      std::size_t k = 0;
      for (const TermMatch& entry : expected.forward) {
        // explain also keeps entries for query terms without a match, and match_evidence does not,
        // so k moves on for matched entries alone.
        if (!entry.match) continue;
        ASSERT_LT(k, out[0].size());
        EXPECT_EQ(out[0][k].term, entry.term);
        EXPECT_EQ(out[0][k].match, *entry.match);
        EXPECT_EQ(out[0][k].mica, entry.mica);
        ++k;
      }
      // No evidence may be left over.
      EXPECT_EQ(k, out[0].size());
    }
  }
}

}  // namespace
}  // namespace vantrel::index
