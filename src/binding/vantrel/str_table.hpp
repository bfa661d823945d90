// A small hash table keyed by exact str objects, compared by text and
// hashed with the hash the interpreter caches in each str (see
// exact_str.hpp), sized once for the keys it will hold (so entries never
// move).
#pragma once

#include "binding/common/exact_str.hpp"
#include "binding/common/ref.hpp"

#include <bit>
#include <cstddef>
#include <memory_resource>
#include <vector>

namespace vantrel::py {

template <class Value>
class StrTable {
 public:
  StrTable(std::size_t max_keys, std::pmr::memory_resource* memory)
      : slots_(std::bit_ceil(max_keys * 2 + 2), Slot{}, memory), mask_(slots_.size() - 1) {}

  // The value of `key`, inserted value-initialised if absent. At most
  // `max_keys` distinct keys may be inserted.
  Value& insert(const HashedTerm& key) {
    Slot& slot = probe(key);
    if (slot.key.term == nullptr) slot.key = key;
    return slot.value;
  }

  // The value of the key equal to `key`, or null.
  const Value* find(PyObject* key) const {
    const Slot& slot = const_cast<StrTable*>(this)->probe(HashedTerm{key, exact_str_hash(key)});
    return slot.key.term != nullptr ? &slot.value : nullptr;
  }

 private:
  struct Slot {
    HashedTerm key{nullptr, 0};
    Value value{};
  };

  // The slot holding `key`, or the empty slot where it belongs. The table
  // is at most half full, so a linear walk soon meets one or the other.
  Slot& probe(const HashedTerm& key) {
    for (std::size_t i = static_cast<std::size_t>(key.hash) & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.key.term == nullptr || slot.key.term == key.term ||
          (slot.key.hash == key.hash && exact_str_equal(slot.key.term, key.term)))
        return slot;
    }
  }

  std::pmr::vector<Slot> slots_;
  std::size_t mask_;
};

}  // namespace vantrel::py
