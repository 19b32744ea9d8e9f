// campaign init PLAN DIR: the campaign directory with the plan and one
// directory per run holding its parameter line. Checks everything before
// writing anything; never changes a run that exists.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "campaign/campaign_command.h"
#include "campaign/plan.h"
#include "cli/command_line.h"
#include "process/process_status.h"
#include "text/replace_file.h"
#include "rundir/layout.h"
#include "rundir/params_line.h"
#include "rundir/run_folder.h"
#include "text/read_text.h"

namespace cgpotts::campaign {
namespace fs = std::filesystem;
namespace {

constexpr const char* kName = "cgpotts campaign init";

// Returns the verb's failure status, so that a caller can report and leave in one statement.
int fail(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", kName, why.c_str());
  return 1;
}

// The new run directories appear whole: each is made under a hidden name
// and filled, all are flushed to disk at once, then each is renamed into
// place. On a failure the hidden ones are removed again.
bool make_run_dirs(const std::string& runs_dir, const std::vector<const PlannedRun*>& runs, std::string* err) {
  std::vector<std::string> made;
  auto undo = [&] {
    std::error_code ec;
    for (const std::string& tmp : made) fs::remove_all(tmp, ec);
    return false;
  };
  for (const PlannedRun* run : runs) {
    const std::string tmp = runs_dir + "/.new." + run->name + "." + std::to_string(::getpid());
    if (::mkdir(tmp.c_str(), 0755) != 0) return *err = "cannot create '" + tmp + "': " + std::strerror(errno), undo();
    made.push_back(tmp);
    if (!write_new_file(tmp + "/" + rundir::kParamsFile, run->line + "\n", err)) return undo();
  }
  const int fd = ::open(runs_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::syncfs(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced) return *err = "cannot flush '" + runs_dir + "' to disk: " + std::strerror(errno), undo();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::string dir = runs_dir + "/" + runs[i]->name;
    if (::rename(made[i].c_str(), dir.c_str()) != 0) {
      *err = "cannot rename '" + made[i] + "' to '" + dir + "': " + std::strerror(errno);
      made.erase(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(i));
      return undo();
    }
  }
  return true;
}

// Removes what an init killed part-way left in runs/: the hidden folders
// of processes that are gone (.new.<name>.<pid>).
void remove_stale_new_dirs(const std::string& runs_dir) {
  std::error_code ec;
  for (fs::directory_iterator it(runs_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    const std::size_t dot = n.rfind('.');
    if (n.rfind(".new.", 0) != 0 || dot < 5) continue;
    const std::string pid = n.substr(dot + 1);
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (process_alive(std::stol(pid))) continue;
    std::error_code rm;
    fs::remove_all(it->path(), rm);
  }
}

}  // namespace

int init_verb(const std::vector<std::string>& args) {
  cli::CommandLine cmd(kName, verb_usage(kName),
                       "Creates a campaign directory from a plan, or adds the plan's new runs to it.");
  CLI::App& app = cmd.app();
  std::string plan_file, dir;
  app.add_option("PLAN", plan_file, "the plan (TOML)")->required();
  app.add_option("DIR", dir, "the campaign directory")->required();
  if (int status = cmd.parse(args); status != cli::kGoOn) return status;

  std::string text, err;
  if (!read_text(plan_file, &text))
    return fail("cannot read the plan '" + plan_file + "': " +
                (errno == EINVAL  ? std::string("not a regular file")
                 : errno == EFBIG ? std::string("far larger than a plan")
                                  : std::string(std::strerror(errno))));
  Plan plan;
  if (!parse_plan(text, plan_file, &plan, &err)) return fail(err);
  const std::vector<PlannedRun> runs = planned_runs(plan);

  // Every run through the program's own checks first.
  std::vector<std::string> refused;
  for (const PlannedRun& r : runs) {
    Params p;
    std::string why;
    if (!rundir::check_line(r.line, &p, &why)) refused.push_back(r.name + " (" + r.line + "): " + why);
  }
  if (!refused.empty()) {
    std::fprintf(stderr, "%s: %zu of the plan's %zu runs are refused by the parameter checks; nothing is created:\n",
                 kName, refused.size(), runs.size());
    for (const std::string& line : refused) std::fprintf(stderr, "  %s\n", line.c_str());
    return 1;
  }

  // What is there already.
  std::error_code ec;
  const std::string runs_dir = dir + "/" + rundir::kRunsFolder, plan_copy = dir + "/" + rundir::kPlanFile;
  const bool existing = fs::exists(plan_copy, ec);
  if (!existing && fs::exists(dir, ec) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec)))
    return fail("'" + dir + "' exists and is not a campaign directory (no plan.toml); give a new or empty directory");
  std::map<std::string, std::string> line_of, name_of_line;  // existing runs
  if (existing) {
    std::vector<rundir::RunFolder> there;
    if (!rundir::list_run_folders(dir, &there, &err)) return fail(err);
    for (const rundir::RunFolder& r : there) {
      if (r.line.empty()) return fail("the existing run directory '" + r.dir + "' is damaged: " + r.reason);
      line_of[r.name] = r.line;
      name_of_line.emplace(r.line, r.name);
    }
  }
  std::vector<const PlannedRun*> added;
  std::vector<std::string> conflicts, kept_elsewhere;
  std::size_t present = 0;
  for (const PlannedRun& r : runs) {
    auto it = line_of.find(r.name);
    if (it != line_of.end()) {
      if (it->second == r.line) ++present;
      else conflicts.push_back(r.name + ": the plan gives '" + r.line + "', the run there has '" + it->second + "'");
      continue;
    }
    auto same = name_of_line.find(r.line);
    if (same != name_of_line.end()) {
      ++present;
      kept_elsewhere.push_back(r.name + " is the existing run " + same->second);
      continue;
    }
    added.push_back(&r);
  }
  if (!conflicts.empty()) {
    std::fprintf(stderr, "%s: the plan would change %zu existing runs of '%s'; nothing is changed:\n", kName,
                 conflicts.size(), dir.c_str());
    for (const std::string& line : conflicts) std::fprintf(stderr, "  %s\n", line.c_str());
    return 1;
  }
  // The plan kept in the campaign describes all of its runs: one that
  // leaves some out would replace it with a plan of part of them.
  std::set<std::string> planned_names, planned_lines;
  for (const PlannedRun& r : runs) planned_names.insert(r.name), planned_lines.insert(r.line);
  std::vector<std::string> left_out;
  for (const auto& [name, line] : line_of)
    if (!planned_names.count(name) && !planned_lines.count(line)) left_out.push_back(name + " (" + line + ")");
  if (!left_out.empty()) {
    std::fprintf(stderr,
                 "%s: the plan leaves out %zu existing runs of '%s'; a plan adds runs to a campaign and drops none: "
                 "give one that holds them too (nothing is changed):\n",
                 kName, left_out.size(), dir.c_str());
    for (std::size_t i = 0; i < left_out.size() && i < 10; ++i) std::fprintf(stderr, "  %s\n", left_out[i].c_str());
    if (left_out.size() > 10) std::fprintf(stderr, "  and %zu more\n", left_out.size() - 10);
    return 1;
  }

  // Now the writing: the runs first and the plan last, so that a folder
  // with a plan is a whole campaign; on a failure what this init made is
  // removed again.
  const bool made_dir = !fs::exists(dir, ec), made_runs = !fs::exists(runs_dir, ec);
  auto undo = [&](const std::string& why) {
    std::error_code rm;
    for (const PlannedRun* r : added) fs::remove_all(runs_dir + "/" + r->name, rm);
    if (made_runs) fs::remove(runs_dir, rm);
    if (made_dir) fs::remove(dir, rm);
    return fail(why);
  };
  fs::create_directories(runs_dir, ec);
  if (ec) return undo("cannot create '" + runs_dir + "': " + ec.message());
  remove_stale_new_dirs(runs_dir);
  if (!make_run_dirs(runs_dir, added, &err)) return undo(err);
  std::string old_plan;
  if (!existing || !read_text(plan_copy, &old_plan) || old_plan != text)
    if (!replace_file(plan_copy, text, &err)) return undo(err);
  for (const std::string& line : kept_elsewhere) std::printf("%s\n", line.c_str());
  std::printf("campaign '%s': %zu runs in the plan, %zu new, %zu there already\n", dir.c_str(), runs.size(),
              added.size(), present);
  return 0;
}

}  // namespace cgpotts::campaign
