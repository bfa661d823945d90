// Tables packed into a few flat arrays, so an index of many terms holds a
// handful of allocations and serializes as a handful of arrays.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::index {

using TermId = std::uint32_t;

// Strings packed back to back; string i is bytes [ends[i-1], ends[i]).
class StringTable {
 public:
  void push_back(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    ends_.push_back(bytes_.size());
  }
  std::string_view operator[](std::size_t i) const noexcept {
    const std::uint64_t begin = i == 0 ? 0 : ends_[i - 1];
    return {bytes_.data() + begin, static_cast<std::size_t>(ends_[i] - begin)};
  }
  std::size_t size() const noexcept { return ends_.size(); }
  std::size_t byte_size() const noexcept { return bytes_.size(); }
  void reserve(std::size_t strings, std::size_t bytes) {
    ends_.reserve(strings);
    bytes_.reserve(bytes);
  }

  // Raw parts, for serialization. A vector keeps its buffer when moved, so
  // views into a table stay valid when the table is moved.
  std::vector<char> bytes_;
  std::vector<std::uint64_t> ends_;
};

// Id lists packed back to back; list i is ids [ends[i-1], ends[i]).
struct IdLists {
  std::vector<std::uint64_t> ends;
  std::vector<TermId> ids;

  std::span<const TermId> operator[](std::size_t i) const noexcept {
    const std::uint64_t begin = begin_of(i);
    return {ids.data() + begin, static_cast<std::size_t>(ends[i] - begin)};
  }
  // Where list i starts in `ids` (a table parallel to `ids` starts there too).
  std::uint64_t begin_of(std::size_t i) const noexcept { return i == 0 ? 0 : ends[i - 1]; }
  std::size_t size() const noexcept { return ends.size(); }
  void push_back(std::span<const TermId> list) {
    ids.insert(ids.end(), list.begin(), list.end());
    ends.push_back(ids.size());
  }
};

}  // namespace vantrel::index
