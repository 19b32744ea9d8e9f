/*
 * Screens a checkpoint's path in two ways: stat tells what already stands there, and a search
 * through the run's output names tells whether one of them leads to the same file. The order of
 * that list decides which name is reported when several match. Nothing here creates or changes a
 * file.
 */
#include "run/checkpoint_path.h"

#include <sys/stat.h>

#include <filesystem>

#include "corr/autocorr.h"
#include "input/param_line.h"
#include "text/fixed_field.h"

namespace cgpotts {
namespace {

const char* kind_of(mode_t m) {
  if (S_ISDIR(m)) return "a directory";
  if (S_ISFIFO(m)) return "a FIFO";
  if (S_ISCHR(m)) return "a character device";
  if (S_ISBLK(m)) return "a block device";
  if (S_ISSOCK(m)) return "a socket";
  return "not a regular file";
}

}  // namespace

bool checkpoint_path_usable(const std::string& path, std::string* err) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return true;  // absent (or unreachable: the lock says why)
  // stat follows symbolic links, so a link to a regular file passes.
  if (S_ISREG(st.st_mode)) return true;
  *err = "the checkpoint '" + path + "' is " + kind_of(st.st_mode) + "; give the name of a regular file";
  return false;
}

std::vector<std::string> run_output_names(const Params& p) {
  std::vector<std::string> names = {trimmed(p.datafile), trimmed(p.datafile1)};
  for (int c = 1; c <= 4; ++c) names.push_back(autocorr_file_name(c, p.ident, p.seedtag));
  return names;
}

std::string output_named_by(const std::string& checkpoint, const std::vector<std::string>& outputs) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path cp = fs::weakly_canonical(fs::absolute(checkpoint, ec), ec);
  for (const std::string& name : outputs) {
    if (name.empty()) continue;
    std::error_code e1;
    // File identity also catches hard links, which have different paths.
    if (fs::exists(checkpoint, e1) && fs::exists(name, e1) && fs::equivalent(checkpoint, name, e1)) return name;
    std::error_code e2;
    // Covers files not made yet: in /run, "./x" and "x" both become /run/x.
    const fs::path out = fs::weakly_canonical(fs::absolute(name, e2), e2);
    if (!ec && !e2 && out == cp) return name;
  }
  return "";
}

}  // namespace cgpotts
