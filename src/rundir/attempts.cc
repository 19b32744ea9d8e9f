#include "rundir/attempts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "rundir/layout.h"

namespace cgpotts::rundir {
namespace fs = std::filesystem;

bool set_aside_attempt(const std::string& run_dir, std::string* attempt, std::string* err) {
  attempt->clear();
  std::vector<std::string> left;
  int last = 0;
  std::error_code ec;
  for (fs::directory_iterator it(run_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.rfind(kAttemptPrefix, 0) == 0) {
      const std::string k = n.substr(std::string(kAttemptPrefix).size());
      if (!k.empty() && k.size() < 9 && k.find_first_not_of("0123456789") == std::string::npos)
        last = std::max(last, std::stoi(k));
      continue;
    }
    if (n != kParamsFile && n != kLockFile) left.push_back(n);
  }
  if (ec) return *err = "cannot read '" + run_dir + "': " + ec.message(), false;
  if (left.empty()) return true;
  std::sort(left.begin(), left.end());
  *attempt = kAttemptPrefix + std::to_string(last + 1);
  const std::string to = run_dir + "/" + *attempt;
  if (::mkdir(to.c_str(), 0755) != 0) return *err = "cannot create '" + to + "': " + std::strerror(errno), false;
  for (const std::string& n : left)
    if (::rename((run_dir + "/" + n).c_str(), (to + "/" + n).c_str()) != 0)
      return *err = "cannot move '" + run_dir + "/" + n + "' to '" + to + "': " + std::strerror(errno), false;
  return true;
}

}  // namespace cgpotts::rundir
