// Text from files (a run's stderr, a folder's name) as one line of a
// terminal: control characters, which could move the cursor, recolour or
// retitle the screen, shown as '?'.
#pragma once

#include <string>

namespace cgpotts {

inline std::string screen_text(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return text;
}

}  // namespace cgpotts
