// Comma-separated tables: fields quoted where needed, numbers in full
// precision, empty fields for values that do not exist; and the reverse,
// for reading such tables back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cgpotts::collect {

// A number with 17 significant digits (%.17g), so that it reads back to the same double.
std::string number_text(double x);
std::string number_text(const std::optional<double>& x);  // empty when absent
std::string integer_text(const std::optional<std::int64_t>& x);

// The field as written: in double quotes (inner quotes doubled) when it holds
// a comma, a quote, a line break or leading or trailing blanks.
std::string csv_field(const std::string& text);
// A whole line: the fields joined by commas, ended by a line feed.
std::string csv_line(const std::vector<std::string>& fields);

// The rows of a table (every line, header included), fields unquoted.
std::vector<std::vector<std::string>> parse_csv(const std::string& text);

}  // namespace cgpotts::collect
