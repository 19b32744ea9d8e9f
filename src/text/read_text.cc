/*
 * Copies a file byte for byte through a string stream and assigns the caller's string last, so a
 * failed open leaves it untouched.
 */
#include "text/read_text.h"

#include <fstream>
#include <sstream>

namespace cgpotts {

bool read_text(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  *text = ss.str();
  return true;
}

}  // namespace cgpotts
