#include "rundir/params_line.h"

#include "input/checks.h"
#include "input/param_line.h"

namespace cgpotts::rundir {

bool check_line(const std::string& line, Params* p, std::string* why) {
  std::size_t at = 0;
  ByteSource next = [&] { return at < line.size() ? static_cast<unsigned char>(line[at++]) : -1; };
  *p = Params();
  if (!read_param_line(next, *p, why)) return false;
  for (; at < line.size(); ++at)
    if (line[at] != ' ' && line[at] != '\n') return *why = "more than the seven values on the parameter line", false;
  derive(*p);
  *why = tst_and_prt(*p);
  return why->empty();
}

}  // namespace cgpotts::rundir
