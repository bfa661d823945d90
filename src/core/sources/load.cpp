#include "core/sources/load.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/errors.hpp"

namespace vantrel::sources {

index::AnnotationCorpus corpus_of(const index::AncestorIndex& index,
                                  const annotations::ItemTerms& groups, bool skip_unknown,
                                  const std::string& source, StopPoll* poll) {
  using index::Resolution;
  index::AnnotationCorpus corpus;
  std::vector<std::string_view> terms;
  std::vector<index::TermId> ids;
  for (std::size_t i = 0; i < groups.items().size(); ++i) {
    if (poll != nullptr) poll->tick();
    // The item's distinct terms, as a set of them holds them.
    terms.assign(groups.terms()[i].begin(), groups.terms()[i].end());
    std::sort(terms.begin(), terms.end());
    terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
    ids.clear();
    for (const std::string_view term : terms) {
      const Resolution found = index.resolve(term);
      switch (found.kind) {
        case Resolution::Kind::kUnknown:
          if (!skip_unknown)
            throw InputError("unknown term '" + clip(term) + "' in the annotations of '" +
                                 clip(groups.items()[i]) + "' in " + source,
                             source, 0, InputError::Kind::kUnknownTerm);
          ++corpus.report.skipped;
          corpus.report.skipped_terms.emplace_back(term);
          break;
        case Resolution::Kind::kMapped:
          ++corpus.report.mapped;
          [[fallthrough]];
        case Resolution::Kind::kTerm:
          ids.insert(ids.end(), found.ids.begin(), found.ids.end());
          break;
      }
    }
    corpus.items.push_back(ids);
  }
  return corpus;
}

index::AncestorIndex load_index(const LoadRequest& request, StopPoll* poll) {
  index::AncestorIndex index = index::AncestorIndex::from_closure(
      read_ontology_file(request.ontology, request.ontology_kind, request.relations, poll));
  if (!request.annotations) return index;
  const annotations::ItemTerms groups = annotations::read_annotation_file(
      *request.annotations, request.annotation_kind, request.annotation_options, poll);
  return index.with_annotation_ic(
      corpus_of(index, groups, request.skip_unknown, *request.annotations, poll));
}

}  // namespace vantrel::sources
