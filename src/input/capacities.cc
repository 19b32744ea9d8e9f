// The build's capacities as users read them.
#include <cstdint>

#include "input/capacities.h"

namespace cgpotts {

std::string capacities_text() {
  const std::int64_t v = static_cast<std::int64_t>(MxL) * MxL;
  return "L up to " + std::to_string(MxL) + " (V up to " + std::to_string(v) + "), up to " + std::to_string(MxSamp) +
         " samples per run (Nsamp*NBlck)";
}

}  // namespace cgpotts
