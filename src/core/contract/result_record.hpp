// The result record of the batch run.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/contract/term_pool.hpp"
#include "core/base/types.hpp"

namespace vantrel {

inline constexpr const char* kDefaultMetric = "SWO:0000243";

// An immutable term set whose members are ids into a shared pool. Copies
// share the pool and the ids, which is safe because neither ever changes;
// a batch run's records thus hold their strings once, and the subject set
// once for all records.
class SharedTermSet {
 public:
  SharedTermSet() = default;
  // Takes `terms` into a pool of its own.
  explicit SharedTermSet(const TermSet& terms);
  // `ids` must be distinct ids of `pool`; they are copied.
  SharedTermSet(std::shared_ptr<const TermPool> pool, std::span<const TermId> ids);

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::span<const TermId> ids() const noexcept { return {ids_.get(), size_}; }

  template <class Visit>
  void for_each(Visit&& visit) const {
    for (const TermId id : ids()) visit(pool_->text(id));
  }
  TermSet to_term_set() const;

 private:
  std::shared_ptr<const TermPool> pool_;
  std::shared_ptr<const TermId[]> ids_;
  std::size_t size_ = 0;
};

// One comparison of the batch run. Never changed once handed to Python.
struct TermSetPairwiseSimilarity {
  std::string set_id;
  SharedTermSet subject_termset;
  SharedTermSet object_termset;
  std::vector<std::string> subject_best_matches;
  std::vector<std::string> object_best_matches;
  double average_score = 0.0;
  double best_score = 0.0;
  std::string metric = kDefaultMetric;

  // A record with the defaults: empty id, sets and lists, scores 0.0 and the
  // metric "SWO:0000243". (`new` itself is a C++ keyword.)
  static TermSetPairwiseSimilarity new_();
};

}  // namespace vantrel
