// The program's modules: shared objects it opens with dlopen only when a
// command needs them (the HDF5 writer, the tools), so that a plain run loads
// only the libraries it uses. A module lies at a path relative to the
// program's own folder, the same in the build tree and in an installed
// prefix (../lib/cgpotts/NAME.so).
#pragma once

#include <string>

namespace cgpotts {

// The symbol `symbol` of the module at `relative_path` from the program's
// folder, which is opened at its first use and kept open (a failure to open
// it is kept too). `what` names the module in the reasons: null with one
// line in *err, "the WHAT module 'PATH' cannot be loaded: WHY" or "the WHAT
// module 'PATH' has no SYMBOL". The module's path in *path when not null.
void* module_symbol(const std::string& relative_path, const std::string& what, const char* symbol, std::string* err,
                    std::string* path = nullptr);

}  // namespace cgpotts
