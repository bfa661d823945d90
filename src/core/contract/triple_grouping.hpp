// Grouping relation triples into a closure table: subject -> predicate ->
// the distinct objects of that subject's triples under that predicate.
#pragma once

#include <utility>

namespace vantrel {

// Groups triples, one at a time, into the table that `sink` builds. Only
// groups: no closure, no reflexive entries.
//
// Closure data usually lists one subject's triples together, so the last
// subject's entry and the last term set are kept at hand: a triple is
// looked up in the table only when its subject or predicate differs from
// the previous triple's.
//
// Written once for every kind of table. `sink` provides the types Key (what
// names an entry or a term set once it is in the table), Entry and Objects,
// and:
//   same(key, text)                          whether `key` holds `text`;
//   entry(subject, key, entry)               finds or makes the entry;
//   term_set(entry, predicate, key, objects) finds or makes the term set;
//   add(objects, object)                     adds a member.
// The last three return false when they fail (the sink keeps why), which
// ends the grouping. A text a call receives may be moved from.
template <class Sink>
class TripleGrouper {
 public:
  explicit TripleGrouper(Sink& sink) : sink_(sink) {}

  template <class Subject, class Predicate, class Object>
  bool add(Subject&& subject, Predicate&& predicate, Object&& object) {
    if (!has_entry_ || !sink_.same(subject_key_, subject)) {
      if (!sink_.entry(std::forward<Subject>(subject), subject_key_, entry_)) return false;
      has_entry_ = true;
      has_objects_ = false;
    }
    if (!has_objects_ || !sink_.same(predicate_key_, predicate)) {
      if (!sink_.term_set(entry_, std::forward<Predicate>(predicate), predicate_key_, objects_))
        return false;
      has_objects_ = true;
    }
    return sink_.add(objects_, std::forward<Object>(object));
  }

 private:
  Sink& sink_;
  bool has_entry_ = false;
  bool has_objects_ = false;
  typename Sink::Key subject_key_{};
  typename Sink::Key predicate_key_{};
  typename Sink::Entry entry_{};
  typename Sink::Objects objects_{};
};

}  // namespace vantrel
