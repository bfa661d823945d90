/*
 * Reads and closes the ontology first, since annotation terms can be resolved only against a
 * finished index. Without annotations that index is the result; with them, each item's terms go
 * through a corpus builder and the corpus gives the index its information content. One stop poll
 * is handed through each stage.
 */
#include "core/sources/load.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/base/errors.hpp"
#include "core/index/annotation_corpus.hpp"

namespace vantrel::sources {

index::AnnotationCorpus corpus_of(const index::AncestorIndex& index,
                                  const annotations::ItemTerms& groups, bool skip_unknown,
                                  const std::string& source, StopPoll* poll) {
  index::CorpusBuilder corpus(index, skip_unknown);
  std::vector<std::string_view> terms;
  for (std::size_t i = 0; i < groups.items().size(); ++i) {
    if (poll != nullptr) poll->tick();
    // The item's distinct terms, as a set of them holds them.
    terms.assign(groups.terms()[i].begin(), groups.terms()[i].end());
    // unique drops only neighbours, so equal terms must be brought together first: b, a, b becomes
    // a, b. It also means the unknown term reported is the item's first in sorted order, not in
    // file order.
    std::sort(terms.begin(), terms.end());
    terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
    for (const std::string_view term : terms)
      if (!corpus.add(term))
        throw InputError("unknown term '" + clip(term) + "' in the annotations of '" +
                             clip(groups.items()[i]) + "' in " + source,
                         source, 0, InputError::Kind::kUnknownTerm);
    // Called once per item, even for one with no terms.
    corpus.end_item();
  }
  return corpus.take();
}

index::AncestorIndex load_index(const LoadRequest& request, StopPoll* poll) {
  index::AncestorIndex index = index::AncestorIndex::from_closure(
      read_ontology_file(request.ontology, request.ontology_kind, request.relations, poll,
                         request.wang_weights),
      poll);
  if (!request.annotations) return index;
  const annotations::ItemTerms groups = annotations::read_annotation_file(
      *request.annotations, request.annotation_kind, request.annotation_options, poll);
  return index.with_annotation_ic(
      corpus_of(index, groups, request.skip_unknown, *request.annotations, poll),
      request.per_namespace);
}

}  // namespace vantrel::sources
