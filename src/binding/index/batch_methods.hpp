// Many-against-many methods of the AncestorIndex type: entries spliced into
// the type's method table.
#pragma once

#include "ref.hpp"

#define VANTREL_INDEX_BATCH_METHODS
