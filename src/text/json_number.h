// The one convention of the program's JSON for numbers: a number that is
// absent or not finite is null (JSON has no NaN or infinity). Header only:
// for the libraries that write JSON through json_text.h.
#pragma once

#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

namespace cgpotts {

inline nlohmann::json json_number(std::optional<double> v) {
  if (!v || !std::isfinite(*v)) return nullptr;
  return *v;
}

}  // namespace cgpotts
