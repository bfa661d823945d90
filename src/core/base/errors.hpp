// The one family of failures the core raises. Each says whose fault it is,
// so the binding can translate it without reading its message:
//
//   InputError     the caller's input (a file's content, a term the index
//                  does not know): names the file, the line (or JSON node or
//                  edge) and the reason, quoting at most kQuoteLimit bytes of
//                  the input
//   OptionError    the caller's option: a value outside its choices, or an
//                  option the files given do not take; names the option
//   FileOpenError  the system refused to open a path: errno and the path
//   Interrupted    the caller's stop poll asked to stop (stop_poll.hpp)
//   ResourceLimit  the work would exceed a limit of limits.hpp
//   FatalFailure   an internal fault: a condition the code does not handle
//                  (failure.hpp)
//
// Messages are std::string, never cut at a NUL byte: take message(), not
// what(), wherever the text goes on.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/failure.hpp"

namespace vantrel {

// The most bytes of offending input a message quotes.
inline constexpr std::size_t kQuoteLimit = 200;

// `text` as a message quotes it: whole when short, else its first
// kQuoteLimit bytes (never splitting a UTF-8 sequence) and how long it was.
inline std::string clip(std::string_view text, std::size_t most = kQuoteLimit) {
  if (text.size() <= most) return std::string(text);
  std::size_t end = most;
  // Back off over continuation bytes to the start of a sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "... (" + std::to_string(text.size()) + " bytes)";
}

class InputError : public std::exception {
 public:
  enum class Kind {
    kContent,      // malformed or inconsistent content
    kUnknownTerm,  // a term the index does not know (a missing key)
  };

  // `message` is the whole text, file and line included; `source` and
  // `line` repeat them for callers that want them apart (line 0: none).
  explicit InputError(std::string message, std::string source = {}, std::uint64_t line = 0,
                      Kind kind = Kind::kContent)
      : message_(std::move(message)), source_(std::move(source)), line_(line), kind_(kind) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  const std::string& source() const noexcept { return source_; }
  std::uint64_t line() const noexcept { return line_; }
  Kind kind() const noexcept { return kind_; }

 private:
  std::string message_;
  std::string source_;
  std::uint64_t line_;
  Kind kind_;
};

[[noreturn]] inline void reject_input(std::string message) { throw InputError(std::move(message)); }

class OptionError : public std::exception {
 public:
  enum class Kind {
    kValue,     // a value the option does not take
    kNotTaken,  // an option that does not apply to the files given
  };

  OptionError(std::string message, Kind kind) : message_(std::move(message)), kind_(kind) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  Kind kind() const noexcept { return kind_; }

 private:
  std::string message_;
  Kind kind_;
};

class FileOpenError : public std::exception {
 public:
  // The system's refusal: errno and the path as given.
  FileOpenError(std::string path, int error)
      : FileOpenError(std::move(path), error, std::strerror(error)) {}
  // A path refused before the system saw it (error 0): a NUL byte in it.
  FileOpenError(std::string path, int error, std::string reason)
      : path_(std::move(path)), error_(error), reason_(std::move(reason)),
        message_("Failed to open file: " + path_ + " " + reason_) {}

  const char* what() const noexcept override { return message_.c_str(); }
  // "Failed to open file: <path> <reason>", the batch run's wording.
  const std::string& message() const noexcept { return message_; }
  const std::string& path() const noexcept { return path_; }
  int error() const noexcept { return error_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string path_;
  int error_;
  std::string reason_;
  std::string message_;
};

// Thrown when the caller's stop poll asked to stop. Whoever asked knows why,
// and has already recorded it (the binding: the signal handler's exception).
class Interrupted : public std::exception {
 public:
  const char* what() const noexcept override { return "interrupted"; }
};

class ResourceLimit : public std::exception {
 public:
  explicit ResourceLimit(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

}  // namespace vantrel
