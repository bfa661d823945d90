/*
 * Checks the building blocks of the id form: a pool that numbers distinct texts from 0 in order of
 * first interning, the byte comparison, and the grouping of id pairs by key.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/contract/term_pool.hpp"

namespace vantrel {
namespace {

TEST(TermPool, EqualTextsShareOneDenseId) {
  TermPool pool;
  const std::string long_text(100'000, 'x');
  // The explicit length keeps the bytes after the NUL, and near-equal texts differ by one trailing
  // character. Each needs its own id, 0 to 6.
  const std::vector<std::string> texts = {"HP:0000001", "", std::string("a\0b", 3), "a",
                                          "HP:00000010", long_text, "HP:0000001 "};
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(pool.intern(texts[i]), i);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(pool.intern(texts[i]), i);
    EXPECT_EQ(pool.find(texts[i]), i);
    EXPECT_EQ(pool.text(static_cast<TermId>(i)), texts[i]);
  }
  EXPECT_EQ(pool.size(), texts.size());
  EXPECT_FALSE(pool.find("HP:0000002"));
  // Differs from the interned text only after the NUL, so a comparison that stopped there would
  // wrongly find it.
  EXPECT_FALSE(pool.find(std::string("a\0c", 3)));
}

TEST(TermPool, ManyTexts) {
  TermPool pool;
  // ASSERT ends the test at the first wrong id instead of reporting up to 100,000 failures.
  for (int i = 0; i < 100'000; ++i) ASSERT_EQ(pool.intern("GO:" + std::to_string(i)), i);
  for (int i = 0; i < 100'000; i += 997) EXPECT_EQ(pool.find("GO:" + std::to_string(i)), i);
}

TEST(SameBytes, AllLengthsAndPositions) {
  for (std::size_t size = 0; size <= 40; ++size) {
    const std::string a(size, 'q');
    EXPECT_TRUE(same_bytes(a, std::string(size, 'q')));
    EXPECT_FALSE(same_bytes(a, a + "q"));
    // Moves a single differing byte through each position, so none may be skipped at any length up
    // to 40.
    for (std::size_t at = 0; at < size; ++at) {
      std::string b = a;
      b[at] = 'r';
      EXPECT_FALSE(same_bytes(a, b)) << size << " " << at;
    }
  }
}

TEST(IdGroups, GroupsByKeyInGivenOrder) {
  // Keys must be below 8. Key 2 keeps 7, 6, 7 with its repeat, and size() counts the two distinct
  // keys, not the four pairs.
  const IdGroups groups({{2, 7}, {0, 5}, {2, 6}, {2, 7}}, 8);
  EXPECT_TRUE(groups.contains(0));
  EXPECT_FALSE(groups.contains(1));
  EXPECT_FALSE(groups.contains(8));
  EXPECT_FALSE(groups.contains(100));
  EXPECT_EQ(std::vector<TermId>(groups.values(2).begin(), groups.values(2).end()),
            (std::vector<TermId>{7, 6, 7}));
  EXPECT_TRUE(groups.values(1).empty());
  EXPECT_TRUE(groups.values(100).empty());
  EXPECT_EQ(groups.size(), 2u);
}

}  // namespace
}  // namespace vantrel
