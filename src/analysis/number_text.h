// Numbers in warning texts: four significant digits.
#pragma once

#include <cstdio>
#include <string>

namespace cgpotts {

inline std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

}  // namespace cgpotts
