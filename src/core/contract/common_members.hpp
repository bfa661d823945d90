// The terms two sets share, produced lazily.
#pragma once

#include <iterator>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/base/types.hpp"

namespace vantrel {

// The members two sets share, produced one at a time as the sequence is
// advanced. It walks the smaller set (the first one when the sizes are
// equal) and probes the larger, so the work is proportional to the smaller
// set, and no probe is made when the larger one is empty. Each item is the
// walked set's own member as its iterator gives it (a reference into a
// TermSet, the member object of a view); nothing is copied.
//
// The sequence borrows both sets: it must not outlive them, and neither may
// change while it runs. Each begin() starts a fresh walk; dropping an
// iterator part-way simply abandons the rest of the walk.
//
// `Set` is any set type with size(), begin()/end() and contains(member).
// A set that also has prefetch(member) is told about each look-up a few
// members ahead, so that large tables are fetched from memory in parallel
// rather than one miss at a time.
template <class Set>
class CommonMembers {
  using WalkIterator = decltype(std::declval<const Set&>().begin());

 public:
  using reference = decltype(*std::declval<const WalkIterator&>());

 private:
  static constexpr bool kPrefetches =
      requires(const Set& set, reference member) { set.prefetch(member); };
  static constexpr int kLookahead = 16;

 public:
  CommonMembers(const Set& first, const Set& second) noexcept
      : walked_(first.size() <= second.size() ? &first : &second),
        probed_(first.size() <= second.size() ? &second : &first) {}

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using difference_type = std::ptrdiff_t;
    using value_type = std::remove_cvref_t<reference>;

    // Nothing can be shared with an empty set: the walk ends at once.
    iterator(const Set& walked, const Set& probed)
        : position_(probed.size() == 0 ? walked.end() : walked.begin()),
          end_(walked.end()),
          probed_(&probed),
          ahead_(lookahead_start(position_)) {
      if constexpr (kPrefetches)
        for (int i = 0; i < kLookahead; ++i) hint_next();
      skip_to_common();
    }

    reference operator*() const { return *position_; }
    iterator& operator++() {
      step();
      skip_to_common();
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return position_ == end_; }

   private:
    void skip_to_common() {
      while (!(position_ == end_) && !probed_->contains(*position_)) step();
    }
    using Lookahead = std::conditional_t<kPrefetches, WalkIterator, std::monostate>;
    static Lookahead lookahead_start(const WalkIterator& position) {
      if constexpr (kPrefetches) return position;
      else return {};
    }
    void step() {
      ++position_;
      if constexpr (kPrefetches) hint_next();
    }
    void hint_next() {
      if (ahead_ == end_) return;
      probed_->prefetch(*ahead_);
      ++ahead_;
    }

    WalkIterator position_;
    WalkIterator end_;
    const Set* probed_;
    [[no_unique_address]] Lookahead ahead_;
  };

  iterator begin() const { return iterator(*walked_, *probed_); }
  std::default_sentinel_t end() const noexcept { return {}; }

  // The set being walked; the other one is probed.
  const Set& walked() const noexcept { return *walked_; }

 private:
  const Set* walked_;
  const Set* probed_;
};

// The lazy sequence of the members shared by `first` and `second`, not yet
// started. Both sets are borrowed; temporaries are refused so the sequence
// cannot outlive them.
template <class Set>
CommonMembers<Set> get_intersection_between_sets(const Set& first, const Set& second) noexcept {
  return CommonMembers<Set>(first, second);
}
template <class Set>
  requires(!std::is_reference_v<Set>)
void get_intersection_between_sets(Set&&, const Set&) = delete;
template <class Set>
  requires(!std::is_reference_v<Set>)
void get_intersection_between_sets(const Set&, Set&&) = delete;

}  // namespace vantrel
