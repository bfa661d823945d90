// The tables an index derives from its data on first use: navigation
// (children, depths, the transitive reduction when the source gave no
// direct edges, ids by bytes) and the name search. Private to the index.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "core/index/ancestor_index.hpp"

namespace vantrel::index {

struct AncestorIndex::Derived {
  std::once_flag navigation_once;
  IdLists reduction;  // used in place of data().parents when that is empty
  IdLists children;
  std::vector<std::uint32_t> depth;
  std::vector<TermId> byte_order;

  std::once_flag search_once;
  absl::flat_hash_map<std::string_view, std::vector<std::uint32_t>> by_name;
  absl::flat_hash_map<std::string_view, std::vector<std::uint32_t>> by_synonym;
  absl::flat_hash_map<std::string, std::vector<std::uint32_t>> by_folded;
};

}  // namespace vantrel::index
