#include "core/metadata/id_resolution.hpp"

#include <algorithm>
#include <string>

#include "absl/container/flat_hash_set.h"
#include "core/base/errors.hpp"

namespace vantrel::index {
namespace {

std::string obsolete_message(const AncestorIndex& index, std::string_view id,
                             std::uint32_t record) {
  std::string successors;
  const TermMetadata& meta = index.data().metadata;
  for (std::uint64_t k = meta.replaced_by.begin(record); k < meta.replaced_by.end(record); ++k) {
    if (!successors.empty()) successors += ", ";
    successors += meta.item(meta.replaced_by, k);
  }
  return "term " + std::string(id) + " is obsolete (replaced by: " +
         (successors.empty() ? std::string("none") : successors) + ")";
}

// The index terms an obsolete record's replaced_by entries name, in the
// file's order, each once: alt_ids resolved, unknown and obsolete ones left
// out.
std::vector<TermId> live_successors(const AncestorIndex& index, std::uint32_t record) {
  std::vector<TermId> live;
  const TermMetadata& meta = index.data().metadata;
  for (std::uint64_t k = meta.replaced_by.begin(record); k < meta.replaced_by.end(record); ++k) {
    const auto found = index.record(meta.item(meta.replaced_by, k));
    if (!found || *found >= index.size()) continue;
    const TermId term = *found;
    if (std::find(live.begin(), live.end(), term) == live.end()) live.push_back(term);
  }
  return live;
}

}  // namespace

ResolvedIds resolve_ids(const AncestorIndex& index, std::span<const std::string_view> ids,
                        ObsoleteIds obsolete, UnknownIds unknown) {
  ResolvedIds out;
  absl::flat_hash_set<TermId> used_terms;
  absl::flat_hash_set<std::string_view> used_kept;
  const auto use_term = [&](TermId id) {
    if (used_terms.insert(id).second) out.terms.push_back({false, id});
  };
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const std::string_view id = ids[k];
    const auto record = index.record(id);
    if (!record) {
      if (unknown == UnknownIds::kRaise) {
        out.refused = k;
        return out;
      }
      out.unknown.push_back(k);
      continue;
    }
    if (*record < index.size()) {
      const TermId term = *record;
      if (index.name(term) != id) out.alt_ids.emplace_back(k, term);
      use_term(term);
      continue;
    }
    switch (obsolete) {
      case ObsoleteIds::kRaise:
        throw InputError(obsolete_message(index, id, *record));
      case ObsoleteIds::kKeep:
        out.kept.push_back(k);
        if (used_kept.insert(id).second) out.terms.push_back({true, k});
        break;
      case ObsoleteIds::kReplace: {
        std::vector<TermId> live = live_successors(index, *record);
        if (live.empty()) {
          out.dropped.push_back({k, *record});
          break;
        }
        for (const TermId term : live) use_term(term);
        out.replaced.push_back({k, std::move(live)});
        break;
      }
    }
  }
  return out;
}

}  // namespace vantrel::index
