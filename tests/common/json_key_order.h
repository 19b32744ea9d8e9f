// The program's JSON keeps the keys of every object in alphabetical order
// (text/json_text.h). The order as written is seen only by a reader that
// keeps it, so the text is read back with nlohmann's ordered_json.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace cgpotts::testing_support {

// The path of the first object of j whose keys are out of order ("" when
// none), e.g. "/runs/0/parameters".
inline std::string unordered_object_in(const nlohmann::ordered_json& j, const std::string& at) {
  if (j.is_array()) {
    for (std::size_t i = 0; i < j.size(); ++i)
      if (std::string p = unordered_object_in(j[i], at + "/" + std::to_string(i)); !p.empty()) return p;
  } else if (j.is_object()) {
    std::string last;
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (!first && !(last < it.key())) return at.empty() ? "/" : at;
      last = it.key();
      first = false;
      if (std::string p = unordered_object_in(it.value(), at + "/" + it.key()); !p.empty()) return p;
    }
  }
  return "";
}

// The same of a JSON text.
inline std::string first_unordered_object(const std::string& text) {
  return unordered_object_in(nlohmann::ordered_json::parse(text), "");
}

}  // namespace cgpotts::testing_support
