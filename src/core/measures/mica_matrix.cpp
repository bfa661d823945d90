#include "core/measures/mica_matrix.hpp"

#include <limits>

#include "core/sets/set_methods.hpp"
#include "core/parallel/chunked_run.hpp"

namespace vantrel::index {
namespace {

// About this many pairs make one chunk (see batch_terms.cpp).
constexpr double kPairsPerChunk = 1 << 15;
constexpr std::int32_t kNone = -1;

// A row term's ancestors marked in a bitmap; a column term's MICA is its
// first marked candidate ancestor, as in RowScorer.
class RowMarks {
 public:
  explicit RowMarks(const AncestorIndex& index)
      : index_(index), marks_((index.size() + 63) / 64, 0) {}

  void set_row(TermId row) {
    for (const TermId id : index_.ancestors(row_)) marks_[id >> 6] = 0;
    row_ = row;
    for (const TermId id : index_.ancestors(row)) marks_[id >> 6] |= std::uint64_t{1} << (id & 63);
  }

  std::int32_t mica(TermId column) const noexcept {
    for (const TermId id : index_.ancestors(column)) {
      if (!index_.is_candidate(id)) break;
      if ((marks_[id >> 6] >> (id & 63)) & 1) return static_cast<std::int32_t>(id);
    }
    return kNone;
  }

 private:
  const AncestorIndex& index_;
  std::vector<std::uint64_t> marks_;
  TermId row_ = 0;  // term 0's ancestors are cleared harmlessly before the first row
};

}  // namespace

bool mica_matrix(const AncestorIndex& index, std::span<const TermId> rows,
                 std::optional<std::span<const TermId>> columns, std::int32_t* out,
                 std::vector<TermId>& micas, const ChunkRunner& run) {
  if (index.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw InputError("the index has too many terms for 32-bit MICA positions");
  micas.clear();
  const std::span<const TermId> cols = columns ? *columns : rows;
  const std::size_t width = cols.size();
  if (rows.empty() || width == 0) return true;
  // First the MICA ids themselves, then each replaced by its position.
  const auto bounds = parallel::split_by_cost(rows.size(), kPairsPerChunk,
                                              [&](std::size_t) { return width; });
  if (!run(bounds.size() - 1, [&](std::size_t chunk) {
        RowMarks marks(index);
        for (std::size_t r = bounds[chunk]; r < bounds[chunk + 1]; ++r) {
          marks.set_row(rows[r]);
          std::int32_t* line = out + r * width;
          for (std::size_t c = 0; c < width; ++c) line[c] = marks.mica(cols[c]);
        }
      }))
    return false;
  const std::size_t cells = rows.size() * width;
  std::vector<std::int32_t> position(index.size(), kNone);
  for (std::size_t k = 0; k < cells; ++k)
    if (out[k] != kNone) position[static_cast<std::size_t>(out[k])] = 0;
  for (std::size_t id = 0; id < position.size(); ++id) {
    if (position[id] == kNone) continue;
    position[id] = static_cast<std::int32_t>(micas.size());
    micas.push_back(static_cast<TermId>(id));
  }
  for (std::size_t k = 0; k < cells; ++k)
    if (out[k] != kNone) out[k] = position[static_cast<std::size_t>(out[k])];
  return true;
}

}  // namespace vantrel::index
