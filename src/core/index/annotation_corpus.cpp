#include "core/index/annotation_corpus.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/base/errors.hpp"
#include "core/metadata/namespaces.hpp"
#include "core/base/information_content.hpp"

namespace vantrel::index {

bool CorpusBuilder::add(std::string_view term) {
  const Resolution found = index_.resolve(term);
  switch (found.kind) {
    case Resolution::Kind::kUnknown:
      if (!skip_unknown_) return false;
      ++corpus_.report.skipped;
      corpus_.report.skipped_terms.emplace_back(term);
      break;
    case Resolution::Kind::kMapped:
      ++corpus_.report.mapped;
      [[fallthrough]];
    case Resolution::Kind::kTerm:
      ids_.insert(ids_.end(), found.ids.begin(), found.ids.end());
      break;
  }
  return true;
}

void CorpusBuilder::end_item() {
  corpus_.items.push_back(ids_);
  ids_.clear();
}

std::vector<double> annotation_information_content(const AncestorIndex& index,
                                                   const AnnotationCorpus& corpus,
                                                   bool per_namespace, bool& split) {
  const std::size_t count = index.size();
  const std::size_t items = corpus.items.size();
  NamespaceGroups groups;
  if (per_namespace) groups = namespace_groups(index);
  split = groups.count > 1;
  if (!split) {
    groups.of.assign(count, 0);
    groups.count = 1;
  }
  // A term's frequency: the items whose terms or their ancestors include
  // it; a namespace's: the items with at least one such term in it.
  // `seen_in` stops a term or a namespace from counting twice for one item.
  constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> frequency(count, 0);
  std::vector<std::uint64_t> seen_in(count, kNone);
  std::vector<std::uint64_t> group_items(groups.count, 0);
  std::vector<std::uint64_t> group_seen_in(groups.count, kNone);
  auto note = [&](TermId term, std::uint64_t item) {
    if (seen_in[term] == item) return;
    seen_in[term] = item;
    ++frequency[term];
    const std::uint32_t group = groups.of[term];
    if (group_seen_in[group] == item) return;
    group_seen_in[group] = item;
    ++group_items[group];
  };
  for (std::uint64_t item = 0; item < items; ++item) {
    for (const TermId term : corpus.items[item]) {
      if (term >= count) throw InputError("annotation id out of range");
      note(term, item);
      for (const TermId ancestor : index.ancestors(term)) note(ancestor, item);
    }
  }
  std::vector<double> ic(count, std::numeric_limits<double>::quiet_NaN());
  for (TermId id = 0; id < count; ++id) {
    if (frequency[id] == 0) continue;
    // One namespace: every item of the corpus, as without per_namespace
    // (items without a term count too), so the bits are the same.
    const std::uint64_t total = split ? group_items[groups.of[id]] : items;
    ic[id] = vantrel::information_content(frequency[id], total);
  }
  return ic;
}

std::vector<TermId> directly_annotated(const AnnotationCorpus& corpus) {
  std::vector<TermId> ids(corpus.items.ids.begin(), corpus.items.ids.end());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace vantrel::index
