// What `cgpotts --version` prints: the version, the capacities this build
// was compiled with, and the vector extensions it was built for and uses.
#pragma once

#include <string>

namespace cgpotts {

// Several lines, each ending in a newline.
std::string version_text();

}  // namespace cgpotts
