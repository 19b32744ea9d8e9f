// cgpotts: Monte Carlo simulation of the critical q-state Potts model on the
// complete graph by Swendsen-Wang cluster sweeps. Reads one parameter line
// from standard input; see README.md.
#include <cstdio>
#include <cstring>
#include <memory>

#include "run/driver.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr, "cgpotts: unknown argument '%s' (the program reads its parameters from standard input)\n",
                 argv[1]);
    return cgpotts::kExitInput;
  }
  auto rs = std::make_unique<cgpotts::RunState>();
  cgpotts::SystemClock clock;
  cgpotts::ByteSource input = [] { return std::getc(stdin); };
  return cgpotts::run_program(*rs, input, clock);
}
