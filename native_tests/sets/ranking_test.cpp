/*
 * Pins the order in which rank_row lists the positions of a score row. The helper turns each call
 * into a value, so an expectation shows scores, rule, names and an optional excluded position
 * going in and the kept positions coming out. Each test holds its row fixed, so two expectations
 * differ by the rule or the exclusion alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "core/sets/ranking.hpp"

namespace {

using vantrel::index::rank_row;
using vantrel::index::RankRule;
using vantrel::index::TieOrder;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<std::uint32_t> ranked(const std::vector<double>& scores, RankRule rule,
                                  const std::vector<std::optional<std::string_view>>& names,
                                  std::optional<std::uint32_t> excluded = std::nullopt) {
  std::vector<std::uint32_t> out{99};  // cleared by rank_row
  rank_row(scores, rule, TieOrder(names), out, excluded);
  return out;
}

TEST(Ranking, BestFirstNaNLastTiesByName) {
  //                           0     1     2    3    4
  const std::vector<double> scores{1.0, kNaN, 2.0, 1.0, kNaN};
  const std::vector<std::optional<std::string_view>> names{"b", "z", "c", "a", "y"};
  // Position 2 leads with 2.0. Positions 0 and 3 tie at 1.0 and "a" goes before "b"; the NaN pair
  // closes the list, "y" before "z".
  EXPECT_EQ(ranked(scores, {}, names), (std::vector<std::uint32_t>{2, 3, 0, 4, 1}));
  EXPECT_EQ(ranked(scores, {.top = 2}, names), (std::vector<std::uint32_t>{2, 3}));
  // A top of zero keeps nothing; it does not mean unlimited.
  EXPECT_EQ(ranked(scores, {.top = 0}, names), (std::vector<std::uint32_t>{}));
  // A minimum drops NaN, which is at or above nothing.
  EXPECT_EQ(ranked(scores, {.min_score = 1.0}, names), (std::vector<std::uint32_t>{2, 3, 0}));
  // Even the lowest possible minimum differs from having none, because NaN still fails the
  // comparison.
  EXPECT_EQ(ranked(scores, {.min_score = -INFINITY}, names),
            (std::vector<std::uint32_t>{2, 3, 0}));
  EXPECT_EQ(ranked(scores, {}, names, 3), (std::vector<std::uint32_t>{2, 0, 4, 1}));
}

// Names compare by code point (UTF-8 bytes unsigned), str names before
// other keys, other keys and equal names by position.
TEST(Ranking, NameOrderIsDefinedForAnyMix) {
  const std::vector<double> scores(6, 0.5);
  const std::vector<std::optional<std::string_view>> names{
      std::nullopt, "\xc3\xa9", "z", std::nullopt, "Z", "z"};
  // "Z" is 0x5A, "z" is 0x7A and the accented letter starts with 0xC3, which a signed comparison
  // would put first.
  EXPECT_EQ(ranked(scores, {}, names), (std::vector<std::uint32_t>{4, 2, 5, 1, 0, 3}));
  EXPECT_EQ(ranked(scores, {.top = 3}, names), (std::vector<std::uint32_t>{4, 2, 5}));
}

}  // namespace
