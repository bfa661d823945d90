// The one ranking rule of a row of scores against named targets: best score
// first, NaN after every number, ties in score by name. Every ranking of the
// index (rank, top_matches, p-values, frames, Dask, the command line) keeps
// and orders its targets here, so they all agree to the row.
//
// Name order: targets named by a str come first, in code-point order of
// their names (the byte order of their UTF-8 forms); targets named by
// anything else follow, in their order among the targets. Equal names keep
// their order among the targets. The order needs no comparison of foreign
// keys, so it is defined for any mix of names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vantrel::index {

// Targets' names as the ranking compares them: text[t] is target t's name
// as UTF-8 when it is a str, nullopt otherwise. The texts must outlive it.
class TieOrder {
 public:
  TieOrder() = default;
  explicit TieOrder(std::span<const std::optional<std::string_view>> text) : text_(text) {}

  // Whether target a comes before target b in name order.
  bool before(std::uint32_t a, std::uint32_t b) const noexcept {
    const auto& x = text_[a];
    const auto& y = text_[b];
    if (x.has_value() != y.has_value()) return x.has_value();
    if (x && *x != *y) return *x < *y;  // string_view compares bytes unsigned
    return a < b;
  }

  std::size_t size() const noexcept { return text_.size(); }

 private:
  std::span<const std::optional<std::string_view>> text_;
};

// What a ranking keeps.
struct RankRule {
  std::size_t top = static_cast<std::size_t>(-1);  // at most this many
  std::optional<double> min_score;                 // scores at or above it (NaN never)
};

// Target positions of one row of scores in ranking order, as many as the
// rule keeps: best first, NaN last, ties in score by `ties`. `excluded`,
// when given, is a target never kept, and so is every target t with
// dropped[t] != 0 (when `dropped` is not empty); neither takes a place
// under `top`. `out` is cleared first.
void rank_row(std::span<const double> scores, const RankRule& rule, const TieOrder& ties,
              std::vector<std::uint32_t>& out,
              std::optional<std::uint32_t> excluded = std::nullopt,
              std::span<const std::uint8_t> dropped = {});


}  // namespace vantrel::index
