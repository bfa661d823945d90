/*
 * Checks that expanding terms gives the union of the ancestors listed for them, and fails when a
 * term has no entry. The string form looks terms up in a map; the id form works on pool ids with
 * grouped ancestors, a mark table and an output vector. The fixture builds the id form from the
 * same map, so the string form is its reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/contract/closure_table.hpp"
#include "temp_files.hpp"

namespace vantrel {
namespace {

using testing::failure_of;

const AncestorMap kAncestors{{"X", {"P", "Q"}}, {"Y", {"Q", "R"}}, {"R", {"R"}}};

TEST(ExpandTermsUsingClosure, UnionOfTheListedAncestors) {
  EXPECT_EQ(expand_terms_using_closure({"X", "Y"}, kAncestors), (TermSet{"P", "Q", "R"}));
  EXPECT_EQ(expand_terms_using_closure({"X"}, kAncestors), (TermSet{"P", "Q"}));
  // A term is its own ancestor only when the map lists it so.
  EXPECT_EQ(expand_terms_using_closure({"R"}, kAncestors), (TermSet{"R"}));
}

TEST(ExpandTermsUsingClosure, EmptyTermsNeverConsultTheMap) {
  EXPECT_TRUE(expand_terms_using_closure({}, kAncestors).empty());
  EXPECT_TRUE(expand_terms_using_closure({}, {}).empty());
}

TEST(ExpandTermsUsingClosure, MissingMemberFailsWhateverTheOthersHold) {
  EXPECT_EQ(failure_of([] { expand_terms_using_closure({"X", "Z"}, kAncestors); }),
            kAbsentValueMessage);
  EXPECT_EQ(failure_of([] { expand_terms_using_closure({"X"}, {}); }), kAbsentValueMessage);
}

// The id form over a pool, checked against the string form.
class PooledExpansion : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<TermIdPair> pairs;
    for (const auto& [term, ancestors] : kAncestors)
      for (const auto& ancestor : ancestors)
        pairs.emplace_back(pool_.intern(term), pool_.intern(ancestor));
    // IdGroups keeps repeated pairs, so the marks must stop P from being written twice.
    pairs.emplace_back(pool_.intern("X"), pool_.intern("P"));  // a repeated record
    // Z must be interned before the groups are sized, so that ids() finds it and the failure comes
    // from the expansion.
    pool_.intern("Z");  // in the pool, but not a key of the map
    ancestors_ = IdGroups(pairs, pool_.size());
  }
  std::vector<TermId> ids(std::initializer_list<const char*> terms) {
    std::vector<TermId> out;
    // Dereferencing needs a term interned in SetUp; interning here could give ids beyond the
    // groups.
    for (const char* term : terms) out.push_back(*pool_.find(term));
    return out;
  }
  TermSet expand(std::initializer_list<const char*> terms) {
    TermIdMarks marks(pool_.size());
    std::vector<TermId> out;
    expand_terms_using_closure(ids(terms), ancestors_, marks, out);
    TermSet expanded;
    for (const TermId id : out) {
      EXPECT_TRUE(marks.marked(id));
      expanded.emplace(pool_.text(id));
    }
    // The set merges duplicates, so a smaller set means an id was written twice.
    EXPECT_EQ(expanded.size(), out.size()) << "repeated ids";
    return expanded;
  }

  TermPool pool_;
  IdGroups ancestors_;
};

TEST_F(PooledExpansion, MatchesTheStringForm) {
  for (auto terms : {std::initializer_list<const char*>{"X", "Y"}, {"X"}, {"R"}, {"Y", "R"}, {}}) {
    TermSet as_strings;
    for (const char* term : terms) as_strings.emplace(term);
    EXPECT_EQ(expand(terms), expand_terms_using_closure(as_strings, kAncestors));
  }
}

TEST_F(PooledExpansion, MarksStartEmptyOnEveryExpansion) {
  // Both calls share marks and out; the second must drop P, Q and R left by the first and give R
  // alone.
  TermIdMarks marks(pool_.size());
  std::vector<TermId> out;
  expand_terms_using_closure(ids({"X", "Y"}), ancestors_, marks, out);
  expand_terms_using_closure(ids({"R"}), ancestors_, marks, out);
  EXPECT_EQ(out, ids({"R"}));
  EXPECT_FALSE(marks.marked(*pool_.find("P")));
}

TEST_F(PooledExpansion, MissingMemberFails) {
  EXPECT_EQ(failure_of([&] { expand({"X", "Z"}); }), kAbsentValueMessage);
}

TEST(TermIdMarks, GenerationWrapClearsOldMarks) {
  TermIdMarks marks(4);
  marks.mark(1);
  // Makes 4294967294 clears, so the next mark is stamped just before the 32-bit count runs out. If
  // old stamps survived the wrap, ids 1 and 2 could look marked again.
  for (std::uint64_t i = 0; i < (std::uint64_t{1} << 32) - 2; ++i) marks.clear();
  marks.mark(2);  // stamped with the last generation before the wrap
  marks.clear();  // wraps
  EXPECT_FALSE(marks.marked(1));
  EXPECT_FALSE(marks.marked(2));
  EXPECT_TRUE(marks.mark(2));
}

}  // namespace
}  // namespace vantrel
