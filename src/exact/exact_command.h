// `cgpotts exact L q [--json]`: the exact equilibrium values at one size, as
// a table for people or as JSON for scripts.
#pragma once

#include <string>
#include <vector>

#include "exact/exact_values.h"

namespace cgpotts {

// The arguments of its usage line, after "cgpotts exact".
inline constexpr const char kExactArguments[] = "L q [--json]";

int exact_command(const std::vector<std::string>& args);

// The two forms of the output.
std::string exact_text(const ExactValues& e);
std::string exact_json(const ExactValues& e);

}  // namespace cgpotts
