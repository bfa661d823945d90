// A source that cannot be read: a read error of the system or a damaged
// gzip stream. An InputError naming the file; reason() is the text after
// the file's name, for readers that report it in their own words.
#pragma once

#include <string>
#include <utility>

#include "core/base/errors.hpp"

namespace vantrel::io {

class ReadError : public InputError {
 public:
  ReadError(const std::string& source, std::string reason)
      : InputError(source + ": " + reason, source), reason_(std::move(reason)) {}
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

}  // namespace vantrel::io
