// Fixed-field text formatting shared by every writer of the program.
//
// Each function appends one field to `out`, right-aligned in `w` columns.
// A value that does not fit fills the field with asterisks; a negative zero,
// and a negative value that rounds to zero, keep their minus sign; NaN and
// infinities are written as NaN, Infinity and -Infinity, right-aligned (Inf
// and -Inf in a field too narrow for the whole word).
// Rounding is round-to-nearest on the exact binary value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cgpotts {

// Integer in w columns (iW), or with at least m digits, zero-filled (iW.M).
void put_i(std::string& out, std::int64_t value, int w);
void put_i(std::string& out, std::int64_t value, int w, int m);

// Fixed point with d decimals (fW.D); a magnitude below 1 gets a 0 before the
// point when there is room for it.
void put_f(std::string& out, double value, int w, int d);

// Exponent form with d significant digits (eW.D): 0.ddddE+xx; an exponent
// beyond +-99 is written as a sign and three digits without the letter E.
void put_e(std::string& out, double value, int w, int d);

// Text right-aligned in w columns (aW); a text longer than w keeps its
// first w characters.
void put_a(std::string& out, std::string_view text, int w);

// n blanks (nX).
void put_x(std::string& out, int n);

// A fixed-length text without its trailing blanks: the name a file is opened under.
std::string trimmed(std::string_view text);

}  // namespace cgpotts
