// The two parsed trees the OBO Graphs JSON walk reads, behind one small
// value interface: type tests, a string's or a boolean's value, an object's
// member by name and an array's elements in order.
#pragma once

#include <optional>
#include <string_view>

#include "nlohmann/json.hpp"
#include "simdjson.h"

namespace vantrel::ontology {

// A value of nlohmann-json's tree, the parser whose messages the reader
// reports. Its objects keep one value per name: a repeated name's last.
class NlohmannValue {
 public:
  explicit NlohmannValue(const nlohmann::json& json) : json_(&json) {}

  bool is_object() const { return json_->is_object(); }
  bool is_array() const { return json_->is_array(); }
  bool is_string() const { return json_->is_string(); }
  bool is_bool() const { return json_->is_boolean(); }
  bool is_null() const { return json_->is_null(); }
  std::string_view as_string() const { return json_->get_ref<const std::string&>(); }
  bool as_bool() const { return json_->get<bool>(); }

  std::optional<NlohmannValue> find(const char* name) const {
    auto it = json_->find(name);
    if (it == json_->end()) return std::nullopt;
    return NlohmannValue(*it);
  }
  template <class OnElement>
  void for_each_element(OnElement&& on_element) const {
    for (const nlohmann::json& element : *json_) on_element(NlohmannValue(element));
  }

 private:
  const nlohmann::json* json_;
};

// A value of simdjson's tree. Its objects keep every member as written, so
// a name is looked up as nlohmann-json keeps it: the last member of that
// name wins.
class SimdjsonValue {
 public:
  explicit SimdjsonValue(simdjson::dom::element element) : element_(element) {}

  bool is_object() const { return element_.is_object(); }
  bool is_array() const { return element_.is_array(); }
  bool is_string() const { return element_.is_string(); }
  bool is_bool() const { return element_.is_bool(); }
  bool is_null() const { return element_.is_null(); }
  // Callers test the type first; a mismatch gives the empty value.
  std::string_view as_string() const {
    std::string_view text;
    if (element_.get_string().get(text) != simdjson::SUCCESS) return {};
    return text;
  }
  bool as_bool() const {
    bool value = false;
    if (element_.get_bool().get(value) != simdjson::SUCCESS) return false;
    return value;
  }

  std::optional<SimdjsonValue> find(const char* name) const {
    simdjson::dom::object object;
    if (element_.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
    const std::string_view wanted(name);
    std::optional<SimdjsonValue> found;
    for (const simdjson::dom::key_value_pair field : object)
      if (field.key == wanted) found.emplace(field.value);
    return found;
  }
  template <class OnElement>
  void for_each_element(OnElement&& on_element) const {
    simdjson::dom::array array;
    if (element_.get_array().get(array) != simdjson::SUCCESS) return;
    for (const simdjson::dom::element element : array) on_element(SimdjsonValue(element));
  }

 private:
  simdjson::dom::element element_;
};

}  // namespace vantrel::ontology
