// The batch run's association and closure files read into key -> set of
// values, over the comma-separated records of core/io/csv_records.hpp.
#pragma once

#include <string>

#include "core/base/failure.hpp"
#include "core/base/stop_poll.hpp"
#include "core/base/types.hpp"
#include "core/contract/term_pool.hpp"
#include "core/io/csv_records.hpp"

namespace vantrel {

// Calls on_pair(field 1, field 2) for every record, in file order: the
// batch run's reading. Fails (fatally, as the batch run always has) on the
// reader's errors ("an error result was met ..." with its diagnostic), then
// on a record without a second field (the absent-value message).
template <class OnPair>
void for_each_association(RecordReader& reader, OnPair&& on_pair) {
  for_each_record(
      reader,
      [&](const Record& record) {
        if (record.size() < 2) fail(kAbsentValueMessage);
        on_pair(record.field(0), record.field(1));
      },
      [&](const std::string& diagnostic) {
        fail("an error result was met while reading " + reader.path() + ": " + diagnostic);
      });
}

// Drains the reader (closing its file) into key -> distinct values.
AssociationMap parse_associations(RecordReader reader);

// Drains the reader into `pool`'s ids: key -> values. Both files of a batch
// run share one pool, so the same string has the same id in both maps.
// `poll`, when given, counts each record.
IdGroups parse_associations(RecordReader reader, TermPool& pool, StopPoll* poll = nullptr);

}  // namespace vantrel
