// Comma-separated tables: fields quoted where needed, numbers in full
// precision, empty fields for values that do not exist.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/number_text.h"

namespace cgpotts::collect {

// Numbers in full precision (text/number_text.h); empty when absent.
using cgpotts::full_number_text;
std::string full_number_text(const std::optional<double>& x);
std::string integer_text(const std::optional<std::int64_t>& x);

// The field as written: in double quotes (inner quotes doubled) when it holds
// a comma, a quote, a line break or leading or trailing blanks.
std::string csv_field(const std::string& text);
// A whole line: the fields joined by commas, ended by a line feed.
std::string csv_line(const std::vector<std::string>& fields);

}  // namespace cgpotts::collect
