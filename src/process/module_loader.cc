#include "process/module_loader.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "process/child_process.h"

namespace cgpotts {
namespace {

struct OpenedModule {
  void* handle = nullptr;
  std::string path, failure;
};

}  // namespace

void* module_symbol(const std::string& relative_path, const std::string& what, const char* symbol, std::string* err,
                    std::string* path) {
  static std::mutex lock;
  static std::map<std::string, OpenedModule> opened;
  const std::lock_guard<std::mutex> hold(lock);
  auto [at, first] = opened.try_emplace(relative_path);
  OpenedModule& m = at->second;
  if (first) {
    const std::string self = self_path();
    const std::string folder = self.substr(0, self.rfind('/'));
    m.path = folder + "/" + relative_path;
    m.handle = folder.empty() ? nullptr : ::dlopen(m.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m.handle == nullptr) {
      const char* why = folder.empty() ? "the program's own path is unknown" : ::dlerror();
      m.failure = "the " + what + " module '" + m.path + "' cannot be loaded: " + (why ? why : "unknown reason");
    }
  }
  if (path != nullptr) *path = m.path;
  if (m.handle == nullptr) {
    *err = m.failure;
    return nullptr;
  }
  void* entry = ::dlsym(m.handle, symbol);
  if (entry == nullptr) *err = "the " + what + " module '" + m.path + "' has no " + symbol;
  return entry;
}

}  // namespace cgpotts
