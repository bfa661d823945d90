/*
 * Counts how often each term occurs among a population's items and among a study's, then scores
 * the difference. prepare_population expands each item's direct terms through the index and keeps
 * the lists, counts and tables that depend only on the population, so one Population can serve
 * several enrich calls. enrich tallies the study from those lists, computes a p-value per tested
 * term, corrects the p-values together, sorts, and finally lists the study items behind each term.
 * Everything is keyed by term id, so both steps must use the same index.
 */
#include "core/enrichment/enrichment.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "core/base/errors.hpp"
#include "core/base/failure.hpp"

namespace vantrel::enrichment {
namespace {

using index::AncestorIndex;

// By term id: whether the term is tested at all (namespace and sizes).
std::vector<bool> tested_terms(const AncestorIndex& index, const Population& population,
                               const EnrichmentOptions& options) {
  std::vector<bool> tested(index.size(), false);
  const auto& metadata = index.data().metadata;
  const bool by_namespace = options.name_space.has_value();
  if (by_namespace && !index.has_metadata())
    throw InputError("namespace given, but the index has no term metadata (no namespaces)");
  // Set before the size bounds are checked, so a known namespace whose terms all fall outside the
  // bounds gives an empty result, not an error.
  bool namespace_seen = false;
  for (TermId id = 0; id < index.size(); ++id) {
    if (by_namespace) {
      if (metadata.text(metadata.name_space[id]) != *options.name_space) continue;
      namespace_seen = true;
    }
    const std::uint64_t count = population.counts[id];
    // The count > 0 test holds even when min_size is 0; enrich later divides by this count.
    tested[id] = count > 0 && count >= options.min_size && count <= options.max_size;
  }
  if (by_namespace && !namespace_seen) {
    // The set removes repeats and sorts the names, so the message is the same on each run, e.g.
    // "the index has: a, b".
    std::set<std::string_view> known;
    for (TermId id = 0; id < index.size(); ++id)
      if (metadata.name_space[id] != index::kNoText) known.insert(metadata.text(metadata.name_space[id]));
    std::string message = "unknown namespace '" + clip(*options.name_space) + "'; the index has";
    if (known.empty()) message += " none";
    const char* separator = ": ";
    for (const std::string_view name : known) {
      message += separator;
      message += clip(name);
      separator = ", ";
    }
    throw InputError(message);
  }
  return tested;
}

}  // namespace

Population prepare_population(const AncestorIndex& index, const IdLists& direct,
                              std::span<const std::uint32_t> rows, StopPoll& poll) {
  Population population;
  population.fingerprint = index.fingerprint();
  population.counts.assign(index.size(), 0);
  std::vector<TermId> expanded;
  for (const std::uint32_t row : rows) {
    expanded.clear();
    // An item without annotations still gets an empty list below, which keeps positions aligned
    // with rows and counts the item in the population size.
    if (row != kNoAnnotations) {
      if (row >= direct.size()) fail("prepare_population: a row outside the annotations");
      index.expand(direct[row], expanded);
    }
    for (const TermId id : expanded) ++population.counts[id];
    population.terms.push_back(expanded);
    poll.tick(expanded.size() + 1);
  }
  // The p-value needs log factorials up to the population size, which equals rows.size().
  population.log_factorials = LogFactorials(rows.size());
  population.byte_rank.resize(index.size());
  // Inverts the order: if it lists ids 2, 0, 1, then byte_rank becomes 1, 2, 0.
  const auto in_byte_order = index.in_byte_order();
  for (std::uint32_t rank = 0; rank < in_byte_order.size(); ++rank)
    population.byte_rank[in_byte_order[rank]] = rank;
  return population;
}

Enrichment enrich(const AncestorIndex& index, const Population& population,
                  std::span<const std::uint32_t> study, const EnrichmentOptions& options,
                  StopPoll& poll) {
  if (population.fingerprint != index.fingerprint() || population.counts.size() != index.size())
    fail("enrich: a population prepared by another index");
  const std::vector<bool> tested = tested_terms(index, population, options);
  Enrichment result;
  result.study_size = study.size();
  result.population_size = population.size();

  // Study counts, then each term's study items in study order.
  std::vector<std::uint32_t> study_counts(index.size(), 0);
  // Positions must be distinct: a repeat would count twice in both the tally and n. The bounds
  // check here also covers the unchecked lookup in the members loop.
  for (const std::uint32_t position : study) {
    if (position >= population.size()) fail("enrich: a study item outside the population");
    for (const TermId id : population.terms[position]) ++study_counts[id];
    poll.tick(population.terms[position].size() + 1);
  }

  const std::uint64_t n = study.size();
  const std::uint64_t N = population.size();
  for (TermId id = 0; id < index.size(); ++id) {
    // A tested term absent from the study stays in with a study count of 0, so it takes part in
    // the correction.
    if (!tested[id]) continue;
    EnrichedTerm term;
    term.term = id;
    term.study_count = study_counts[id];
    term.population_count = population.counts[id];
    // With k=3, n=10, K=20 and N=200 this is 600 / 200 = 3. An empty study has no ratio, hence
    // NaN.
    term.fold_enrichment = n == 0 ? std::numeric_limits<double>::quiet_NaN()
                                  : (static_cast<double>(term.study_count) * static_cast<double>(N)) /
                                        (static_cast<double>(n) * static_cast<double>(term.population_count));
    term.p_value = hypergeometric_p_value(population.log_factorials,
                                          {term.study_count, n, term.population_count, N},
                                          options.alternative);
    result.terms.push_back(term);
    poll.tick();
  }

  std::vector<double> p(result.terms.size());
  std::vector<double> q(result.terms.size());
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = result.terms[i].p_value;
  correct_p_values(p, options.correction, q);
  // Must precede the sort, because q matches the terms by index.
  for (std::size_t i = 0; i < q.size(); ++i) result.terms[i].q_value = q[i];

  std::sort(result.terms.begin(), result.terms.end(),
            [&](const EnrichedTerm& a, const EnrichedTerm& b) {
              if (a.p_value != b.p_value) return a.p_value < b.p_value;
              // Ranks are distinct, so equal p-values still sort in one definite order.
              return population.byte_rank[a.term] < population.byte_rank[b.term];
            });

  // Members: the study positions of each reported term, ascending. A term's
  // slot in the output, by id, routes each study item's terms.
  std::vector<std::uint32_t> slot(index.size(), kNoAnnotations);
  std::vector<std::uint64_t> ends(result.terms.size());
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < result.terms.size(); ++i) {
    slot[result.terms[i].term] = static_cast<std::uint32_t>(i);
    total += result.terms[i].study_count;
    ends[i] = total;
  }
  std::vector<std::uint64_t> fill(result.terms.size());
  // Study counts 2, 0, 3 give ends 2, 2, 5 and first write positions 0, 2, 2.
  for (std::size_t i = 0; i < fill.size(); ++i) fill[i] = i == 0 ? 0 : ends[i - 1];
  result.members.ids.resize(total);
  // Walking s upward makes each term's members ascending. The same lists produced the study
  // counts, so each slot's range fills exactly.
  for (std::uint32_t s = 0; s < study.size(); ++s) {
    for (const TermId id : population.terms[study[s]]) {
      const std::uint32_t at = slot[id];
      if (at != kNoAnnotations) result.members.ids[fill[at]++] = s;
    }
  }
  result.members.ends = std::move(ends);
  return result;
}

}  // namespace vantrel::enrichment
