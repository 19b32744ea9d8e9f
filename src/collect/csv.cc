/*
 * Formats values and rows as CSV and parses such text back, with quoting that lets commas, quotes
 * and line breaks survive the round trip.
 */
#include "collect/csv.h"

#include <cstdio>

namespace cgpotts::collect {

// 17 significant digits bring back the same double when read; 0.1 is written as
// 0.10000000000000001.
std::string number_text(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

std::string number_text(const std::optional<double>& x) { return x ? number_text(*x) : std::string(); }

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

std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  // any marks a row begun but not ended, so a last line without a line feed is kept and a final
  // line feed adds no extra row.
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
      any = true;
    } else if (c == '\n') {
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      any = false;
    } else if (c != '\r') {
      // A carriage return outside quotes is dropped, so CRLF text parses alike; inside quotes it
      // is kept.
      field += c;
      any = true;
    }
  }
  if (any) {
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace cgpotts::collect
