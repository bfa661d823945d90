/*
 * Scores query collections against targets in two steps: build expands the targets once into
 * bitset column blocks, and score reads them for every query. A query term fills one row of best
 * matches over all targets; for the other direction, each distinct target term walks its ancestors
 * against a bitmap of the query's expansion. Chunks given to the runner share only data they read,
 * and each writes its own block or line of scores. The targets are kept by pointer, so they must
 * outlive the object, and score needs the index that build was given.
 */
#include "core/sets/resnik_best_matches.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/measures/mica_fill.hpp"
#include "core/measures/mica_values.hpp"

namespace vantrel::index {

struct ResnikTargets::Data {
  const IdLists* targets = nullptr;
  std::vector<MicaColumnBlock> blocks;  // kMicaColumnBlock targets each
  std::vector<TermId> terms;            // the targets' distinct terms, ascending
  std::vector<std::uint32_t> positions;  // each target term's place in `terms`, packed
};

ResnikTargets::ResnikTargets(std::unique_ptr<Data> data) : data_(std::move(data)) {}
// Defaulted here, where Data is complete, as unique_ptr's deleter requires.
ResnikTargets::~ResnikTargets() = default;

std::unique_ptr<ResnikTargets> ResnikTargets::build(const AncestorIndex& index,
                                                    const IdLists& targets,
                                                    const ChunkRunner& run) {
  auto data = std::make_unique<Data>();
  data->targets = &targets;
  const std::size_t count = targets.size();
  const std::size_t block_count = (count + kMicaColumnBlock - 1) / kMicaColumnBlock;
  std::vector<std::optional<MicaColumnBlock>> blocks(block_count);
  const bool built = run(block_count, [&](std::size_t b) {
    const std::size_t first = b * kMicaColumnBlock;
    const std::size_t end = std::min(count, first + kMicaColumnBlock);
    IdLists expansions;
    std::vector<TermId> expanded;
    for (std::size_t t = first; t < end; ++t) {
      index.expand(targets[t], expanded);
      expansions.push_back(expanded);
    }
    blocks[b].emplace(index, expansions, 0, end - first,
                      std::numeric_limits<double>::quiet_NaN());
  });
  // A stopped run may leave slots empty, and the loop below dereferences each one.
  if (!built) return nullptr;
  data->blocks.reserve(block_count);
  for (auto& block : blocks) data->blocks.push_back(std::move(*block));

  constexpr auto kAbsent = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> position(index.size(), kAbsent);
  // Used ids are first marked with 0; the ascending pass then replaces each mark by the id's rank.
  // Targets {7} and {3, 7} give terms 3, 7 and positions 1, 0, 1.
  for (const TermId id : targets.ids) position[id] = 0;
  for (TermId id = 0; id < index.size(); ++id) {
    if (position[id] == kAbsent) continue;
    position[id] = static_cast<std::uint32_t>(data->terms.size());
    data->terms.push_back(id);
  }
  data->positions.reserve(targets.ids.size());
  for (const TermId id : targets.ids) data->positions.push_back(position[id]);
  return std::unique_ptr<ResnikTargets>(new ResnikTargets(std::move(data)));
}

bool ResnikTargets::score(const AncestorIndex& index, Method method, const IdLists& queries,
                          std::size_t first, std::size_t end, double* scores,
                          const ChunkRunner& run) const {
  const Data& data = *data_;
  const IdLists& targets = *data.targets;
  const std::size_t width = targets.size();
  const ResnikValue value;
  return run(end - first, [&](std::size_t offset) {
    const std::size_t q = first + offset;
    const auto query = queries[q];
    // Lines count from `first`, not from query 0: with first = 100, query 102 fills the third
    // line.
    double* line = scores + offset * width;
    if (query.empty()) {
      std::fill(line, line + width, std::numeric_limits<double>::quiet_NaN());
      return;
    }
    // Each query term's best match in every target, summed in term order
    // (kMax: the largest instead).
    std::vector<double> best(width);
    std::vector<double> row(width, 0.0);
    std::vector<std::uint64_t> filled(kMicaColumnBlock / 64);
    for (const TermId term : query) {
      for (std::size_t b = 0; b < data.blocks.size(); ++b)
        data.blocks[b].fill_row(index, term, value, best.data() + b * kMicaColumnBlock,
                                filled.data());
      if (method == Method::kMax) {
        for (std::size_t t = 0; t < width; ++t)
          if (best[t] > row[t]) row[t] = best[t];
      } else {
        for (std::size_t t = 0; t < width; ++t) row[t] += best[t];
      }
    }
    // The largest match of any query term is already the largest over all pairs, so kMax needs no
    // second direction.
    if (method == Method::kMax) {
      for (std::size_t t = 0; t < width; ++t)
        line[t] = targets[t].empty() ? std::numeric_limits<double>::quiet_NaN() : row[t];
      return;
    }
    // Each target term's best match in the query: its first candidate
    // ancestor in the query's expansion.
    std::vector<TermId> expanded;
    index.expand(query, expanded);
    std::vector<std::uint64_t> marks((index.size() + 63) / 64, 0);
    for (const TermId id : expanded) marks[id >> 6] |= std::uint64_t{1} << (id & 63);
    std::vector<double> term_best(data.terms.size());
    for (std::size_t p = 0; p < data.terms.size(); ++p) {
      double mica_ic = 0.0;
      for (const TermId ancestor : index.ancestors(data.terms[p])) {
        // Candidates must lead the ancestor list: the walk ends at the first other id, leaving 0.0
        // when no candidate is shared.
        if (!index.is_candidate(ancestor)) break;
        if ((marks[ancestor >> 6] >> (ancestor & 63)) & 1) {
          mica_ic = index.information_content(ancestor);
          break;
        }
      }
      term_best[p] = value(0.0, 0.0, mica_ic);
    }
    // Start of target t in the packed positions: sizes 2, 0, 3 start at 0, 2, 2, so an empty
    // target moves nothing.
    std::size_t begin = 0;
    for (std::size_t t = 0; t < width; ++t) {
      const std::size_t size = targets[t].size();
      if (size == 0) {
        line[t] = std::numeric_limits<double>::quiet_NaN();
        continue;
      }
      double column_sum = 0.0;
      for (std::size_t k = 0; k < size; ++k) column_sum += term_best[data.positions[begin + k]];
      begin += size;
      // Both sizes are nonzero here, so no average divides by zero. Under kBma, 2 query terms
      // summing to 4.0 and 3 target terms summing to 5.0 give 9.0 / 5 = 1.8.
      line[t] = combine_best_match_sums(method, query.size(), size, row[t], column_sum);
    }
  });
}

}  // namespace vantrel::index
