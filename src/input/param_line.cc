#include "input/param_line.h"

#include <cerrno>
#include <cstring>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "text/fixed_field.h"

namespace cgpotts {
namespace {

constexpr std::size_t kMaxToken = 128;  // longer values are refused, not read

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The value as shown in a diagnostic: printable characters as they are,
// others as \xNN, shortened when long.
std::string shown(const std::string& token) {
  std::string out;
  for (std::size_t i = 0; i < token.size() && i < 40; ++i) {
    unsigned char c = static_cast<unsigned char>(token[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  if (token.size() > 40) out += "...";
  return out;
}

bool parse_int(const std::string& t, std::int32_t* out) {
  std::size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  if (i == t.size()) return false;
  std::int64_t value = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    value = value * 10 + (t[i] - '0');
    if (value > std::int64_t{1} << 31) return false;
  }
  if (neg) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return false;
  *out = static_cast<std::int32_t>(value);
  return true;
}

bool equals_nocase(const std::string& a, const char* b) {
  std::size_t n = 0;
  for (; b[n]; ++n) {
    if (n >= a.size() || std::tolower(static_cast<unsigned char>(a[n])) != b[n]) return false;
  }
  return n == a.size();
}

// A real written as an integer, with a decimal point, or with an exponent
// (e, E, d or D); also NaN, Inf and Infinity in any case.
bool parse_real(const std::string& t, double* out) {
  std::size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  std::string body = t.substr(i);
  if (equals_nocase(body, "nan")) {
    *out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (equals_nocase(body, "inf") || equals_nocase(body, "infinity")) {
    *out = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  std::string text;
  std::size_t digits = 0, j = 0;
  for (; j < body.size() && std::isdigit(static_cast<unsigned char>(body[j])); ++j, ++digits) text += body[j];
  if (j < body.size() && body[j] == '.') {
    text += body[j++];
    for (; j < body.size() && std::isdigit(static_cast<unsigned char>(body[j])); ++j, ++digits) text += body[j];
  }
  if (digits == 0) return false;
  if (j < body.size() && (body[j] == 'e' || body[j] == 'E' || body[j] == 'd' || body[j] == 'D')) {
    text += 'e';
    ++j;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) text += body[j++];
    std::size_t exp_digits = 0;
    for (; j < body.size() && std::isdigit(static_cast<unsigned char>(body[j])); ++j, ++exp_digits) text += body[j];
    if (exp_digits == 0) return false;
  }
  if (j != body.size()) return false;
  double value = 0.0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity, underflow as zero, as a reader of numbers does.
    bool tiny = text.find("e-") != std::string::npos;
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
    return false;
  }
  *out = neg ? -value : value;
  return true;
}

}  // namespace

bool read_param_line(const ByteSource& next, Params& p, std::string* err) {
  std::int32_t* ints[7] = {&p.l, nullptr, &p.ntoss, &p.nsamp, &p.nw, &p.seed, &p.nblck};
  int line = 1;
  int index = 0;               // values read so far
  bool comma_pending = false;  // a comma has ended the previous value (or opened the input)
  auto fail = [&](const std::string& why) {
    *err = "cannot read the parameter line: value " + std::to_string(index + 1) + " (" + kParamNames[index] +
           ") on line " + std::to_string(line) + " " + why;
    return false;
  };
  while (index < 7) {
    int c = next();
    if (c == kInputError) {
      *err = std::string("cannot read the parameter line: standard input cannot be read: ") + std::strerror(errno);
      return false;
    }
    if (c < 0) {
      *err = "cannot read the parameter line: input ended after " + std::to_string(index) + " of the 7 values (" +
             kParamNames[index] + " is missing)";
      return false;
    }
    if (c == '\n') {
      ++line;
      continue;
    }
    if (is_blank(c)) continue;
    if (c == ',') {
      if (comma_pending || index == 0) return fail("is empty");
      comma_pending = true;
      continue;
    }
    // A value: everything up to the next separator or the end of input.
    std::string token(1, static_cast<char>(c));
    bool too_long = false;
    int end = -1;
    for (;;) {
      end = next();
      if (end < 0 || end == ',' || end == '\n' || is_blank(end)) break;
      if (token.size() < kMaxToken) token += static_cast<char>(end);
      else too_long = true;
    }
    if (too_long) return fail("is too long: \"" + shown(token) + "\"");
    if (index == 1) {
      if (!parse_real(token, &p.q)) return fail("is not a number: \"" + shown(token) + "\"");
    } else if (!parse_int(token, ints[index])) {
      bool digits_only = true;
      for (std::size_t i = (token[0] == '+' || token[0] == '-') ? 1 : 0; i < token.size(); ++i)
        digits_only = digits_only && std::isdigit(static_cast<unsigned char>(token[i]));
      bool has_digit = token.find_first_of("0123456789") != std::string::npos;
      return fail(digits_only && has_digit ? "is outside the 32-bit integer range: \"" + shown(token) + "\""
                                           : "is not an integer: \"" + shown(token) + "\"");
    }
    ++index;
    if (index == 7) break;
    if (end == '\n') ++line;
    if (end < 0) continue;  // reported as the end of input on the next turn
    // A comma may follow after blanks; one comma together with its blanks is one separator.
    comma_pending = end == ',';
  }
  return true;
}

void derive(Params& p) {
  p.v = static_cast<std::int64_t>(p.l) * p.l;
  // m: the largest integer not above q + 1e-6 (truncate, then step down for negative sums).
  double sum = p.q + 0.000001;
  if (std::isfinite(sum) && std::fabs(sum) < 2147483647.0) {
    auto t = static_cast<std::int32_t>(sum);
    if (t > sum) t -= 1;
    p.m = t;
  } else {
    p.m = 0;  // only for a q that the checks refuse before m is used
  }
  double k = p.q <= 2.000001 ? p.q : (std::log(p.q - 1.0) * (2.0 * (p.q - 1.0))) / (p.q - 2.0);
  p.pb = k / static_cast<double>(p.v);
  p.fpb = 1.0 / std::log(1.0 - p.pb);
  p.totsamp = static_cast<std::int64_t>(p.nsamp) * p.nblck;
}

std::int64_t seedtag_value(const Params& p) { return static_cast<std::int64_t>(p.l) * 1000000 + p.seed; }

std::string seedtag_digits(std::int64_t value) {
  std::string tag;
  if (value >= 0 && value <= 9999999999) {
    put_i(tag, value, 10, 10);
    return tag;
  }
  // Beyond the ten digits (L above 9999 with a large Seed, or a negative
  // sum): the number in full, at least ten digits, with its sign.
  const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  if (digits.size() < 10) digits.insert(0, 10 - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

void stamp_names(Params& p) {
  std::string qf, lf;
  put_f(qf, p.q, 4, 2);
  put_i(lf, p.l, 4, 4);
  const std::string tag = seedtag_digits(seedtag_value(p));
  p.ident.replace(1, 4, qf);
  p.ident.replace(6, 4, lf);
  p.datafile.replace(1, 4, qf);
  p.seedtag = tag + std::string(tag.size() < 20 ? 20 - tag.size() : 0, ' ');
}

std::string shared_name_warning(const Params& p) {
  if (p.seed >= 0 && p.seed < 1000000) return std::string();
  const std::int64_t value = seedtag_value(p);
  // Another pair with the same digits: the one with a seed of 0..999999
  // where there is one, else L one above (or below) with the seed moved by
  // a million.
  std::int64_t l = value / 1000000, seed = value % 1000000;
  if (value < 0) {
    const bool up = p.seed >= std::numeric_limits<std::int32_t>::min() + 1000000;
    l = p.l + (up ? 1 : -1);
    seed = p.seed + (up ? -1000000 : 1000000);
  }
  return "warning: with Seed " + std::to_string(p.seed) +
         " (outside 0 to 999999) the autocorrelation files' names, nor_cor.datSW_<column>_" + p.ident.substr(0, 6) +
         seedtag_digits(value) + ", are also those of other (L, Seed) pairs, L " + std::to_string(l) + " with Seed " +
         std::to_string(seed) + " among them";
}

}  // namespace cgpotts
