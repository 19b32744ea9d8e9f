// `cgpotts validate [--quick]`: runs the validation set and prints the
// comparisons and the verdict; exit status 0 when it passes, 1 when not.
#pragma once

#include <string>
#include <vector>

namespace cgpotts {

// The arguments of its usage line, after "cgpotts validate".
inline constexpr const char kValidateArguments[] = "[--quick]";

int validate_command(const std::vector<std::string>& args);

}  // namespace cgpotts
