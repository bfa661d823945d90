/*
 * Builds, renumbers and checks the packed per-record tables of an ontology's texts. Packing first
 * settles which source term lands in which record, then writes the single-valued fields in record
 * order, and last spreads the list fields with a counting sort. Renumbering copies whole records
 * out of existing tables instead. Both fill tables held by a packer, in which a record's number is
 * its position in the tables. The check only reads: it compares sizes, list bounds and namespace
 * numbers with an expected term count.
 */
#include "core/index/term_metadata.hpp"

#include <algorithm>
#include <utility>

#include "absl/container/flat_hash_map.h"

namespace vantrel::index {
namespace {

// Appends records one at a time, each namespace stored once.
class MetadataPacker {
 public:
  // Copies the namespace as a number, so the caller must carry over the source's namespace table
  // unchanged.
  void copy(const TermMetadata& from, std::size_t r) {
    out_.names.push_back(from.names[r]);
    out_.definitions.push_back(from.definitions[r]);
    out_.namespace_of.push_back(from.namespace_of[r]);
    out_.synonyms.push_back(from.synonyms, r);
    out_.alt_ids.push_back(from.alt_ids, r);
    out_.xrefs.push_back(from.xrefs, r);
    out_.replaced_by.push_back(from.replaced_by, r);
    out_.consider.push_back(from.consider, r);
  }
  TermMetadata& out() { return out_; }

  // Numbers follow first appearance: the names x, y, x give 0, 1, 0. An empty name takes no
  // number.
  std::uint32_t namespace_id(std::string_view name) {
    if (name.empty()) return kNoNamespace;
    auto [it, added] = ids_.try_emplace(name, std::uint32_t(out_.namespaces.size()));
    if (added) out_.namespaces.push_back(name);
    return it->second;
  }
 private:
  TermMetadata out_;
  absl::flat_hash_map<std::string_view, std::uint32_t> ids_;  // views into the source
};

// Ends must never fall and the last must equal the number of texts. With 5 texts, ends 2, 2, 5 fit
// (the second record is empty), while 2, 1, 5 do not. Without records there may be no texts.
bool lists_fit(const StringLists& lists, std::size_t records) {
  if (lists.ends.size() != records) return false;
  std::uint64_t previous = 0;
  for (const std::uint64_t end : lists.ends) {
    if (end < previous || end > lists.texts.size()) return false;
    previous = end;
  }
  return previous == lists.texts.size();
}

}  // namespace

TermMetadata pack_metadata(const TermTexts& texts, const std::vector<TextSlots>& slots,
                           const std::vector<std::uint32_t>& sources,
                           std::span<const TermId> order,
                           const std::vector<std::string>& obsolete_ids) {
  const std::size_t records = sources.size();
  // The source term of each record in its final place, and the reverse.
  std::vector<std::uint32_t> source_of(records);
  // With sources 7, 8, 9 and order 1, 0 the records describe 8, 7, 9: the last lies beyond order
  // and keeps its place.
  for (std::size_t r = 0; r < records; ++r)
    source_of[r] = r < order.size() ? sources[order[r]] : sources[r];
  // kNoText here marks a source term without a record; its list entries are skipped below.
  std::vector<std::uint32_t> record_of(slots.size(), kNoText);
  for (std::size_t r = 0; r < records; ++r) record_of[source_of[r]] = std::uint32_t(r);

  MetadataPacker packer;
  TermMetadata& out = packer.out();
  auto slot_text = [&](std::uint32_t slot) {
    return slot == kNoText ? std::string_view() : texts[slot];
  };
  // Sizes are summed first so the tables can reserve their bytes once.
  std::size_t name_bytes = 0, definition_bytes = 0;
  for (const std::uint32_t source : source_of) {
    name_bytes += slot_text(slots[source].name).size();
    definition_bytes += slot_text(slots[source].definition).size();
  }
  out.names.reserve(records, name_bytes);
  out.definitions.reserve(records, definition_bytes);
  out.namespace_of.reserve(records);
  for (const std::uint32_t source : source_of) {
    const TextSlots& slot = slots[source];
    out.names.push_back(slot_text(slot.name));
    out.definitions.push_back(slot_text(slot.definition));
    out.namespace_of.push_back(packer.namespace_id(slot_text(slot.name_space)));
  }

  // The list fields: every entry counted per record in one pass, placed by
  // a counting sort (file order within a record), then copied in record
  // order.
  constexpr std::size_t kLists = 5;
  StringLists* tables[kLists] = {&out.synonyms, &out.alt_ids, &out.xrefs, &out.replaced_by,
                                 &out.consider};
  // -1 stands for the single-valued fields, already written through the slots.
  auto list_of = [](TextField field) -> int {
    switch (field) {
      case TextField::kSynonym: return 0;
      case TextField::kAltId: return 1;
      case TextField::kXref: return 2;
      case TextField::kReplacedBy: return 3;
      case TextField::kConsider: return 4;
      default: return -1;
    }
  };
  std::vector<std::uint64_t> start[kLists];
  std::size_t bytes[kLists] = {};
  for (auto& counts : start) counts.assign(records + 1, 0);
  for (std::size_t e = 0; e < texts.size(); ++e) {
    const int list = list_of(texts.field[e]);
    if (list < 0 || record_of[texts.term[e]] == kNoText) continue;
    // Counted one place up, so the running sum turns the entry of record r into its start. Records
    // with 2, 0 and 1 synonyms give 0, 2, 0, 1, then 0, 2, 2, 3.
    ++start[list][record_of[texts.term[e]] + 1];
    bytes[list] += texts[e].size();
  }
  std::vector<std::uint32_t> placed[kLists];
  for (std::size_t list = 0; list < kLists; ++list) {
    auto& counts = start[list];
    for (std::size_t r = 0; r < records; ++r) counts[r + 1] += counts[r];
    // The ends must be saved before the placing pass advances the starts; in that example they are
    // 2, 2, 3.
    tables[list]->ends.assign(counts.begin() + 1, counts.end());
    placed[list].resize(counts[records]);
  }
  // Must skip the same entries as the counting pass, or the positions would no longer match the
  // counts.
  for (std::size_t e = 0; e < texts.size(); ++e) {
    const int list = list_of(texts.field[e]);
    if (list < 0 || record_of[texts.term[e]] == kNoText) continue;
    placed[list][start[list][record_of[texts.term[e]]]++] = std::uint32_t(e);
  }
  for (std::size_t list = 0; list < kLists; ++list) {
    tables[list]->texts.reserve(placed[list].size(), bytes[list]);
    // Only the texts are appended, because the ends are already in place.
    for (const std::uint32_t e : placed[list]) tables[list]->texts.push_back(texts[e]);
  }
  for (const std::string& id : obsolete_ids) out.obsolete_ids.push_back(id);
  // out is a reference to the packer's member, so without the move the tables would be copied.
  return std::move(out);
}

// order should name each old record below its size once; a repeated one would be stored twice and
// another lost.
TermMetadata reorder_metadata(const TermMetadata& metadata, std::span<const TermId> order) {
  MetadataPacker packer;
  for (const TermId old : order) packer.copy(metadata, old);
  for (std::size_t r = order.size(); r < metadata.records(); ++r) packer.copy(metadata, r);
  TermMetadata& out = packer.out();
  out.namespaces = metadata.namespaces;
  out.obsolete_ids = metadata.obsolete_ids;
  return std::move(out);
}

bool metadata_fits(const TermMetadata& metadata, std::size_t terms) {
  const std::size_t records = terms + metadata.obsolete_ids.size();
  if (metadata.names.size() != records || metadata.definitions.size() != records ||
      metadata.namespace_of.size() != records)
    return false;
  // kNoNamespace is let through as the mark for a record without a namespace.
  for (const std::uint32_t ns : metadata.namespace_of)
    if (ns != kNoNamespace && ns >= metadata.namespaces.size()) return false;
  return lists_fit(metadata.synonyms, records) && lists_fit(metadata.alt_ids, records) &&
         lists_fit(metadata.xrefs, records) && lists_fit(metadata.replaced_by, records) &&
         lists_fit(metadata.consider, records);
}

}  // namespace vantrel::index
