#include "rundir/layout.h"

namespace cgpotts::rundir {

std::string run_folder_path(const std::string& campaign_dir, const std::string& name) {
  return campaign_dir + "/" + kRunsFolder + "/" + name;
}

std::string failure_record_path(const std::string& campaign_dir, const std::string& name) {
  return campaign_dir + "/" + kFailedFolder + "/" + name;
}

bool split_run_path(const std::string& run_dir, std::string* campaign_dir, std::string* name) {
  std::string path = run_dir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return false;
  *name = path.substr(slash + 1);
  std::string runs = path.substr(0, slash);
  const std::size_t up = runs.rfind('/');
  const std::string last = up == std::string::npos ? runs : runs.substr(up + 1);
  if (last != kRunsFolder || name->empty() || *name == "." || *name == "..") return false;
  *campaign_dir = up == std::string::npos ? std::string(".") : runs.substr(0, up == 0 ? 1 : up);
  return true;
}

}  // namespace cgpotts::rundir
