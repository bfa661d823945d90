// Term enrichment of a study set against a population: which terms
// annotate more (or fewer) of the study's items than chance would.
//
// The population is prepared once (each item's terms propagated to their
// ancestors, each term's population count); a study then counts only over
// its own items' propagated terms.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/enrichment/hypergeometric.hpp"
#include "core/enrichment/multiple_testing.hpp"
#include "core/index/ancestor_index.hpp"
#include "core/base/stop_poll.hpp"

namespace vantrel::enrichment {

using index::IdLists;
using index::TermId;

// A population item no annotation names (counted, with no terms).
inline constexpr std::uint32_t kNoAnnotations = std::numeric_limits<std::uint32_t>::max();

struct Population {
  IdLists terms;                      // by item: its terms and their ancestors, ascending
  std::vector<std::uint32_t> counts;  // by term id: the items carrying the term
  LogFactorials log_factorials{0};    // up to the population's size
  std::vector<std::uint32_t> byte_rank;  // by term id: its place in byte order, for ties
  std::uint64_t fingerprint = 0;      // of the index that propagated it

  std::size_t size() const noexcept { return terms.size(); }
};

// The population of the items `rows` of `direct` (each the direct terms
// of one annotated item; kNoAnnotations for an item without any).
Population prepare_population(const index::AncestorIndex& index, const IdLists& direct,
                              std::span<const std::uint32_t> rows, StopPoll& poll);

struct EnrichmentOptions {
  Alternative alternative = Alternative::kGreater;
  Correction correction = Correction::kBenjaminiHochberg;
  // Test only the terms of this metadata namespace.
  std::optional<std::string_view> name_space;
  // Test only the terms whose population count is within these bounds.
  std::uint64_t min_size = 1;
  std::uint64_t max_size = std::numeric_limits<std::uint64_t>::max();
};

struct EnrichedTerm {
  TermId term = 0;
  std::uint64_t study_count = 0;
  std::uint64_t population_count = 0;
  double fold_enrichment = 0.0;  // (k / n) / (K / N)
  double p_value = 1.0;
  double q_value = 1.0;
};

struct Enrichment {
  std::vector<EnrichedTerm> terms;  // by p-value, then by the term's bytes
  // Parallel to `terms`: positions into the study of the items the term
  // annotates, ascending.
  IdLists members;
  std::uint64_t study_size = 0;
  std::uint64_t population_size = 0;
};

// Every term carried by at least one population item (within the options'
// namespace and sizes) tested against `study`: distinct positions into the
// population. An unknown namespace is an InputError listing the index's.
Enrichment enrich(const index::AncestorIndex& index, const Population& population,
                  std::span<const std::uint32_t> study, const EnrichmentOptions& options,
                  StopPoll& poll);

}  // namespace vantrel::enrichment
