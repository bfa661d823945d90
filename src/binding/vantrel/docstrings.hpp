// The docstrings of the module's functions: each is the text signature and
// the "\n--\n\n" separator, nothing else, so a function reports its
// __text_signature__ and has no __doc__. The functions are documented in
// the stub file (stubs/vantrel-stubs/__init__.pyi) and on the documentation site.
#pragma once

namespace vantrel::py::docs {

inline constexpr const char run[] = "run(input_file, closure_file)\n--\n\n";
inline constexpr const char jaccard_similarity[] = "jaccard_similarity(set1, set2)\n--\n\n";
inline constexpr const char mrca_and_score[] = "mrca_and_score(map)\n--\n\n";
inline constexpr const char get_intersection[] = "get_intersection(set1, set2)\n--\n\n";
inline constexpr const char semantic_jaccard_similarity[] = "semantic_jaccard_similarity(closure_table, entity1, entity2, predicates=...)\n--\n\n";
inline constexpr const char relationships_to_closure_table[] = "relationships_to_closure_table(list_of_tuples)\n--\n\n";
inline constexpr const char phenomizer_score[] = "phenomizer_score(map, entity1, entity2)\n--\n\n";
inline constexpr const char max_information_content[] = "max_information_content(closure_table, entity1, entity2, predicates=...)\n--\n\n";

}  // namespace vantrel::py::docs
