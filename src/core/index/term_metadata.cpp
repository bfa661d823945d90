#include "core/index/term_metadata.hpp"

#include <utility>

#include "absl/container/flat_hash_map.h"

namespace vantrel::index {
namespace {

// Appends records one at a time, each namespace stored once.
class MetadataPacker {
 public:
  void add(const TermRecord& record) {
    out_.names.push_back(record.name);
    out_.definitions.push_back(record.definition);
    out_.namespace_of.push_back(namespace_id(record.name_space));
    out_.synonyms.push_back(record.synonyms);
    out_.alt_ids.push_back(record.alt_ids);
    out_.xrefs.push_back(record.xrefs);
    out_.replaced_by.push_back(record.replaced_by);
    out_.consider.push_back(record.consider);
  }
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

 private:
  std::uint32_t namespace_id(const std::string& name) {
    if (name.empty()) return kNoNamespace;
    auto [it, added] = ids_.try_emplace(name, std::uint32_t(out_.namespaces.size()));
    if (added) out_.namespaces.push_back(name);
    return it->second;
  }
  TermMetadata out_;
  absl::flat_hash_map<std::string, std::uint32_t> ids_;
};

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

TermMetadata pack_metadata(const std::vector<TermRecord>& records, std::span<const TermId> order,
                           const std::vector<std::string>& obsolete_ids) {
  MetadataPacker packer;
  for (const TermId old : order) packer.add(records[old]);
  for (std::size_t r = order.size(); r < records.size(); ++r) packer.add(records[r]);
  for (const std::string& id : obsolete_ids) packer.out().obsolete_ids.push_back(id);
  return std::move(packer.out());
}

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
  for (const std::uint32_t ns : metadata.namespace_of)
    if (ns != kNoNamespace && ns >= metadata.namespaces.size()) return false;
  return lists_fit(metadata.synonyms, records) && lists_fit(metadata.alt_ids, records) &&
         lists_fit(metadata.xrefs, records) && lists_fit(metadata.replaced_by, records) &&
         lists_fit(metadata.consider, records);
}

}  // namespace vantrel::index
