// Fixed-field formatting: iW, iW.M, fW.D, eW.D, aW and nX.
//
// Digits come from std::to_chars with an explicit precision, which rounds the
// exact binary value to nearest (ties to even) and never depends on the locale
// or on the C library's printf.
#include "text/fixed_field.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace cgpotts {
namespace {

// Enough for the longest fixed-point text of a double (309 integer digits)
// with any precision the program uses; a longer request falls back to
// asterisks because to_chars reports the lack of room.
using DigitBuffer = std::array<char, 1024>;
constexpr int kMaxEDigits = 1000;

void put_stars(std::string& out, int w) {
  if (w > 0) out.append(static_cast<std::size_t>(w), '*');
}

void put_blanks(std::string& out, int n) {
  if (n > 0) out.append(static_cast<std::size_t>(n), ' ');
}

// NaN, Infinity or -Infinity right-aligned; the short form Inf is used when
// the field is too narrow for the whole word, asterisks when even that fails.
void put_non_finite(std::string& out, double value, int w) {
  std::string_view word;
  if (std::isnan(value)) {
    word = "NaN";
  } else {
    const bool negative = std::signbit(value);
    const int sign = negative ? 1 : 0;
    if (w >= 8 + sign) {
      word = negative ? "-Infinity" : "Infinity";
    } else {
      word = negative ? "-Inf" : "Inf";
    }
  }
  if (static_cast<int>(word.size()) > w) {
    put_stars(out, w);
    return;
  }
  put_blanks(out, w - static_cast<int>(word.size()));
  out += word;
}

}  // namespace

void put_i(std::string& out, std::int64_t value, int w) { put_i(out, value, w, 1); }

void put_i(std::string& out, std::int64_t value, int w, int m) {
  // The magnitude as unsigned, so the most negative value has one too.
  const bool negative = value < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::array<char, 24> digits;
  const auto res = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude);
  int ndigits = static_cast<int>(res.ptr - digits.data());
  // iW.0 writes a zero as blanks only: no digit is required.
  if (m == 0 && magnitude == 0) ndigits = 0;
  const int shown = ndigits > m ? ndigits : m;
  const int length = shown + (negative ? 1 : 0);
  if (length > w) {
    put_stars(out, w);
    return;
  }
  put_blanks(out, w - length);
  if (negative) out += '-';
  out.append(static_cast<std::size_t>(shown - ndigits), '0');
  out.append(digits.data(), static_cast<std::size_t>(ndigits));
}

void put_f(std::string& out, double value, int w, int d) {
  if (!std::isfinite(value)) {
    put_non_finite(out, value, w);
    return;
  }
  // The sign comes from the bit, so -0.0 and negatives that round to zero
  // keep it.
  const bool negative = std::signbit(value);
  DigitBuffer buf;
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value), std::chars_format::fixed, d);
  if (res.ec != std::errc{}) {
    put_stars(out, w);
    return;
  }
  std::string_view digits(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  // to_chars writes no point for precision 0; the field always has one.
  const bool add_point = d == 0;
  int length = static_cast<int>(digits.size()) + (add_point ? 1 : 0) + (negative ? 1 : 0);
  // A magnitude below 1 drops its leading zero when the field has no room
  // for it (-0.5 in f4.2 is "-.50").
  if (length > w && digits.size() > 1 && digits[0] == '0' && digits[1] == '.') {
    digits.remove_prefix(1);
    --length;
  }
  if (length > w) {
    put_stars(out, w);
    return;
  }
  put_blanks(out, w - length);
  if (negative) out += '-';
  out += digits;
  if (add_point) out += '.';
}

void put_e(std::string& out, double value, int w, int d) {
  if (!std::isfinite(value)) {
    put_non_finite(out, value, w);
    return;
  }
  // Both digit buffers hold d plus a few characters; a larger d than any
  // field of the program fills the field with asterisks instead.
  if (d < 1 || d > kMaxEDigits) {
    put_stars(out, w);
    return;
  }
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  // d significant digits d1..dd and the exponent of 0.d1d2... x 10^exponent.
  DigitBuffer buf;
  char* const mantissa = buf.data();
  int exponent = 0;
  if (magnitude == 0.0) {
    std::fill_n(mantissa, d, '0');
  } else {
    // Scientific form d1.d2...dd e+xx: rounding that carries (9.99... to
    // 10.0) is already folded into to_chars' exponent, so the shift by one
    // below sees the final one.
    std::array<char, 1100> sci;
    const auto res =
        std::to_chars(sci.data(), sci.data() + sci.size(), magnitude, std::chars_format::scientific, d - 1);
    if (res.ec != std::errc{}) {
      put_stars(out, w);
      return;
    }
    const std::string_view text(sci.data(), static_cast<std::size_t>(res.ptr - sci.data()));
    const std::size_t e_pos = text.find('e');
    int n = 0;
    for (std::size_t k = 0; k < e_pos; ++k) {
      if (text[k] != '.') mantissa[n++] = text[k];
    }
    int ten_power = 0;
    std::from_chars(text.data() + e_pos + 1 + (text[e_pos + 1] == '+' ? 1 : 0), text.data() + text.size(), ten_power);
    exponent = ten_power + 1;
  }
  // The exponent part: E+xx up to two digits, +xxx (no letter) for three.
  std::array<char, 8> exp_text;
  int exp_len = 0;
  const int exp_mag = exponent < 0 ? -exponent : exponent;
  if (exp_mag <= 99) exp_text[exp_len++] = 'E';
  exp_text[exp_len++] = exponent < 0 ? '-' : '+';
  if (exp_mag > 99) exp_text[exp_len++] = static_cast<char>('0' + exp_mag / 100);
  exp_text[exp_len++] = static_cast<char>('0' + exp_mag / 10 % 10);
  exp_text[exp_len++] = static_cast<char>('0' + exp_mag % 10);

  // sign, "0", ".", d digits, exponent; the leading 0 goes first when short.
  int length = (negative ? 1 : 0) + 1 + 1 + d + exp_len;
  bool lead_zero = true;
  if (length > w) {
    lead_zero = false;
    --length;
  }
  if (length > w) {
    put_stars(out, w);
    return;
  }
  put_blanks(out, w - length);
  if (negative) out += '-';
  if (lead_zero) out += '0';
  out += '.';
  out.append(mantissa, static_cast<std::size_t>(d));
  out.append(exp_text.data(), static_cast<std::size_t>(exp_len));
}

void put_a(std::string& out, std::string_view text, int w) {
  if (w <= 0) return;
  const auto width = static_cast<std::size_t>(w);
  if (text.size() >= width) {
    out += text.substr(0, width);
    return;
  }
  put_blanks(out, w - static_cast<int>(text.size()));
  out += text;
}

void put_x(std::string& out, int n) { put_blanks(out, n); }

std::string trimmed(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

}  // namespace cgpotts
