// Fatal failures: how a computation gives up on a condition it does not
// handle. The failure unwinds the computation (RAII releases what it holds)
// and is caught only by the Python call frame, which raises PanicException.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace vantrel {

// Where a failure arose, captured by default arguments at the call site.
// (std::source_location needs compiler support that not every clang that
// builds against libstdc++ has; these builtins work in both compilers.)
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE()) noexcept {
    return SourceLocation(file, line);
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }

 private:
  constexpr SourceLocation(const char* file, unsigned line) noexcept : file_(file), line_(line) {}
  const char* file_;
  unsigned line_;
};

// Message for a required entry missing from a caller's map or a file's data.
inline constexpr const char* kAbsentValueMessage =
    "a required value was absent";

class FatalFailure : public std::exception {
 public:
  explicit FatalFailure(
      std::string message,
      SourceLocation where = SourceLocation::current())
      : message_(std::move(message)), where_(where) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  const SourceLocation& where() const noexcept { return where_; }

 private:
  std::string message_;
  SourceLocation where_;
};

[[noreturn]] inline void fail(
    std::string message,
    SourceLocation where = SourceLocation::current()) {
  throw FatalFailure(std::move(message), where);
}

// Returns *found, or fails with the absent-value message when it is null.
// Used for look-ups whose key the caller was required to provide.
template <class T>
T& require(T* found,
           SourceLocation where = SourceLocation::current()) {
  if (found == nullptr) fail(kAbsentValueMessage, where);
  return *found;
}

}  // namespace vantrel
