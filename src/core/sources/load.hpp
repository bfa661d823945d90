// One route from files to an annotated index: the ontology file read into
// the index's input, the index built, the annotation file read into item ->
// terms groups, the groups resolved to term ids and the index's information
// content counted from them. Every step in the core, one after the other,
// with one stop poll: the binding runs it all with the interpreter lock
// released once.
#pragma once

#include <string>
#include <vector>

#include "core/sources/annotation_files.hpp"
#include "core/index/ancestor_index.hpp"
#include "core/sources/load_request.hpp"
#include "core/sources/ontology_files.hpp"
#include "core/base/stop_poll.hpp"

namespace vantrel::sources {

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
