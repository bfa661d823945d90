#include "core/contract/associations.hpp"

#include <utility>

namespace vantrel {

AssociationMap parse_associations(RecordReader reader) {
  AssociationMap map;
  for_each_association(reader, [&](std::string_view key, std::string_view value) {
    // abseil's heterogeneous lookup takes its own string_view type.
    auto it = map.find(absl::string_view(key.data(), key.size()));
    if (it == map.end()) it = map.try_emplace(std::string(key)).first;
    it->second.emplace(value);
  });
  return map;
}

IdGroups parse_associations(RecordReader reader, TermPool& pool, StopPoll* poll) {
  std::vector<TermIdPair> pairs;
  // Files list a key's records together as a rule, so the key of the
  // previous record is checked before the pool is asked.
  TermId last_key = 0;
  for_each_association(reader, [&](std::string_view key, std::string_view value) {
    if (poll != nullptr) poll->tick();
    if (pairs.empty() || !same_bytes(key, pool.text(last_key))) last_key = pool.intern(key);
    pairs.emplace_back(last_key, pool.intern(value));
  });
  return IdGroups(pairs, pool.size());
}

}  // namespace vantrel
