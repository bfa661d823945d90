#include "core/measures/explain.hpp"

#include <limits>

#include "core/sets/match_evidence.hpp"

namespace vantrel::index {
namespace {

Label label_of(const AncestorIndex& index, TermId id) {
  if (!index.has_metadata()) return std::nullopt;
  const TermMetadata& meta = index.data().metadata;
  const std::string_view name = meta.text(meta.name[id]);
  if (name.empty()) return std::nullopt;
  return name;
}

void start(TermMatch& entry, TermId term, bool others_empty) {
  entry.term = term;
  entry.score = others_empty ? std::numeric_limits<double>::quiet_NaN() : 0.0;
}

// As combine_scores keeps a best match: from 0.0, raised only by a strictly
// greater score; among the terms reaching the best, preferred_match's rule
// (the term itself, else the most informative) names the match.
void offer(TermMatch& entry, double value, TermId other) {
  if (value > entry.score ||
      (entry.match && value == entry.score && preferred_match(entry.term, other, *entry.match))) {
    entry.score = value;
    entry.match = other;
  }
}

void finish(const AncestorIndex& index, TermMatch& entry) {
  entry.term_label = label_of(index, entry.term);
  if (!entry.match) return;
  entry.match_label = label_of(index, *entry.match);
  entry.mica = index.mica(entry.term, *entry.match);
  if (!entry.mica) return;
  entry.mica_information_content = index.information_content(*entry.mica) + 0.0;
  entry.mica_label = label_of(index, *entry.mica);
}

}  // namespace

Explanation explain(const AncestorIndex& index, std::span<const TermId> a,
                    std::span<const TermId> b, Measure measure, Method method,
                    StopPoll* poll) {
  if (is_set_level(measure))
    throw InputError(
        "a set-level measure compares whole ancestor expansions and has no per-term matches");
  Explanation result;
  result.measure = name_of(kMeasureNames, measure);
  result.method = name_of(kMethodNames, method);
  result.forward.resize(a.size());
  result.backward.resize(b.size());
  for (std::size_t i = 0; i < a.size(); ++i) start(result.forward[i], a[i], b.empty());
  for (std::size_t j = 0; j < b.size(); ++j) start(result.backward[j], b[j], a.empty());
  // combine_scores asks for every score once, row by row, so each is
  // offered to both sides' best matches in the order those are searched in.
  RowScorer scorer(index);
  std::size_t row = a.size();
  result.score = combine_scores(method, a.size(), b.size(), [&](std::size_t i, std::size_t j) {
    if (i != row) {
      if (poll != nullptr) poll->tick(b.size());
      scorer.set_row(a[row = i]);
    }
    const double value = scorer.score(measure, b[j]);
    offer(result.forward[i], value, b[j]);
    offer(result.backward[j], value, a[i]);
    return value;
  });
  for (TermMatch& entry : result.forward) finish(index, entry);
  for (TermMatch& entry : result.backward) finish(index, entry);
  return result;
}

}  // namespace vantrel::index
