// (subject, predicate, object) triples into the index's input: every
// subject becomes a term, an object only under a selected predicate.
// Repeated triples count once; one object under two predicates counts twice,
// as two triples. The closure table and triples given in Python and the
// closure file all collect through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/index/closure_input.hpp"
#include "core/base/types.hpp"

namespace vantrel::sources {

class TripleCollector {
 public:
  // Every predicate selected.
  TripleCollector() = default;
  explicit TripleCollector(std::optional<TermSet> selection) : selection_(std::move(selection)) {}

  // The subject's position (a new term the first time).
  std::uint32_t subject(std::string_view text) { return intern(text); }
  // A number for a selected predicate; nothing for one the selection
  // leaves out.
  std::optional<std::uint32_t> predicate(std::string_view text) {
    if (selection_ && !selection_->contains(text)) return std::nullopt;
    return predicates_.try_emplace(text, static_cast<std::uint32_t>(predicates_.size()))
        .first->second;
  }
  // Adds the triple; returns the object's position.
  std::uint32_t add(std::uint32_t subject, std::uint32_t predicate, std::string_view object) {
    const std::uint32_t object_position = intern(object);
    entries_[subject].emplace_back(predicate, object_position);
    return object_position;
  }
  std::size_t term_count() const noexcept { return terms_.size(); }

  index::ClosureInput finish() &&;

 private:
  std::uint32_t intern(std::string_view text) {
    auto [it, added] = positions_.try_emplace(text, static_cast<std::uint32_t>(terms_.size()));
    if (added) {
      terms_.emplace_back(text);
      entries_.emplace_back();
    }
    return it->second;
  }

  std::optional<TermSet> selection_;
  TermMap<std::uint32_t> positions_;
  TermMap<std::uint32_t> predicates_;
  std::vector<std::string> terms_;
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> entries_;
};

}  // namespace vantrel::sources
