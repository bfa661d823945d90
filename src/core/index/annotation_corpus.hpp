// An annotation corpus resolved against an index, and the IC counted from
// it. Every reader of annotations (the binding's Python mappings, load()'s
// files) resolves its terms through CorpusBuilder, so secondary, obsolete
// and unknown ids are treated the same way whatever the corpus came from.
#pragma once

#include <string_view>
#include <vector>

#include "core/index/ancestor_index.hpp"

namespace vantrel::index {

class CorpusBuilder {
 public:
  CorpusBuilder(const AncestorIndex& index, bool skip_unknown)
      : index_(index), skip_unknown_(skip_unknown) {}

  // Adds a term of the current item: a term of the index as itself, a
  // secondary or obsolete id as its terms (counted as mapped), an unknown
  // id left out and counted when skipping. False for an unknown id when not
  // skipping: the caller reports it, naming the item as it knows it.
  bool add(std::string_view term);
  // Closes the current item (an item may have no terms).
  void end_item();
  AnnotationCorpus take() { return std::move(corpus_); }
  // Ids of the closed items so far.
  std::size_t ids_added() const noexcept { return corpus_.items.ids.size(); }

 private:
  const AncestorIndex& index_;
  bool skip_unknown_;
  AnnotationCorpus corpus_;
  std::vector<TermId> ids_;
};

// The IC of every id: -log2(items whose terms or their ancestors include
// the term / items), NaN for a term no item reaches. `per_namespace` with
// two namespaces or more: the items counted below the line are those with
// at least one such term in the term's namespace. `split` is set to whether
// the counts were split by namespace.
std::vector<double> annotation_information_content(const AncestorIndex& index,
                                                   const AnnotationCorpus& corpus,
                                                   bool per_namespace, bool& split);

// The ids the corpus names directly, ascending and distinct.
std::vector<TermId> directly_annotated(const AnnotationCorpus& corpus);

}  // namespace vantrel::index
