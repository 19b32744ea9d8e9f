// A tools module of another layout than the program's (run/tools_module.h),
// or, built with CGPOTTS_NO_ENTRY, one without the entry: the program must
// refuse either with one line rather than call into it.
#include "run/tools_module.h"

#ifndef CGPOTTS_NO_ENTRY
extern "C" __attribute__((visibility("default"))) const cgpotts::ToolsModule* cgpotts_tools_module() {
  static const cgpotts::ToolsModule table = {cgpotts::kToolsModuleAbi + 1, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &table;
}
#else
extern "C" __attribute__((visibility("default"))) int cgpotts_something_else() { return 0; }
#endif
