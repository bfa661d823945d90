"""Two terms and two sets of terms over a four-term ontology."""
import vantrel
from vantrel_index import AncestorIndex

# The stateless functions read a closure table of your own: every term
# with all of its ancestors, itself included.
closure = [("heart valve", "is_a", a) for a in ("heart valve", "heart", "organ", "root")]
closure += [("heart", "is_a", a) for a in ("heart", "organ", "root")]
closure += [("organ", "is_a", a) for a in ("organ", "root")] + [("root", "is_a", "root")]
table = vantrel.relationships_to_closure_table(closure)
print(vantrel.semantic_jaccard_similarity(table, "heart", "heart valve"))  # 3/4

# The index validates the same table once and answers many queries; it is
# also built from ontology files (AncestorIndex.from_obo, vantrel_index.load).
index = AncestorIndex.from_closure_table(table)
print(sorted(index.ancestors("heart valve")))
print(index.resnik("heart", "heart valve"))  # IC of their MICA, in bits
print(index.set_similarity({"heart"}, {"heart valve", "organ"}, measure="lin", method="bma"))
