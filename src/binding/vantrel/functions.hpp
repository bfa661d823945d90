// The module's Python-facing functions, one file each. All use the
// vectorcall convention (METH_FASTCALL | METH_KEYWORDS).
#pragma once

#include "binding/common/ref.hpp"

namespace vantrel::py {

#define VANTREL_FUNCTION(name) \
  PyObject* name([[maybe_unused]] PyObject* module, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames)

VANTREL_FUNCTION(run);
VANTREL_FUNCTION(jaccard_similarity);
VANTREL_FUNCTION(mrca_and_score);
VANTREL_FUNCTION(get_intersection);
VANTREL_FUNCTION(semantic_jaccard_similarity);
VANTREL_FUNCTION(relationships_to_closure_table);
VANTREL_FUNCTION(phenomizer_score);
VANTREL_FUNCTION(max_information_content);

}  // namespace vantrel::py
