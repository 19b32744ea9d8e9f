// Reading the parameter line: seven values in free form (L, q, Ntoss, Nsamp,
// nw, Seed, NBlck), separated by commas and/or blanks and possibly spread over
// several lines; reading stops right after the seventh value.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "input/params.h"

namespace cgpotts {

inline constexpr const char* kPrompt = " L, q, Ntoss, Nsamp, nw, Seed, NBlck\n";

// A source of input bytes: returns the next byte, -1 at the end of input, or
// kInputError when the input cannot be read (errno says why).
using ByteSource = std::function<int()>;
inline constexpr int kInputError = -2;

// Reads the seven values into p. Consumes bytes only up to the end of the
// seventh value (and the one separator after it). On unreadable input returns
// false with a one-line reason in *err naming the value and its position.
bool read_param_line(const ByteSource& next, Params& p, std::string* err);

// The derived constants V, m, pb, fpb, totsamp, then the stamped names.
void derive(Params& p);
void stamp_names(Params& p);

// The digits of the run tag, L*1000000 + Seed: ten digits with leading
// zeros where the value has room in them (0 to 9999999999), else the number
// in full (its sign, at least ten digits).
std::string seedtag_digits(std::int64_t value);

// Names are unique to (L, Seed) for seeds 0 to 999999; for any other seed,
// a one-line warning (without a program prefix) that the autocorrelation
// files' name is shared, naming another pair that gives it. Empty for a
// seed of 0 to 999999.
std::string shared_name_warning(const Params& p);

}  // namespace cgpotts
