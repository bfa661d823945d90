/*
 * Checks the replacement of terms by small integer codes and the Jaccard ratio computed on those
 * codes. Two sets are encoded together, so that a term they share gets the same code in both, and
 * a map leads from each code back to its term. The ratio on codes must therefore equal the ratio
 * on the terms themselves.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/contract/similarity.hpp"
#include "core/contract/term_codes.hpp"

namespace vantrel {
namespace {

TEST(NumericizeSets, CodesAreABijectionOverTheUnion) {
  const TermSet first{"x", "y"};
  const TermSet second{"y", "z"};
  const auto [encoded_first, encoded_second, codes] = numericize_sets(first, second);

  ASSERT_EQ(codes.size(), 3u);
  TermSet named;
  // Codes start at 1 and have no gaps. Which term gets which code is left open, so only the set of
  // named terms is compared.
  for (TermCode code = 1; code <= 3; ++code) {
    ASSERT_TRUE(codes.contains(code)) << code;
    named.insert(codes.at(code));
  }
  EXPECT_EQ(named, (TermSet{"x", "y", "z"}));

  ASSERT_EQ(encoded_first.size(), 2u);
  ASSERT_EQ(encoded_second.size(), 2u);
  for (const auto& [code, term] : codes) {
    EXPECT_EQ(encoded_first.contains(code), first.contains(term)) << term;
    EXPECT_EQ(encoded_second.contains(code), second.contains(term)) << term;
  }
}

TEST(NumericizeSets, EmptySetsGiveEmptyEncodings) {
  const auto [encoded_first, encoded_second, codes] = numericize_sets({}, {});
  EXPECT_TRUE(encoded_first.empty());
  EXPECT_TRUE(encoded_second.empty());
  EXPECT_TRUE(codes.empty());
}

TEST(NumericizeSets, OneEmptySide) {
  const auto [encoded_first, encoded_second, codes] = numericize_sets({}, TermSet{"a", "b"});
  EXPECT_TRUE(encoded_first.empty());
  // Whichever of the two terms comes first, the codes used are 1 and 2.
  EXPECT_EQ(encoded_second, (EncodedTermSet{1, 2}));
  EXPECT_EQ(codes.size(), 2u);
}

TEST(CalculateJaccardSimilarity, CountsOnCodes) {
  EXPECT_DOUBLE_EQ(calculate_jaccard_similarity({1, 2}, {2, 3}), 1.0 / 3.0);
  EXPECT_EQ(calculate_jaccard_similarity({1, 2}, {1, 2}), 1.0);
  EXPECT_EQ(calculate_jaccard_similarity({1}, {2}), 0.0);
  EXPECT_EQ(calculate_jaccard_similarity({}, {2}), 0.0);
  // Two empty sets give 0 of 0, hence NaN, while a single empty side gives a plain 0.0.
  EXPECT_TRUE(std::isnan(calculate_jaccard_similarity({}, {})));
}

TEST(CalculateJaccardSimilarity, EqualsTermLevelRatioThroughEncoding) {
  const TermSet first{"HP:1", "HP:2", "HP:3", "HP:4"};
  const TermSet second{"HP:3", "HP:4", "HP:5"};
  const auto [a, b, codes] = numericize_sets(first, second);
  // HP:3 and HP:4 are shared among five distinct terms.
  EXPECT_DOUBLE_EQ(calculate_jaccard_similarity(a, b), 2.0 / 5.0);
  EXPECT_DOUBLE_EQ(jaccard_index(first, second), 2.0 / 5.0);
}

}  // namespace
}  // namespace vantrel
