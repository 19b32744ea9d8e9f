/*
 * Takes fixed-width text apart: parse_results_text splits it into lines, checks each line's length
 * and hands its columns to int_field and real_field. A false from either ends the whole parse with
 * a line number, while a field of asterisks is accepted as an absent value. expected_header goes
 * the other way and gives the header a run would write, for comparison as text with a parsed one.
 */
#include "collect/results_text.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "meas/results_file.h"

namespace cgpotts::collect {
namespace {

std::string strip(const std::string& s) {
  // Only spaces are padding; a trailing tab or carriage return stays and fails the number checks
  // below.
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

bool all_stars(const std::string& s) { return !s.empty() && s.find_first_not_of('*') == std::string::npos; }

// A right-aligned field: absent when made of asterisks; false when not a number.
bool real_field(const std::string& raw, std::optional<double>* out) {
  const std::string s = strip(raw);
  out->reset();
  if (all_stars(s)) return true;
  if (s == "NaN") {
    *out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (s == "Infinity" || s == "-Infinity") {
    *out = s[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (s.empty()) return false;
  std::string t = s;
  // An exponent beyond two digits is written without its letter: 0.1-100.
  const std::size_t sign = t.find_last_of("+-");
  // So 0.1-100 becomes 0.1E-100. The last sign is taken because -0.1-100 has two; a sign in front
  // is the number's own, and one after an E already belongs to an exponent.
  if (sign != std::string::npos && sign > 0 && t.find('E') == std::string::npos) t.insert(sign, "E");
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(t.c_str(), &end);
  // Stopping before the end means that something other than a number follows, as in 1.5x.
  if (end != t.c_str() + t.size()) return false;
  *out = v;
  return true;
}

bool int_field(const std::string& raw, std::optional<std::int64_t>* out) {
  const std::string s = strip(raw);
  out->reset();
  if (all_stars(s)) return true;
  if (s.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (end != s.c_str() + s.size()) return false;
  *out = v;
  return true;
}

std::string at(std::size_t line) { return "line " + std::to_string(line) + ": "; }

}  // namespace

bool parse_results_text(const std::string& text, std::vector<ResultsAddition>* out, std::string* err) {
  out->clear();
  std::vector<std::string> lines;
  std::size_t start = 0;
  // An empty text gives no lines and so no additions, and counts as well formed.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      *err = at(lines.size() + 1) + "the last line is cut off (no line feed)";
      return false;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::size_t i = 0;
  while (i < lines.size()) {
    if (!lines[i].empty()) {
      *err = at(i + 1) + "expected the empty line that opens an addition";
      return false;
    }
    ++i;
    if (i >= lines.size()) {
      *err = at(i) + "an addition without its header line";
      return false;
    }
    ResultsAddition a;
    const std::string& h = lines[i];
    // The columns are 17 + 6 + 22 + 11 + 8 + 8 = 72 wide, so this check also keeps every substr
    // below within the line.
    if (h.size() != 72) {
      *err = at(i + 1) + "a header line of " + std::to_string(h.size()) + " characters, not 72";
      return false;
    }
    a.header = h;
    a.label = strip(h.substr(0, 17));
    if (!int_field(h.substr(17, 6), &a.l) || !real_field(h.substr(23, 22), &a.pb) ||
        !int_field(h.substr(45, 11), &a.totsamp) || !int_field(h.substr(56, 8), &a.nw) ||
        !int_field(h.substr(64, 8), &a.seed) || a.label.empty() || a.label[0] != 'q') {
      *err = at(i + 1) + "not a run header line";
      return false;
    }
    ++i;
    for (int r = 1; r <= kRows; ++r, ++i) {
      if (i >= lines.size()) {
        *err = at(i) + "the addition ends after " + std::to_string(r - 1) + " of its 14 rows";
        return false;
      }
      const std::string& row = lines[i];
      std::optional<std::int64_t> index;
      // The columns are 5 + 22 + 22 + 12 = 61 wide. An index of asterisks is absent, which is
      // unequal to r, so that row is refused.
      if (row.size() != 61 || !int_field(row.substr(0, 5), &index) || index != r ||
          !real_field(row.substr(5, 22), &a.ave[r]) || !real_field(row.substr(27, 22), &a.dev[r]) ||
          !real_field(row.substr(49, 12), &a.cor[r])) {
        *err = at(i + 1) + "expected table row " + std::to_string(r);
        return false;
      }
    }
    // Additions stored before a later error stay in out, so callers must go by the return value.
    out->push_back(std::move(a));
  }
  return true;
}

std::string expected_header(const Params& p) {
  // Everything after the header is dropped, so default statistics will do.
  const std::string text = results_file_text(p, Stats());
  // An empty line, then the header line.
  return text.substr(1, text.find('\n', 1) - 1);
}

}  // namespace cgpotts::collect
