/*
 * Reads two files into id maps over one string pool, expands "set1" through the ancestor map and
 * scores the result against every named set. Both parses must finish before a mark table is made,
 * because its size is taken from the pool. The producer then makes one record per call, reusing a
 * single mark table and id buffer for the object sets, and the run collects records until none is
 * left.
 */
#include "core/contract/batch_run.hpp"

#include <utility>

#include "core/contract/closure_table.hpp"
#include "core/base/failure.hpp"
#include "core/contract/associations.hpp"
#include "core/io/csv_records.hpp"
#include "core/contract/similarity.hpp"

namespace vantrel {

// The initializers run in declaration order: the mark tables need `pool_` set, and `next_key_`
// must point into the member map, not into the moved-from parameter.
TsPsProducer::TsPsProducer(std::shared_ptr<const TermPool> pool, IdGroups associations,
                           TermSetPairwiseSimilarity template_record, IdGroups ancestors)
    : pool_(std::move(pool)),
      associations_(std::move(associations)),
      template_(std::move(template_record)),
      ancestors_(std::move(ancestors)),
      subject_marks_(pool_->size()),
      object_marks_(pool_->size()),
      next_key_(associations_.keys().begin()) {
  // The subject set is the same for every record, so it is marked once here and only read
  // afterwards.
  subject_marks_.clear();
  for (const TermId id : template_.subject_termset.ids()) subject_marks_.mark(id);
}

std::optional<TermSetPairwiseSimilarity> TsPsProducer::next() {
  if (next_key_ == associations_.keys().end()) return std::nullopt;
  const TermId key = *next_key_++;

  TermSetPairwiseSimilarity record = template_;
  record.set_id = pool_->text(key);
  // Must precede the score, which reads both `expanded_` and `object_marks_`. With subject ids {1,
  // 2, 3} and expanded ids {2, 3, 4}, two of four are shared, giving 0.5.
  expand_terms_using_closure(associations_.values(key), ancestors_, object_marks_, expanded_);
  record.object_termset = SharedTermSet(pool_, expanded_);
  // Ids stand one-to-one for the pool's strings, so they are already the
  // integer encoding of both sets: the marks answer membership directly.
  record.best_score = jaccard_index(MarkedIdSet(template_.subject_termset.ids(), subject_marks_),
                                    MarkedIdSet(expanded_, object_marks_));
  return record;
}

TsPsProducer iter_tsps(std::shared_ptr<const TermPool> pool, IdGroups associations,
                       TermSetPairwiseSimilarity template_record, IdGroups ancestors) {
  // The producer can be neither copied nor moved, so it is constructed directly in the caller's
  // object.
  return TsPsProducer(std::move(pool), std::move(associations), std::move(template_record),
                      std::move(ancestors));
}

std::vector<TermSetPairwiseSimilarity> run_batch(std::string_view input_file,
                                                 std::string_view closure_file, StopPoll poll) {
  auto pool = std::make_shared<TermPool>();
  IdGroups associations = parse_associations(read_file(input_file), *pool, &poll);
  IdGroups ancestors = parse_associations(read_file(closure_file), *pool, &poll);

  const std::optional<TermId> subject_key = pool->find(kSubjectSetId);
  // The pool also holds values and closure terms, so finding the string there does not prove that
  // it is a key.
  if (!subject_key || !associations.contains(*subject_key)) fail(kAbsentValueMessage);

  std::shared_ptr<const TermPool> strings = std::move(pool);
  TermIdMarks marks(strings->size());
  std::vector<TermId> subject;
  expand_terms_using_closure(associations.values(*subject_key), ancestors, marks, subject);
  TermSetPairwiseSimilarity template_record = TermSetPairwiseSimilarity::new_();
  template_record.subject_termset = SharedTermSet(strings, subject);

  auto producer = iter_tsps(strings, std::move(associations), std::move(template_record),
                            std::move(ancestors));
  std::vector<TermSetPairwiseSimilarity> records;
  records.reserve(producer.size());
  while (auto record = producer.next()) {
    records.push_back(std::move(*record));
    poll.tick();
  }
  return records;
}

}  // namespace vantrel
