/*
 * Builds, reorders and checks the metadata tables, which hold one record per live term followed by
 * one per obsolete id. Names, definitions and list entries are numbers into one shared text table,
 * so putting records in another order moves numbers and leaves the texts where they are.
 * pack_metadata builds the tables from flat arrays of texts, reorder_metadata makes a copy in
 * another term order, and metadata_fits tells whether the sizes and numbers agree, so that lookups
 * stay in range.
 */
#include "core/metadata/term_metadata.hpp"

#include <utility>

namespace vantrel::index {
namespace {

// True when there is one end per record, the ends never fall, and each entry names an existing
// text. Walking a record's list by begin and end then stays inside `ids`.
bool lists_fit(const TextLists& lists, std::size_t records, std::size_t texts) {
  if (lists.ends.size() != records) return false;
  std::uint64_t previous = 0;
  for (const std::uint64_t end : lists.ends) {
    if (end < previous || end > lists.ids.size()) return false;
    previous = end;
  }
  // The last end must use up `ids`; with no records, `ids` must be empty.
  if (previous != lists.ids.size()) return false;
  for (const std::uint32_t id : lists.ids)
    if (id >= texts) return false;
  return true;
}

// Unlike a list entry, a slot may hold kNoText for a field the record lacks.
bool slots_fit(const std::vector<std::uint32_t>& slots, std::size_t records, std::size_t texts) {
  if (slots.size() != records) return false;
  for (const std::uint32_t id : slots)
    if (id != kNoText && id >= texts) return false;
  return true;
}

// The lists of `from` in the order `source_record` gives (record r's list
// is from's list source_record[r]).
TextLists reorder_lists(const TextLists& from, const std::vector<std::uint32_t>& source_record) {
  TextLists out;
  out.ends.reserve(source_record.size());
  out.ids.reserve(from.ids.size());
  for (const std::uint32_t old : source_record) {
    out.ids.insert(out.ids.end(), from.ids.begin() + static_cast<std::ptrdiff_t>(from.begin(old)),
                   from.ids.begin() + static_cast<std::ptrdiff_t>(from.end(old)));
    // Ends are recomputed from the new layout: lists of lengths 2 and 1 taken in the order {1, 0}
    // give ends {1, 3}.
    out.ends.push_back(out.ids.size());
  }
  return out;
}

std::vector<std::uint32_t> reorder_slots(const std::vector<std::uint32_t>& from,
                                         const std::vector<std::uint32_t>& source_record) {
  std::vector<std::uint32_t> out;
  out.reserve(source_record.size());
  for (const std::uint32_t old : source_record) out.push_back(from[old]);
  return out;
}

}  // namespace

// Consumes `texts`. Both `sources` and the values of source_of index `slots`; `order` rearranges
// only the leading records, and those after it keep their places.
TermMetadata pack_metadata(TermTexts&& texts, const std::vector<TextSlots>& slots,
                           const std::vector<std::uint32_t>& sources,
                           std::span<const TermId> order,
                           const std::vector<std::string>& obsolete_ids) {
  const std::size_t records = sources.size();
  // The source term of each record in its final place, and the reverse.
  std::vector<std::uint32_t> source_of(records);
  // With sources {4, 7, 9} and order {1, 0} this gives {7, 4, 9}.
  for (std::size_t r = 0; r < records; ++r)
    source_of[r] = r < order.size() ? sources[order[r]] : sources[r];
  // Here kNoText marks a source term that has no record. Its list entries are skipped below,
  // though their texts stay in the table.
  std::vector<std::uint32_t> record_of(slots.size(), kNoText);
  for (std::size_t r = 0; r < records; ++r) record_of[source_of[r]] = std::uint32_t(r);

  TermMetadata out;
  out.name.reserve(records);
  out.definition.reserve(records);
  out.name_space.reserve(records);
  for (const std::uint32_t source : source_of) {
    out.name.push_back(slots[source].name);
    out.definition.push_back(slots[source].definition);
    out.name_space.push_back(slots[source].name_space);
  }

  // The list fields: every entry counted per record in one pass, then
  // placed by a counting sort (file order within a record).
  constexpr std::size_t kLists = 5;
  // The positions here must match the numbers list_of returns.
  TextLists* lists[kLists] = {&out.synonyms, &out.alt_ids, &out.xrefs, &out.replaced_by,
                              &out.consider};
  auto list_of = [](TextField field) -> int {
    switch (field) {
      case TextField::kSynonym: return 0;
      case TextField::kAltId: return 1;
      case TextField::kXref: return 2;
      case TextField::kReplacedBy: return 3;
      case TextField::kConsider: return 4;
      // Fields without a list are passed over in both passes.
      default: return -1;
    }
  };
  std::vector<std::uint64_t> next[kLists];
  for (auto& counts : next) counts.assign(records + 1, 0);
  for (std::size_t e = 0; e < texts.size(); ++e) {
    const int list = list_of(texts.field[e]);
    if (list >= 0 && record_of[texts.term[e]] != kNoText) ++next[list][record_of[texts.term[e]] + 1];
  }
  for (std::size_t list = 0; list < kLists; ++list) {
    auto& counts = next[list];
    // Turns counts into starts: records with 2, 0 and 1 entries go from {0, 2, 0, 1} to {0, 2, 2,
    // 3}, so record 2 starts at 2 and the ends are {2, 2, 3}.
    for (std::size_t r = 0; r < records; ++r) counts[r + 1] += counts[r];
    lists[list]->ends.assign(counts.begin() + 1, counts.end());
    lists[list]->ids.resize(counts[records]);
  }
  // The test must match the counting pass, or entries would spill into the next record's list.
  // What is stored is e itself, the entry's number in the text table.
  for (std::size_t e = 0; e < texts.size(); ++e) {
    const int list = list_of(texts.field[e]);
    if (list >= 0 && record_of[texts.term[e]] != kNoText)
      lists[list]->ids[next[list][record_of[texts.term[e]]]++] = std::uint32_t(e);
  }
  for (const std::string& id : obsolete_ids) out.obsolete_ids.push_back(id);
  // Moved only now, after both passes; the table keeps its order, so the stored numbers stay
  // valid.
  out.texts = std::move(texts.texts);
  return out;
}

// Record r of the copy comes from record order[r] of `metadata`, which is left unchanged. Records
// past the end of `order` stay put, so obsolete_ids can be copied as it is.
TermMetadata reorder_metadata(const TermMetadata& metadata, std::span<const TermId> order) {
  std::vector<std::uint32_t> source_record(metadata.records());
  for (std::size_t r = 0; r < source_record.size(); ++r)
    source_record[r] = r < order.size() ? order[r] : std::uint32_t(r);
  TermMetadata out;
  out.texts = metadata.texts;
  out.obsolete_ids = metadata.obsolete_ids;
  // Every field must go through the same source_record, or a record would mix the fields of
  // different terms.
  out.name = reorder_slots(metadata.name, source_record);
  out.definition = reorder_slots(metadata.definition, source_record);
  out.name_space = reorder_slots(metadata.name_space, source_record);
  out.synonyms = reorder_lists(metadata.synonyms, source_record);
  out.alt_ids = reorder_lists(metadata.alt_ids, source_record);
  out.xrefs = reorder_lists(metadata.xrefs, source_record);
  out.replaced_by = reorder_lists(metadata.replaced_by, source_record);
  out.consider = reorder_lists(metadata.consider, source_record);
  return out;
}

// Empty metadata fits only an index of no terms, since each slot table needs exactly `records`
// entries.
bool metadata_fits(const TermMetadata& metadata, std::size_t terms) {
  const std::size_t records = terms + metadata.obsolete_ids.size();
  const std::size_t texts = metadata.texts.size();
  return slots_fit(metadata.name, records, texts) &&
         slots_fit(metadata.definition, records, texts) &&
         slots_fit(metadata.name_space, records, texts) &&
         lists_fit(metadata.synonyms, records, texts) &&
         lists_fit(metadata.alt_ids, records, texts) && lists_fit(metadata.xrefs, records, texts) &&
         lists_fit(metadata.replaced_by, records, texts) &&
         lists_fit(metadata.consider, records, texts);
}

}  // namespace vantrel::index
