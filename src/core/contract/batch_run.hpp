// The batch run: compares the term set "set1" of an association file with
// every named set, through the ancestors listed in a closure file.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/contract/result_record.hpp"
#include "core/base/stop_poll.hpp"
#include "core/contract/term_pool.hpp"

namespace vantrel {

inline constexpr std::string_view kSubjectSetId = "set1";

// Lazily yields one record per key of `associations`, in the map's hash
// order: a copy of `template_record` with the key as set id, the key's
// expanded set as object set and the Jaccard index of the subject and object
// sets as best score. A key with a term missing from `ancestors` fails when
// its turn comes.
class TsPsProducer {
 public:
  TsPsProducer(std::shared_ptr<const TermPool> pool, IdGroups associations,
               TermSetPairwiseSimilarity template_record, IdGroups ancestors);
  // Holds an iterator into its own map: it stays where it was made.
  TsPsProducer(const TsPsProducer&) = delete;
  TsPsProducer& operator=(const TsPsProducer&) = delete;

  // The next record, or nothing after the last one.
  std::optional<TermSetPairwiseSimilarity> next();
  std::size_t size() const noexcept { return associations_.size(); }

 private:
  std::shared_ptr<const TermPool> pool_;
  IdGroups associations_;
  TermSetPairwiseSimilarity template_;
  IdGroups ancestors_;
  TermIdMarks subject_marks_;  // exactly the subject set's members
  TermIdMarks object_marks_;   // reused by every expansion
  std::vector<TermId> expanded_;
  absl::flat_hash_set<TermId>::const_iterator next_key_;
};

// `pool` holds every string of `associations` and `ancestors`; the template's
// subject set must be ids of it.
TsPsProducer iter_tsps(std::shared_ptr<const TermPool> pool, IdGroups associations,
                       TermSetPairwiseSimilarity template_record, IdGroups ancestors);

// Reads both files (the association file first, to its end), expands "set1"
// and compares it with every set. All or nothing: any failure (unreadable
// or malformed file, no "set1", a term without ancestors) is fatal. `poll`
// counts every record read and every record made.
std::vector<TermSetPairwiseSimilarity> run_batch(std::string_view input_file,
                                                 std::string_view closure_file,
                                                 StopPoll poll = StopPoll());

}  // namespace vantrel
