// Fatal failures: how a computation gives up on a condition it does not
// handle. The failure unwinds the computation (RAII releases what it holds)
// and is caught only by the Python call frame, which raises PanicException.
#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <utility>

namespace vantrel {

// Message for a required entry missing from a caller's map or a file's data.
inline constexpr const char* kAbsentValueMessage =
    "a required value was absent";

class FatalFailure : public std::exception {
 public:
  explicit FatalFailure(
      std::string message,
      std::source_location where = std::source_location::current())
      : message_(std::move(message)), where_(where) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  const std::source_location& where() const noexcept { return where_; }

 private:
  std::string message_;
  std::source_location where_;
};

[[noreturn]] inline void fail(
    std::string message,
    std::source_location where = std::source_location::current()) {
  throw FatalFailure(std::move(message), where);
}

// Returns *found, or fails with the absent-value message when it is null.
// Used for look-ups whose key the caller was required to provide.
template <class T>
T& require(T* found,
           std::source_location where = std::source_location::current()) {
  if (found == nullptr) fail(kAbsentValueMessage, where);
  return *found;
}

}  // namespace vantrel
