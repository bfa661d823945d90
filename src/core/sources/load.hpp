// One route from files to an annotated index: the ontology file read into
// the index's input, the index built, the annotation file read into item ->
// terms groups, the groups resolved to term ids and the index's information
// content counted from them. Every step in the core, one after the other,
// with one stop poll: the binding runs it all with the interpreter lock
// released once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/sources/annotation_files.hpp"
#include "core/index/ancestor_index.hpp"
#include "core/sources/ontology_files.hpp"
#include "core/base/stop_poll.hpp"

namespace vantrel::sources {

struct LoadRequest {
  std::string ontology;
  OntologyKind ontology_kind = OntologyKind::kObo;
  std::vector<std::string> relations;  // besides is_a (OBO and JSON)
  // Wang's relation weights (OBO and JSON), as build_closure takes them.
  std::vector<index::RelationWeight> wang_weights = index::default_wang_weights();
  std::optional<std::string> annotations;
  annotations::AnnotationKind annotation_kind = annotations::AnnotationKind::kAssociations;
  annotations::AnnotationOptions annotation_options;
  bool skip_unknown = false;  // else an unknown term is an InputError (kUnknownTerm)
  bool per_namespace = false;  // as AncestorIndex::with_annotation_ic takes it
};

// An item's terms resolved against the index by index::CorpusBuilder:
// secondary and obsolete ids mapped to their terms (counted in the report),
// an unknown term left out and counted when `skip_unknown`, else an InputError of kind kUnknownTerm
// naming the term, its item and `source`. Each item's terms count once
// each, as the sets of with_annotation_ic's mapping would hold them.
index::AnnotationCorpus corpus_of(const index::AncestorIndex& index,
                                  const annotations::ItemTerms& groups, bool skip_unknown,
                                  const std::string& source, StopPoll* poll);

index::AncestorIndex load_index(const LoadRequest& request, StopPoll* poll);

}  // namespace vantrel::sources
