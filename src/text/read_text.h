// Reading a whole small file into a string.
#pragma once

#include <string>

namespace cgpotts {

// Reads the whole file at path into *text; false when it cannot be opened
// or read (*text then unchanged).
bool read_text(const std::string& path, std::string* text);

}  // namespace cgpotts
