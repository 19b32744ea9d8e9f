// The one way the program writes JSON (the run summary, the progress file,
// `campaign status --json`, `exact --json`): an nlohmann::json value, whose
// objects keep their keys in alphabetical order, laid out with an indent of
// two spaces and ended by a newline. Text that is not UTF-8 (a line of a
// run's stderr, a folder's name) is written with U+FFFD in place of the bad
// bytes rather than refused. Numbers that are absent or not finite are
// null: see json_number.h.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace cgpotts {

inline std::string json_text(const nlohmann::json& value) {
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace cgpotts
