#include "core/sources/ontology/json_reader.hpp"

#include <cstring>
#include <optional>
#include <utility>

#include "core/base/errors.hpp"
#include "core/sources/ontology/json_values.hpp"
#include "core/sources/ontology/json_walk.hpp"
#include "nlohmann/json.hpp"
#include "core/sources/ontology/ontology_error.hpp"
#include "simdjson.h"

namespace vantrel::ontology {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The parser's message without its prefix ("[json.exception...] parse error
// at line L, column C: ") and without the bytes it last read, which may be
// invalid UTF-8.
std::string reason(const nlohmann::json::exception& error) {
  std::string why = error.what();
  if (const std::size_t bracket = why.find("] "); bracket != std::string::npos)
    why = why.substr(bracket + 2);
  if (const std::size_t colon = why.find(": "); colon != std::string::npos &&
                                                why.compare(0, 11, "parse error") == 0)
    why = why.substr(colon + 2);
  if (const std::size_t last = why.find("; last read"); last != std::string::npos)
    why.resize(last);
  // A reason may quote the input (a number's digits): at most kQuoteLimit
  // bytes of it.
  return clip(why);
}

// nlohmann-json's lexer takes a raw NUL byte for the end of the text. A
// document it read whole before a NUL is therefore followed by one: that NUL
// (and whatever comes after it) is trailing text, refused as any other.
void refuse_text_after_nul(std::string_view text, const std::string& source) {
  const void* nul = std::memchr(text.data(), 0, text.size());
  if (nul == nullptr) return;
  const std::size_t offset = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
  reject(source + ": invalid JSON at byte " + std::to_string(offset) +
         ": syntax error while parsing value - unexpected NUL byte; expected end of input");
}

OntologyGraph parse(std::string_view text, std::size_t capacity, std::string source,
                    StopPoll* poll);

}  // namespace

OntologyGraph read_obographs_json(io::Input& input) {
  // The parser reads up to SIMDJSON_PADDING bytes past the end: the text is
  // read with that much room after it, and parsed in place. (The input is
  // opened with its byte order mark kept: both parsers skip one, and their
  // byte offsets then count from the start of the file.)
  const std::string text = input.read_all(simdjson::SIMDJSON_PADDING);
  return parse(text, text.capacity(), input.name(), input.poll());
}

OntologyGraph read_obographs_json(std::string_view text, std::string source) {
  return parse(text, 0, std::move(source), nullptr);
}

namespace {

// `capacity`: how many bytes are readable from text.data() (0: no more than
// the text, so a padded copy is made). `poll` (may be null) is ticked by the
// walk over simdjson's tree.
OntologyGraph parse(std::string_view text, std::size_t capacity, std::string source,
                    StopPoll* poll) {
  // simdjson accepts a subset of what nlohmann-json accepts (it refuses
  // nesting deeper than its limit, integers beyond 64 bits, text after a
  // NUL, among others) and gives what both accept the same values. Its
  // errors say less, so any document it refuses is read again by the
  // fallback, which accepts it or reports exactly where it goes wrong.
  std::string_view json = text;
  // nlohmann-json skips a leading byte order mark; simdjson would refuse it.
  if (json.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    json.remove_prefix(kByteOrderMark.size());
  if (json.empty()) return read_obographs_json_fallback(text, std::move(source));  // its message
  simdjson::dom::parser parser;
  simdjson::dom::element document;
  // The parser reads up to SIMDJSON_PADDING bytes past the end: in place
  // when that room is there, else in a padded copy.
  std::optional<simdjson::padded_string> padded;
  const char* data = json.data();
  if (capacity < text.size() + simdjson::SIMDJSON_PADDING) {
    padded.emplace(json.data(), json.size());
    data = padded->data();
  }
  if (parser.parse(data, json.size(), false).get(document) != simdjson::SUCCESS)
    return read_obographs_json_fallback(text, std::move(source));
  return JsonGraphWalk<SimdjsonValue>(std::move(source), poll).read(SimdjsonValue(document));
}

}  // namespace

OntologyGraph read_obographs_json_fallback(std::string_view text, std::string source) {
  // The parser keeps its own stack (no recursion), checks UTF-8 in strings
  // and reports the byte where the text stops being JSON.
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& error) {
    const std::size_t offset = error.byte == 0 ? 0 : error.byte - 1;  // byte is 1-based
    reject(source + ": invalid JSON at byte " + std::to_string(offset) + ": " + reason(error));
  } catch (const nlohmann::json::exception& error) {  // e.g. a number beyond double's range
    reject(source + ": invalid JSON: " + reason(error));
  }
  refuse_text_after_nul(text, source);
  return JsonGraphWalk<NlohmannValue>(std::move(source)).read(NlohmannValue(document));
}

}  // namespace vantrel::ontology
