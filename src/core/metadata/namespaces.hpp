// The namespaces of an index's terms as small numbers, for the IC kinds
// that count each namespace apart (GO's three branches are three
// namespaces; HPO has one).
#pragma once

#include <cstdint>
#include <vector>

#include "core/index/ancestor_index.hpp"

namespace vantrel::index {

struct NamespaceGroups {
  std::vector<std::uint32_t> of;  // by id: the term's group, 0..count-1
  std::uint32_t count = 0;        // 1 for an index without metadata
};

// Terms group by the namespace text their record names (a term without one
// groups with the others without one); an index without metadata, or with
// no term of any namespace, is one group.
NamespaceGroups namespace_groups(const AncestorIndex& index);

}  // namespace vantrel::index
