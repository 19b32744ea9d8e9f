#include "collect/csv.h"

#include <cstdio>

namespace cgpotts::collect {

std::string full_number_text(const std::optional<double>& x) {
  return x ? cgpotts::full_number_text(*x) : std::string();
}

std::string integer_text(const std::optional<std::int64_t>& x) { return x ? std::to_string(*x) : std::string(); }

std::string csv_field(const std::string& text) {
  // Blanks at either end are quoted too, so that a reader which trims fields keeps them.
  const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string out = "\"";
  for (char c : text) {
    // A quote inside is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string csv_line(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    out += csv_field(fields[i]);
  }
  return out + '\n';
}

}  // namespace cgpotts::collect
