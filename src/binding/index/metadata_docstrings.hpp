// Docstrings of the term metadata and navigation methods of AncestorIndex.
#pragma once

namespace vantrel::py::index::metadata_docs {

// CPython splits a docstring of this form: the text up to the "--" line and the blank line after
// it becomes __text_signature__, the rest __doc__. The word before the bracket must equal the
// method's name in the method table, or the signature is not recognised.
inline constexpr const char name[] = R"(name($self, term, /)
--

The term's name, as the ontology file gives it.

Parameters
----------
term : str
    A term, an alt_id (its term's name) or an obsolete id of the file.

Returns
-------
str or None
    None where the file gives the term no name, and for every term
    of an index built from a closure.

Raises
------
KeyError
    For an id the index does not know; TypeError for a non-str.

Examples
--------
>>> index.name("HP:0001250")
'Seizure')";

// Without a signature block the whole text is the __doc__. The order of the tuple is set by
// metadata_term_fields, which puts the record's own id first.
inline constexpr const char term_fields[] = R"(The fields of a term's record, as a tuple (see term()).)";

// The groups and their order come from the core's find_text; metadata_find only turns record
// numbers into ids. A str with a lone surrogate gives an empty list, not an error.
inline constexpr const char find[] = R"(find($self, text, /)
--

Terms whose name or synonym is `text`; no substring matches.

Parameters
----------
text : str
    A name or synonym as written; blanks around it are ignored, and a run
    of blanks inside counts as one space.

Returns
-------
list of str
    Exact names first, then exact synonyms, then names and synonyms
    equal but for the case of ASCII letters; each group ordered by id,
    each term once. Obsolete terms of the file are found too. Empty for
    an index built from a closure.

Raises
------
TypeError
    For a non-str.

Examples
--------
>>> index.find("Seizure")
['HP:0001250'])";

// The signature says _search because that is the name in the method table. A negative limit raises
// ValueError before the text is read.
inline constexpr const char search[] = R"(_search($self, text, limit, /)
--

(id, score, label) of the best `limit` matches of `text` over the live
terms' names and synonyms (see AncestorIndex.search).)";

// The core hands over the terms in UTF-8 byte order, which equals code point order, so the promise
// below holds without sorting strs.
inline constexpr const char terms[] = R"(terms($self, /)
--

Every term of the index (alt_ids and obsolete ids left out).

Parameters
----------
none

Returns
-------
tuple of str
    Ordered by the ids' code points; iter(index) gives the same order.

Examples
--------
>>> index.terms()[:2]
('HP:0000001', 'HP:0000002'))";

inline constexpr const char parents[] = R"(parents($self, term, /)
--

The term's direct parents over the selected relations.

Parameters
----------
term : str
    A term of the index or one of its alt_ids.

Returns
-------
frozenset of str
    For an index built from a closure, the transitive reduction: the
    ancestors no other ancestor lies under.

Raises
------
KeyError
    For an id the index does not know; TypeError for a non-str.

Examples
--------
>>> index.parents("HP:0000118")
frozenset({'HP:0000001'}))";

// Parents and relations are read by the same position k. An empty relation list, not a missing
// entry, is what gives None for each pair.
inline constexpr const char parent_edges[] = R"(parent_edges($self, term, /)
--

The term's direct edges with their relation.

Parameters
----------
term : str
    A term of the index or one of its alt_ids.

Returns
-------
tuple of (str, str or None)
    (parent, relation) pairs ordered by parent id in the index: 'is_a'
    or the name a relation was selected by; None for an index built
    from a closure.

Raises
------
KeyError
    For an id the index does not know; TypeError for a non-str.

Examples
--------
>>> index.parent_edges("HP:0000118")
(('HP:0000001', 'is_a'),))";

// A term without children gives an empty frozenset, not an error.
inline constexpr const char children[] = R"(children($self, term, /)
--

The terms whose direct parent the term is.

Parameters
----------
term : str
    A term of the index or one of its alt_ids.

Returns
-------
frozenset of str

Raises
------
KeyError
    For an id the index does not know; TypeError for a non-str.

Examples
--------
>>> "HP:0000118" in index.children("HP:0000001")
True)";

inline constexpr const char descendants[] = R"(descendants($self, term, /)
--

The term and every term below it (as ancestors() includes the term).

Parameters
----------
term : str
    A term of the index or one of its alt_ids.

Returns
-------
frozenset of str

Raises
------
KeyError
    For an id the index does not know; TypeError for a non-str.

Examples
--------
>>> "HP:0001250" in index.descendants("HP:0000118")
True)";

// Longest, not shortest: a term whose parents have depths 1 and 4 has depth 5.
inline constexpr const char depth[] = R"(depth($self, term, /)
--

The length of the longest path from a root to the term.

Parameters
----------
term : str
    A term of the index or one of its alt_ids.

Returns
-------
int
    0 for a root (a term without parents).

Raises
------
KeyError
    For an id the index does not know; TypeError for a non-str.

Examples
--------
>>> index.depth("HP:0000001")
0)";

}  // namespace vantrel::py::index::metadata_docs
