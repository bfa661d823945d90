/*
 * Numbers the namespaces by first appearance in id order, so names A, B, A give groups 0, 1, 0 and
 * a count of 2.
 */
#include "core/metadata/namespaces.hpp"

#include <string_view>

#include "absl/container/flat_hash_map.h"

namespace vantrel::index {

NamespaceGroups namespace_groups(const AncestorIndex& index) {
  NamespaceGroups groups;
  groups.of.assign(index.size(), 0);
  groups.count = index.size() > 0 ? 1 : 0;
  if (!index.has_metadata()) return groups;
  const TermMetadata& meta = index.data().metadata;
  // Equal texts may be stored more than once, so groups go by the text.
  absl::flat_hash_map<std::string_view, std::uint32_t> numbers;
  for (TermId id = 0; id < index.size(); ++id) {
    const std::uint32_t text = meta.name_space[id];
    // A missing namespace and an empty text become the same key, hence one group.
    const std::string_view name = text == kNoText ? std::string_view() : meta.texts[text];
    // A new name takes the map's size before insertion, which keeps the numbers dense.
    const auto [it, added] = numbers.try_emplace(name, static_cast<std::uint32_t>(numbers.size()));
    groups.of[id] = it->second;
  }
  groups.count = static_cast<std::uint32_t>(numbers.size());
  return groups;
}

}  // namespace vantrel::index
