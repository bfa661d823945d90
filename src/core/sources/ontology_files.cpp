/*
 * Turns an ontology file into a ClosureInput along one of two paths. A term,ancestor CSV already
 * is a closure, so its records go straight into a TripleCollector, which numbers the terms and
 * drops repeated rows. OBO and JSON files are first parsed into a graph, which build_closure then
 * closes over the chosen relations. Only this second path records a relation selection in the
 * result.
 */
#include "core/sources/ontology_files.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/base/errors.hpp"
#include "core/io/csv_records.hpp"
#include "core/io/line_reader.hpp"
#include "core/sources/ontology/closure.hpp"
#include "core/sources/ontology/json_reader.hpp"
#include "core/sources/ontology/obo_reader.hpp"
#include "core/sources/triple_collector.hpp"

namespace vantrel::sources {

index::ClosureInput read_closure_csv(io::Input input) {
  RecordReader reader(std::move(input));
  TripleCollector collector;
  // A collector without a selection numbers every predicate, so the optional is never empty here.
  // All rows share this one number, which lets finish() drop a repeated row as a duplicate pair.
  const std::uint32_t predicate = *collector.predicate("");
  // Which terms each column names, until one is named in both (a closure's
  // first rows do that as a rule, and then the tracking stops).
  std::vector<std::uint8_t> columns;
  constexpr std::uint8_t kFirst = 1, kSecond = 2;
  bool closure_shaped = false;
  std::uint64_t rows = 0;
  for_each_record(
      reader,
      [&](const Record& record) {
        if (record.size() < 2)
          throw InputError("record " + std::to_string(record.position().record) + " (line " +
                               std::to_string(record.position().line) + ") of " + reader.path() +
                               " has one field; a closure file needs term,ancestor",
                           reader.path(), record.position().line);
        const std::uint32_t term = collector.subject(record.field(0));
        const std::uint32_t ancestor = collector.add(term, predicate, record.field(1));
        ++rows;
        if (closure_shaped) return;
        // Either name may be new and take the next position, so the flags must grow after both are
        // interned and before they are indexed.
        if (columns.size() < collector.term_count()) columns.resize(collector.term_count(), 0);
        columns[term] |= kFirst;
        columns[ancestor] |= kSecond;
        // For rows A,B and B,C, B holds kSecond after the first row and 1 | 2 = 3 after the
        // second, which settles the shape; a row A,A settles it at once.
        closure_shaped = columns[term] == (kFirst | kSecond) || columns[ancestor] == (kFirst | kSecond);
      },
      [&](const std::string& diagnostic) {
        throw InputError("cannot read the closure file " + reader.path() + ": " + diagnostic,
                         reader.path());
      });
  // The shape can be ruled out only after the last record; a file with no records passes and gives
  // an empty input.
  if (rows > 0 && !closure_shaped)
    throw InputError(reader.path() +
                         ": this looks like an association file (set_id,term), not a closure "
                         "file (term,ancestor): no term is its own ancestor and no value of the "
                         "first column appears in the second",
                     reader.path());
  return std::move(collector).finish();
}

std::vector<std::string> relation_selection(const std::vector<std::string>& relations) {
  std::vector<std::string> selection{"is_a"};
  // Searching the output itself drops repeats and a named is_a alike: part_of, is_a, part_of gives
  // is_a, part_of.
  for (const std::string& relation : relations)
    if (std::find(selection.begin(), selection.end(), relation) == selection.end())
      selection.push_back(relation);
  return selection;
}

index::ClosureInput read_ontology_file(std::string_view path, OntologyKind kind,
                                       const std::vector<std::string>& relations,
                                       StopPoll* poll,
                                       const std::vector<index::RelationWeight>& wang_weights) {
  io::InputOptions options;
  options.poll = poll;
  // JSON parsers count byte offsets from the start of the file and skip one
  // byte order mark themselves.
  options.skip_byte_order_mark = kind != OntologyKind::kObographsJson;
  io::Input input = io::Input::open(path, options);
  if (kind == OntologyKind::kClosureCsv) return read_closure_csv(std::move(input));
  ontology::OntologyGraph graph;
  if (kind == OntologyKind::kObo) {
    io::LineReader lines(input, poll);
    graph = ontology::read_obo(lines);
  } else {
    graph = ontology::read_obographs_json(input);
  }
  index::ClosureInput closure = ontology::build_closure(graph, relations, poll, wang_weights);
  closure.predicates.emplace(relation_selection(relations));
  return closure;
}

}  // namespace vantrel::sources
