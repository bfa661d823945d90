/*
 * Turns ids a caller gives into terms, and words the refusal when an id cannot be used. The paths
 * rest on one lookup, index.record: no record means the id is unknown, a record below index.size()
 * is a live term and doubles as its TermId, and a record at or above it is obsolete. resolve_ids
 * walks the input once and files each position by that outcome, asking obsolete_successors for
 * replacements or refused_id_message for the text of the error it throws.
 */
#include "core/metadata/id_resolution.hpp"

#include <algorithm>
#include <string>

#include "absl/container/flat_hash_set.h"
#include "core/base/errors.hpp"

namespace vantrel::index {
namespace {

// An id followed by its name, when the index has one: HP:1 (Seizure).
void append_named(const AncestorIndex& index, std::string_view id, std::string& out) {
  out += id;
  const auto record = index.record(id);
  if (!record) return;
  const TermMetadata& meta = index.data().metadata;
  // A term can have a record number while the metadata holds no such record, as in an index
  // without metadata; then the id stands alone.
  if (*record >= meta.records()) return;
  const std::string_view name = meta.text(meta.name[*record]);
  if (name.empty()) return;
  out += " (";
  out += name;
  out += ')';
}

void append_list(const AncestorIndex& index, const char* label, const TextLists& list,
                 std::uint32_t record, std::string& out) {
  const TermMetadata& meta = index.data().metadata;
  if (list.begin(record) == list.end(record)) return;
  // An open parenthesis at the end means no list has been written yet, so the separator is left
  // out before the first one.
  if (out.back() != '(') out += "; ";
  out += label;
  for (std::uint64_t k = list.begin(record); k < list.end(record); ++k) {
    out += k == list.begin(record) ? " " : ", ";
    append_named(index, meta.item(list, k), out);
  }
}

}  // namespace

std::vector<TermId> obsolete_successors(const AncestorIndex& index, std::uint32_t record) {
  std::vector<TermId> live;
  const TermMetadata& meta = index.data().metadata;
  for (std::uint64_t k = meta.replaced_by.begin(record); k < meta.replaced_by.end(record); ++k) {
    const auto found = index.record(meta.item(meta.replaced_by, k));
    // A replacement that is itself obsolete is skipped, not followed to its own replacements.
    if (!found || *found >= index.size()) continue;
    const TermId term = *found;
    if (std::find(live.begin(), live.end(), term) == live.end()) live.push_back(term);
  }
  if (live.empty()) {
    if (const auto merged = index.merged_into(index.record_id(record))) live.push_back(*merged);
  }
  return live;
}

std::string refused_id_message(const AncestorIndex& index, std::string_view id) {
  const auto record = index.record(id);
  if (!record) return "unknown term '" + std::string(id) + "'";
  if (*record < index.size()) return {};
  std::string out = "term '" + std::string(id) + "' is obsolete (";
  const TermMetadata& meta = index.data().metadata;
  append_list(index, "replaced by:", meta.replaced_by, *record, out);
  append_list(index, "consider:", meta.consider, *record, out);
  // Still ending in the parenthesis means both lists were empty.
  if (out.back() == '(') {
    if (const auto merged = index.merged_into(index.record_id(*record))) {
      out += "merged into ";
      append_named(index, index.name(*merged), out);
    } else {
      out += "no replacement named";
    }
  }
  out += ')';
  return out;
}

ResolvedIds resolve_ids(const AncestorIndex& index, std::span<const std::string_view> ids,
                        ObsoleteIds obsolete, UnknownIds unknown) {
  ResolvedIds out;
  absl::flat_hash_set<TermId> used_terms;
  absl::flat_hash_set<std::string_view> used_kept;
  const auto use_term = [&](TermId id) {
    // An id and its alt_id give one entry in `terms`, at the place of the first, though each
    // alt_id position is still recorded.
    if (used_terms.insert(id).second) out.terms.push_back({false, id});
  };
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const std::string_view id = ids[k];
    const auto record = index.record(id);
    if (!record) {
      if (unknown == UnknownIds::kRaise) {
        // What earlier ids resolved to stays in `out` beside the refused position.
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
        throw InputError(refused_id_message(index, id));
      case ObsoleteIds::kKeep:
        out.kept.push_back(k);
        // A repeated id adds each position to `kept`, but only its first to `terms`.
        if (used_kept.insert(id).second) out.terms.push_back({true, k});
        break;
      case ObsoleteIds::kReplace: {
        std::vector<TermId> live = obsolete_successors(index, *record);
        if (live.empty()) {
          out.dropped.push_back({k, *record});
          break;
        }
        for (const TermId term : live) use_term(term);
        // Moved last, since the loop above still reads `live`.
        out.replaced.push_back({k, std::move(live)});
        break;
      }
    }
  }
  return out;
}

}  // namespace vantrel::index
