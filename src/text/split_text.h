// Cutting a line into its fields at a separator.
#pragma once

#include <string>
#include <vector>

namespace cgpotts {

// The fields of text between the separators, empty ones too: one more field
// than there are separators ("a,,b" gives "a", "", "b"; "" gives one empty
// field).
std::vector<std::string> split_text(const std::string& text, char separator);

}  // namespace cgpotts
