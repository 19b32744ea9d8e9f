#include "run/tools_module.h"

#include "process/module_loader.h"

#ifndef CGPOTTS_TOOLS_MODULE
#error "CGPOTTS_TOOLS_MODULE: the tools module's path relative to the program's folder"
#endif

namespace cgpotts {

const ToolsModule* tools_module(std::string* err) {
  std::string path;
  const auto entry =
      reinterpret_cast<ToolsModuleEntry>(module_symbol(CGPOTTS_TOOLS_MODULE, "tools", kToolsModuleSymbol, err, &path));
  if (entry == nullptr) return nullptr;
  const ToolsModule* table = entry();
  if (table == nullptr || table->abi != kToolsModuleAbi) {
    *err = "the tools module '" + path + "' is of another version than the program";
    return nullptr;
  }
  return table;
}

}  // namespace cgpotts
