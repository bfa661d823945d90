// The bitset fill: term scores of MICA-defined measures for a block of
// column terms at once.
//
// Each candidate ancestor of the block's columns gets a bitset of the
// columns that descend from it. A row term then visits its own ancestors in
// id order, most informative first, and the first ancestor covering a
// column is that pair's MICA: the row fills the columns an ancestor covers
// that no earlier ancestor filled (`covered & ~filled`), and stops once
// every column is filled. Per row the cost is (ancestors x columns / 64)
// word operations and one write per cell; the bitsets of one block are
// small enough to stay in cache while every row visits them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/index/ancestor_index.hpp"

namespace vantrel::index {

// Columns per block by default: 512 columns make a bitset of one cache line.
inline constexpr std::size_t kMicaColumnBlock = 512;

// One block of columns and the descendant bitsets of their ancestors.
class MicaColumnBlock {
 public:
  static constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();

  MicaColumnBlock(const AncestorIndex& index, std::span<const TermId> columns)
      : count_(columns.size()), words_((columns.size() + 63) / 64), slot_(index.size(), kNoSlot) {
    column_ic_.reserve(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
      column_ic_.push_back(index.information_content(columns[c]));
      add_column(index, c, index.ancestors(columns[c]));
    }
  }

  // Columns given by their ancestor lists (ascending) and their own IC: a
  // whole collection's expansion makes a column whose MICA with a row term
  // is the row term's best Resnik match in the collection.
  MicaColumnBlock(const AncestorIndex& index, const IdLists& ancestor_lists, std::size_t first,
                  std::size_t count, double column_ic)
      : count_(count), words_((count + 63) / 64), slot_(index.size(), kNoSlot),
        column_ic_(count, column_ic) {
    for (std::size_t c = 0; c < count; ++c) add_column(index, c, ancestor_lists[first + c]);
  }

  std::size_t size() const noexcept { return count_; }

  // Writes row term `row`'s score against every column of the block into
  // line[0, size()). `filled` is scratch of at least words() entries.
  template <class Value>
  void fill_row(const AncestorIndex& index, TermId row, Value value, double* line,
                std::uint64_t* filled) const {
    const std::size_t count = count_;
    if (count == 0) return;
    for (std::size_t w = 0; w < words_; ++w) filled[w] = 0;
    const double row_ic = index.information_content(row);
    std::size_t remaining = count;
    for (const TermId ancestor : index.ancestors(row)) {
      if (!index.is_candidate(ancestor)) break;
      const std::uint32_t slot = slot_[ancestor];
      if (slot == kNoSlot) continue;
      const std::uint64_t* covered = bits_.data() + slot * words_;
      const double mica_ic = index.information_content(ancestor);
      for (std::size_t w = 0; w < words_; ++w) {
        std::uint64_t fresh = covered[w] & ~filled[w];
        if (fresh == 0) continue;
        filled[w] |= fresh;
        remaining -= static_cast<std::size_t>(std::popcount(fresh));
        const std::size_t base = w * 64;
        do {
          const std::size_t c = base + static_cast<std::size_t>(std::countr_zero(fresh));
          line[c] = value(row_ic, column_ic_[c], mica_ic);
          fresh &= fresh - 1;
        } while (fresh != 0);
      }
      if (remaining == 0) return;
    }
    // Columns sharing no candidate ancestor with the row.
    for (std::size_t w = 0; w < words_; ++w) {
      std::uint64_t empty = ~filled[w];
      if (w + 1 == words_ && count % 64 != 0) empty &= (std::uint64_t{1} << (count % 64)) - 1;
      while (empty != 0) {
        const std::size_t c = w * 64 + static_cast<std::size_t>(std::countr_zero(empty));
        line[c] = value(row_ic, column_ic_[c], 0.0);
        empty &= empty - 1;
      }
    }
  }

  std::size_t words() const noexcept { return words_; }

 private:
  void add_column(const AncestorIndex& index, std::size_t c, std::span<const TermId> ancestors) {
    for (const TermId ancestor : ancestors) {
      if (!index.is_candidate(ancestor)) break;  // candidates come first
      std::uint32_t& slot = slot_[ancestor];
      if (slot == kNoSlot) {
        slot = static_cast<std::uint32_t>(bits_.size() / words_);
        bits_.resize(bits_.size() + words_, 0);
      }
      bits_[slot * words_ + c / 64] |= std::uint64_t{1} << (c % 64);
    }
  }

  std::size_t count_;
  std::size_t words_;
  std::vector<std::uint32_t> slot_;   // by ancestor id: its bitset, or kNoSlot
  std::vector<std::uint64_t> bits_;   // bitsets of `words_` words, back to back
  std::vector<double> column_ic_;
};

}  // namespace vantrel::index
