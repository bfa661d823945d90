// Most informative common ancestors of every pair of two term lists, as
// positions into the list of the distinct ancestors met: a matrix of 32-bit
// numbers however many terms the ontology has, and each ancestor's name
// converted once however many cells name it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/index/ancestor_index.hpp"
#include "core/sets/batch_runner.hpp"

namespace vantrel::index {

// Writes row-major into out[r * width + c] (width = columns' size, or the
// rows' with `columns` absent: the rows against themselves) the position of
// the pair's MICA in `micas`, or -1 where the pair has none. `micas` gets
// the distinct MICAs ascending, so most informative first. Returns false
// when the runner stopped; `out` and `micas` are then unusable.
bool mica_matrix(const AncestorIndex& index, std::span<const TermId> rows,
                 std::optional<std::span<const TermId>> columns, std::int32_t* out,
                 std::vector<TermId>& micas, const ChunkRunner& run);

}  // namespace vantrel::index
