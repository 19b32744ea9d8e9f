// campaign run DIR: every run that is not complete (and not running), on
// GNU parallel or as a SLURM job array.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "campaign/campaign_command.h"
#include "campaign/engines.h"
#include "text/replace_file.h"
#include "campaign/status_report.h"
#include "cli/command_line.h"
#include "process/child_process.h"
#include "process/process_status.h"
#include "rundir/layout.h"
#include "rundir/run_folder.h"
#include "rundir/run_folder_lock.h"
#include "text/output_file.h"
#include "text/read_text.h"
#include "text/split_text.h"

namespace cgpotts::campaign {
namespace fs = std::filesystem;
namespace {

constexpr const char* kName = "cgpotts campaign run";

// Returns the status it is given, so that a caller can report and leave in one statement. In the
// calls below, 1 is for a campaign that cannot be used, 2 for options that do not fit together,
// and 3 for trouble from the moment an engine is being prepared or started.
int fail(const std::string& why, int status = 1) {
  std::fprintf(stderr, "%s: %s\n", kName, why.c_str());
  return status;
}

volatile sig_atomic_t g_signalled = 0;  // the last stop signal that came since the first engine started
volatile sig_atomic_t g_signals = 0;    // how many came

// From the first engine on, a stop signal is noted here instead of ending
// this process (run_child passes it on to a running engine first).
void note_stop(int sig) {
  g_signalled = sig;
  g_signals = g_signals + 1;
}

// The run-one processes below `engine` (the jobs of GNU parallel), from
// /proc. Parallel starts a job through a shell, which may stay between them
// rather than exec the command (dash does, for parallel started where no
// shell of the user's is found: from cron, nohup or a program): every
// descendant is looked at, down to the first run-one of each branch.
std::vector<pid_t> run_one_jobs(pid_t engine) {
  std::multimap<long, long> children;  // parent -> child
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::stol(n);
    if (const std::optional<ProcessStatus> s = process_status(pid)) children.emplace(s->ppid, pid);
  }
  std::vector<pid_t> found;
  std::vector<long> below = {engine};
  std::set<long> seen;
  while (!below.empty()) {
    const long parent = below.back();
    below.pop_back();
    for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
      const long pid = it->second;
      if (!seen.insert(pid).second) continue;
      std::string cmdline;
      if (read_text("/proc/" + std::to_string(pid) + "/cmdline", &cmdline) &&
          cmdline.find(std::string("\0campaign\0run-one\0", 18)) != std::string::npos)
        found.push_back(static_cast<pid_t>(pid));
      else below.push_back(pid);
    }
  }
  return found;
}

// Runs argv (found on PATH) and waits for it, passing INT, TERM and HUP on.
// The engine dies with this process: it gets TERM when this one ends, even
// by SIGKILL (and so stops its jobs, which save). With `direct` it runs in
// a process group of its own, so that a Ctrl-C reaches this process alone,
// and each of its run-one jobs gets the stop signal from here. With `in`
// the child reads that text on its standard input; with `out` its
// standard output is captured there. Returns the exit status, 128 + signal
// when killed, or -1 when it cannot start (*err says why).
int run_engine(const std::vector<std::string>& args, const std::string* in, std::string* out, std::string* err,
               bool direct = false) {
  const std::vector<int> stops = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction sa {};
  sa.sa_handler = note_stop;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int sig : stops) sigaction(sig, &sa, nullptr);
  // An engine that ends before it has read its input must not kill us.
  ::signal(SIGPIPE, SIG_IGN);
  ChildSpec spec;
  spec.argv = args;
  if (in) spec.stdin_text = *in;
  spec.capture_stdout = out;
  spec.forward = stops;
  // GNU parallel stops every job with its --term-seq (TERM) whatever it got
  // itself, and on HUP waits for its jobs to finish: with its jobs on this
  // host, it is told to start no more (HUP) and each job gets the very
  // signal that came (from the watch below). SLURM's tools, and parallel
  // with other hosts, get it as TERM (HUP: stop, as TERM does).
  if (direct) spec.forward_as = SIGHUP;
  else spec.hup_as_term = true;
  spec.parent_death_signal = SIGTERM;
  spec.own_group = direct;
  int passed = 0;        // signals passed on to the jobs
  std::set<pid_t> told;  // jobs told of the last of them
  if (direct)
    spec.while_running = [&](pid_t engine) {
      if (g_signals == 0) return;
      // Each job once for each signal that came; jobs that parallel was
      // starting as the first came are found on the next turn.
      if (g_signals != passed) {
        if (passed == 0) {
          const int sig = g_signalled;
          std::printf("%s: %s: each run saves and stops; no more are started\n", kName,
                      sig == SIGINT   ? "SIGINT"
                      : sig == SIGHUP ? "SIGHUP"
                                      : "SIGTERM");
          std::fflush(stdout);
        }
        passed = g_signals;
        told.clear();
      }
      for (const pid_t job : run_one_jobs(engine))
        if (told.insert(job).second) ::kill(job, g_signalled);
    };
  const ChildResult r = run_child(spec);
  if (r.status < 0) *err = r.start_error;
  return r.status;
}

// GNU parallel's --sshlogin ([@groups/][N/][ssh command and its options ]
// [user@]host[:port], several separated by commas, or ':') reaches a shell
// on its way to ssh: it is passed as one argument of words made only of
// characters that no shell reads as anything but themselves.
bool plain_sshlogin(const std::string& login, std::string* why) {
  static constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-@:/,+=#[]~ ";
  if (login.find_first_not_of(' ') == std::string::npos) return *why = "is empty", false;
  if (login[0] == '-') return *why = "begins with '-' (GNU parallel would read logins from standard input)", false;
  const std::size_t bad = login.find_first_not_of(kPlain);
  if (bad == std::string::npos) return true;
  const unsigned char c = static_cast<unsigned char>(login[bad]);
  char shown[16];
  std::snprintf(shown, sizeof shown, c >= 0x20 && c < 0x7f ? "'%c'" : "byte 0x%02x", c);
  *why = std::string("has ") + shown + " at " + std::to_string(bad + 1) +
         ": a login is [N/][ssh command and options ][user@]host[:port] or ':', in letters, digits, spaces and "
         "._-@:/,+=#[]~";
  return false;
}

// The runs GNU parallel was given and ended without starting (a program
// that cannot be executed there, a host that cannot be reached): each is
// recorded failed with the reason, from the lines its joblog gained.
void record_unstarted(const EngineSettings& s, const std::string& joblog, std::size_t joblog_before,
                      int parallel_status) {
  std::string text;
  std::map<std::size_t, std::pair<std::string, std::string>> ended;  // seq -> (exit value, host)
  if (read_text(joblog, &text) && text.size() > joblog_before) {
    std::istringstream lines(text.substr(joblog_before));
    for (std::string line; std::getline(lines, line);) {
      const std::vector<std::string> f = split_text(line, '\t');
      if (f.size() < 9 || f[0].empty() || f[0].size() > 9 || f[0].find_first_not_of("0123456789") != std::string::npos)
        continue;
      ended[std::stoul(f[0])] = {f[6], f[1]};
    }
  }
  for (std::size_t i = 0; i < s.runs.size(); ++i) {
    const rundir::RunFolder r = rundir::read_run_folder(s.campaign_dir, s.runs[i]);
    if (r.state != rundir::RunState::kPending) continue;
    auto it = ended.find(i + 1);
    std::string status = "1", why;
    if (it != ended.end()) {
      const auto& [value, host] = it->second;
      if (!value.empty() && value.size() < 4 && value.find_first_not_of("0123456789") == std::string::npos &&
          value != "0")
        status = value;
      why = "not started: GNU parallel's job for it ended with exit status " + value +
            (host.empty() || host == ":" ? std::string() : " on host " + host) + " before the run began (see '" +
            joblog + "')";
    } else {
      why = "not started: GNU parallel ended (exit status " + std::to_string(parallel_status) + ") without starting it";
    }
    std::string err;
    ::mkdir((s.campaign_dir + "/failed").c_str(), 0755);
    if (!replace_file(rundir::failure_record_path(s.campaign_dir, s.runs[i]), status + "\n" + why + "\n", &err))
      std::fprintf(stderr, "%s: %s\n", kName, err.c_str());
  }
}

int run_parallel(const EngineSettings& s, bool dry_run) {
  const std::string joblog = s.campaign_dir + "/joblog";
  // GNU parallel reads {}, {.}, {=perl=} and the like anywhere in the
  // command's words, quoted or not: a program path holding them would be
  // expanded, or run as Perl.
  if (s.program.find_first_of("{}") != std::string::npos)
    return fail("the program's path '" + s.program +
                    "' holds a brace, which GNU parallel would read as a replacement string; run the program from "
                    "a path without braces",
                1);
  const std::vector<std::string> argv = parallel_argv(s, joblog);
  std::string list;
  for (const std::string& name : s.runs) list += rundir::run_folder_path(s.campaign_dir, name) + '\0';
  if (dry_run) {
    std::printf("%s\n", shown_command(argv).c_str());
    std::printf("# on its standard input: the %zu run directories, each ended by a NUL\n", s.runs.size());
    for (const std::string& name : s.runs)
      std::printf("#   %s\n", rundir::run_folder_path(s.campaign_dir, name).c_str());
    return 0;
  }
  std::printf("%s: %zu runs on GNU parallel (joblog '%s')\n", kName, s.runs.size(), joblog.c_str());
  std::fflush(stdout);
  std::string err;
  struct stat st {};
  const std::size_t joblog_before = ::stat(joblog.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
  const bool local = s.hosts_file.empty() && s.sshlogins.empty();
  const int status = run_engine(argv, &list, nullptr, &err, local);
  if (status < 0) return fail(err, 3);
  // Runs not started after a stop are left pending; any other run that did
  // not start never will by running again.
  if (g_signalled == 0) record_unstarted(s, joblog, joblog_before, status);
  return 0;
}

// The runs of this campaign's job arrays that SLURM still holds (pending,
// running or requeued), from the run list kept for each array
// (slurm/job-<id>.runs) and squeue. The lists of arrays that are gone are
// removed. When squeue cannot tell, says so and returns none.
std::set<std::string> queued_runs(const std::string& slurm_dir, std::string* arrays, bool dry_run) {
  std::set<std::string> queued;
  std::map<std::string, std::vector<std::string>> lists;  // job id -> run names by task
  std::error_code ec;
  for (fs::directory_iterator it(slurm_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.rfind("job-", 0) != 0 || n.size() <= 9 || n.substr(n.size() - 5) != ".runs") continue;
    const std::string job = n.substr(4, n.size() - 9);
    if (job.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string text;
    if (!read_text(it->path().string(), &text)) continue;
    std::vector<std::string>& names = lists[job];
    for (std::size_t at = 0, nul; (nul = text.find('\0', at)) != std::string::npos; at = nul + 1)
      names.push_back(text.substr(at, nul - at));
  }
  if (lists.empty()) return queued;
  std::string out, err;
  const int status = run_engine({"squeue", "--noheader", "--array", "--format=%F %K"}, nullptr, &out, &err);
  if (status != 0) {
    std::fprintf(stderr, "%s: squeue cannot tell which earlier tasks are still queued (%s); submitting all\n", kName,
                 status < 0 ? err.c_str() : ("exit status " + std::to_string(status)).c_str());
    return queued;
  }
  std::set<std::string> live;
  std::istringstream lines(out);
  std::string job, task;
  while (lines >> job >> task) {
    auto it = lists.find(job);
    if (it == lists.end()) continue;
    live.insert(job);
    char* end = nullptr;
    const unsigned long k = std::strtoul(task.c_str(), &end, 10);
    if (end != task.c_str() && *end == '\0' && k < it->second.size()) queued.insert(it->second[k]);
  }
  for (const auto& [id, names] : lists) {
    if (live.count(id)) *arrays += (arrays->empty() ? "" : ", ") + id;
    else if (!dry_run) ::unlink((slurm_dir + "/job-" + id + ".runs").c_str());  // a dry run changes nothing
  }
  return queued;
}

int run_slurm(const EngineSettings& s, bool dry_run) {
  const std::string dir = s.campaign_dir + "/slurm";
  std::error_code ec;
  if (!dry_run) {
    fs::create_directories(dir, ec);
    if (ec) return fail("cannot create '" + dir + "': " + ec.message(), 3);
  }
  for (std::size_t first = 0, part = 1; first < s.runs.size(); first += kMaxArrayTasks, ++part) {
    const std::size_t count = std::min(kMaxArrayTasks, s.runs.size() - first);
    const std::string script_path = dir + (part == 1 ? "/array.sbatch" : "/array-" + std::to_string(part) + ".sbatch");
    const std::string script = sbatch_script(s, first, count);
    const std::vector<std::string> argv = sbatch_argv(s, script_path);
    if (dry_run) {
      std::printf("# %s, submitted with:\n# %s\n%s", script_path.c_str(), shown_command(argv).c_str(), script.c_str());
      continue;
    }
    std::string err, out;
    if (!replace_file(script_path, script, &err)) return fail(err, 3);
    const int status = run_engine(argv, nullptr, &out, &err);
    if (status < 0) return fail(err, 3);
    if (status != 0)
      return fail("sbatch refused '" + script_path + "' (exit status " + std::to_string(status) + ")", 3);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    const std::string job = out.substr(0, out.find(';'));
    std::printf("%s: submitted job array %s (%zu tasks) from '%s'\n", kName, job.c_str(), count, script_path.c_str());
    std::string note, list;
    append_to_file(dir + "/jobs", job + " " + script_path + " " + std::to_string(count) + "\n", &note);
    for (std::size_t i = first; i < first + count; ++i) list += s.runs[i] + '\0';
    if (!job.empty() && job.find_first_not_of("0123456789") == std::string::npos &&
        !replace_file(dir + "/job-" + job + ".runs", list, &note))
      std::fprintf(stderr, "%s: %s\n", kName, note.c_str());
  }
  return 0;
}

}  // namespace

int run_verb(const std::vector<std::string>& args) {
  cli::CommandLine cmd(kName, verb_usage(kName), "Runs every run of a campaign that is not complete.");
  CLI::App& app = cmd.app();
  std::string dir, engine = "parallel", hosts;
  std::vector<std::string> logins;
  int jobs = 0, threads = 1;
  bool dry_run = false;
  app.add_option("DIR", dir, "the campaign directory")->required();
  app.add_option("--engine", engine, "parallel (GNU parallel, the default) or slurm (a job array)")
      ->check(CLI::IsMember({"parallel", "slurm"}));
  app.add_option("-j,--jobs", jobs, "parallel: runs at once (default: one per processor); slurm: cap on tasks at once")
      ->check(CLI::Range(1, 100000));
  app.add_option("--threads", threads, "parallel: threads of each run (default 1)")->check(CLI::Range(1, 1024));
  app.add_option("--hosts", hosts, "parallel: file of ssh logins of the hosts sharing DIR (--slf)")
      ->check(CLI::ExistingFile);
  app.add_option(
      "--sshlogin", logins,
      "parallel: a GNU parallel sshlogin such as 4/user@host or '2/ssh -p 2222 host' (repeatable; ':' is this "
      "host)");
  app.add_flag("--dry-run", dry_run, "show what would be started (the sbatch script) and start nothing");
  if (int status = cmd.parse(args); status != cli::kGoOn) return status;
  if (engine == "slurm" && (!hosts.empty() || !logins.empty() || threads != 1))
    return fail("--hosts, --sshlogin and --threads are for the parallel engine (slurm: see the plan's [slurm] table)",
                2);
  for (const std::string& login : logins)
    if (std::string why; !plain_sshlogin(login, &why)) return fail("--sshlogin '" + login + "' " + why, 2);

  std::error_code ec;
  EngineSettings s;
  s.campaign_dir = fs::absolute(dir, ec).lexically_normal().string();
  while (s.campaign_dir.size() > 1 && s.campaign_dir.back() == '/') s.campaign_dir.pop_back();
  s.program = self_path();
  if (s.program.empty()) return fail("cannot find the program's own path");
  s.jobs = jobs;
  s.threads = threads;
  if (!hosts.empty()) s.hosts_file = fs::absolute(hosts, ec).string();
  s.sshlogins = logins;

  std::string text, err;
  const std::string plan_file = s.campaign_dir + "/" + rundir::kPlanFile;
  if (!rundir::is_campaign_dir(dir, &err)) return fail(err, kExitNotACampaign);
  if (!read_text(plan_file, &text)) return fail("cannot read '" + plan_file + "'");
  Plan plan;
  if (!parse_plan(text, plan_file, &plan, &err)) return fail(err);
  s.checkpoint_every = plan.checkpoint_every;
  s.series = plan.series;
  s.tau_s = plan.tau_s;
  s.slurm = plan.slurm;

  std::vector<rundir::RunFolder> runs;
  if (!rundir::list_run_folders(s.campaign_dir, &runs, &err)) return fail(err);
  if (runs.empty()) return fail("'" + dir + "' has no runs (campaign init makes them from the plan)");
  std::vector<std::string> refused;
  std::size_t running = 0;
  for (const rundir::RunFolder& r : runs) {
    if (!r.params_ok || r.cause == rundir::Cause::kNameMismatch) refused.push_back(r.name + ": " + r.reason);
    else if (r.state == rundir::RunState::kRunning) ++running;
    else if (r.state != rundir::RunState::kComplete) s.runs.push_back(r.name);
  }
  if (!refused.empty()) {
    std::fprintf(stderr, "%s: %zu run directories are damaged; nothing is started:\n", kName, refused.size());
    for (const std::string& line : refused) std::fprintf(stderr, "  %s\n", line.c_str());
    return 1;
  }
  if (s.runs.empty()) {
    std::printf("%s: nothing to run (%s)\n", kName, counts_line(runs).c_str());
    return 0;
  }
  if (running > 0 && !dry_run)
    std::printf("%s: %zu runs are running already and are left to the process that runs them\n", kName, running);
  if (engine == "slurm") {
    // Runs that an earlier array still holds are left to it.
    std::string arrays;
    const std::set<std::string> queued = queued_runs(s.campaign_dir + "/slurm", &arrays, dry_run);
    std::vector<std::string> left;
    for (const std::string& name : s.runs)
      if (!queued.count(name)) left.push_back(name);
    if (left.size() < s.runs.size())
      std::printf("%s: %zu runs are queued or running in job array %s and are left to it\n", kName,
                  s.runs.size() - left.size(), arrays.c_str());
    s.runs = left;
    if (s.runs.empty()) {
      std::printf("%s: nothing to submit\n", kName);
      return 0;
    }
  }
  const int status = engine == "slurm" ? run_slurm(s, dry_run) : run_parallel(s, dry_run);
  if (status != 0 || dry_run || engine == "slurm") return status;
  if (!rundir::list_run_folders(s.campaign_dir, &runs, &err)) return fail(err, 3);
  // Runs that another process runs (another campaign run, on this host or
  // another) are waited for, unless a stop signal came: the exit status
  // says whether the whole campaign is complete.
  for (bool said = false; g_signalled == 0;) {
    std::vector<std::string> others;
    for (const rundir::RunFolder& r : runs)
      if (r.state == rundir::RunState::kRunning) others.push_back(r.dir);
    if (others.empty()) break;
    if (!said) std::printf("%s: waiting for %zu runs that another process runs\n", kName, others.size());
    std::fflush(stdout);
    said = true;
    while (g_signalled == 0 && std::any_of(others.begin(), others.end(), rundir::run_folder_locked))
      ::usleep(200 * 1000);
    if (!rundir::list_run_folders(s.campaign_dir, &runs, &err)) return fail(err, 3);
  }
  std::printf("%s: %s\n", kName, counts_line(runs).c_str());
  // 1 when a run failed; 75 when runs are left to continue (stopped, not
  // started after a stop, or still running elsewhere after a stop); 0 only
  // when every run is complete.
  int result = 0;
  for (const rundir::RunFolder& r : runs)
    if (r.state == rundir::RunState::kFailed) result = 1;
    else if (r.state != rundir::RunState::kComplete && result == 0) result = 75;
  if (result == 75) std::printf("%s: run the same command again to continue\n", kName);
  return result;
}

}  // namespace cgpotts::campaign
