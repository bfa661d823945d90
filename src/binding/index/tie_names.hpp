// Targets' names as the core's ranking orders ties (core/index/ranking.hpp):
// a str name by its code points, any other name by its position.
#pragma once

#include "binding/common/ref.hpp"

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sets/ranking.hpp"

namespace vantrel::py::index {

class TieNames {
 public:
  // Reads a list or tuple of names. The views point into the strs (or into
  // copies for strs with lone surrogates, which have no UTF-8 form of their
  // own), so `names` must stay alive and unchanged while the order is used;
  // no Python code runs while reading. False with an exception set when
  // memory runs out.
  bool read(PyObject* names);

  vantrel::index::TieOrder order() const { return vantrel::index::TieOrder(text_); }

 private:
  std::vector<std::optional<std::string_view>> text_;
  std::deque<std::string> owned_;
};

}  // namespace vantrel::py::index
