#include "rundir/run_files.h"

#include "text/read_text.h"

namespace cgpotts::rundir {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<int> parse_exit_status(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && is_blank(text[b])) ++b;
  while (e > b && is_blank(text[e - 1])) --e;
  if (b == e || e - b > 3) return std::nullopt;
  int v = 0;
  for (std::size_t i = b; i < e; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  if (v > 255) return std::nullopt;
  return v;
}

std::string last_line(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = text.rfind('\n', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    std::string line = text.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (std::size_t cr = line.rfind('\r'); cr != std::string::npos) line = line.substr(cr + 1);
    const auto first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos) {
      const auto last = line.find_last_not_of(" \t\r");
      return line.substr(first, last - first + 1);
    }
    end = start == 0 ? 0 : start - 1;
  }
  return std::string();
}

std::string last_line_of_file(const std::string& path) {
  std::string text;
  if (!read_tail(path, &text, kStderrTail)) return std::string();
  return last_line(text);
}

FailureRecord parse_failure_record(const std::string& text) {
  FailureRecord r;
  const std::size_t nl = text.find('\n');
  r.exit_status = parse_exit_status(text.substr(0, nl));
  if (!r.exit_status) r.reason = last_line(text);
  else if (nl != std::string::npos) r.reason = last_line(text.substr(nl + 1));
  return r;
}

}  // namespace cgpotts::rundir
