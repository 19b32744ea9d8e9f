// campaign run-one RUNDIR: what an engine starts for each run. Takes the
// run's lock (a run is never started twice), starts the program in the run
// directory with the parameter line on standard input and its output in
// files there, forwards stop signals to it, and writes its exit status.
// No shell is involved: the program gets its arguments as they are.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "campaign/campaign_command.h"
#include "campaign/plan.h"
#include "cli/command_line.h"
#include "run/checkpoint.h"
#include "run/driver.h"
#include "process/child_process.h"
#include "rundir/attempts.h"
#include "rundir/layout.h"
#include "rundir/run_folder.h"
#include "rundir/run_folder_lock.h"
#include "text/output_file.h"
#include "text/replace_file.h"
#include "text/number_text.h"

namespace cgpotts::campaign {
namespace {

constexpr const char* kName = "cgpotts campaign run-one";

// Exit status the wrapper gives a run it did not start (another process is
// running it, or it is complete already).
constexpr int kExitNotStarted = 0;

// Records a failure of the wrapper itself where status will find it: in the
// run directory, or, when that cannot be written, in the campaign's record
// of such failures.
int record_failure(const std::string& campaign_dir, const std::string& name, const std::string& why, int status) {
  const std::string dir = rundir::run_folder_path(campaign_dir, name);
  std::fprintf(stderr, "%s: %s\n", kName, why.c_str());
  std::string err;
  // Never through a link, nor into a FIFO or device: then the record.
  struct stat st {};
  const std::string err_path = dir + "/" + rundir::kStderrFile;
  const bool plain = ::lstat(err_path.c_str(), &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode);
  if (plain && append_to_file(err_path, std::string(kName) + ": " + why + "\n", &err) &&
      replace_file(dir + "/" + rundir::kExitStatusFile, std::to_string(status) + "\n", &err))
    return status;
  const std::string record = rundir::failure_record_path(campaign_dir, name);
  ::mkdir((campaign_dir + "/failed").c_str(), 0755);
  if (!replace_file(record, std::to_string(status) + "\n" + why + "\n", &err))
    std::fprintf(stderr, "%s: %s\n", kName, err.c_str());
  return status;
}

// Whether run_dir is a folder (not a link to one) in the runs/ of a
// campaign directory, one with its plan.
bool is_run_folder(const std::string& campaign_dir, const std::string& run_dir) {
  std::string path = run_dir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st {};
  return ::lstat((campaign_dir + "/" + rundir::kPlanFile).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int run_one_verb(const std::vector<std::string>& args) {
  cli::CommandLine cmd(kName, verb_usage(kName),
                       "Runs one run of a campaign in its directory (started by the engines).");
  CLI::App& app = cmd.app();
  std::string dir;
  int threads = 1;
  double every = 0, tau_s = 0;
  bool series = false;
  app.add_option("RUNDIR", dir, "the run directory, CAMPAIGN/runs/NAME")->required();
  app.add_option("--threads", threads, "threads of the run")->check(CLI::Range(1, 1024));
  app.add_option("--checkpoint-every", every, "seconds between two saves")->check(CLI::PositiveNumber);
  app.add_flag("--series", series, std::string("the run writes its series file ") + rundir::kSeriesFile);
  app.add_option("--tau-s", tau_s, "the factor S of the run's autocorrelation windows")->check(CLI::PositiveNumber);
  if (int status = cmd.parse(args); status != cli::kGoOn) return status;

  std::string campaign_dir, name, err;
  if (!rundir::split_run_path(dir, &campaign_dir, &name) || !is_run_folder(campaign_dir, dir)) {
    std::fprintf(stderr, "%s: '%s' is not a run directory of a campaign (CAMPAIGN/runs/NAME)\n", kName, dir.c_str());
    return kExitInput;
  }
  rundir::RunFolderLock lock;
  switch (lock.try_lock(dir, &err)) {
    case 0:
      std::fprintf(stderr, "%s: '%s' is being run by another process; not started again\n", kName, dir.c_str());
      return kExitNotStarted;
    case -1: return record_failure(campaign_dir, name, "the run directory cannot be written: " + err, kExitOutput);
    default: break;
  }
  // Decided under the lock: whatever ran before has ended.
  const rundir::RunFolder info = rundir::read_run_folder(campaign_dir, name, false);
  if (info.state == rundir::RunState::kComplete) {
    std::fprintf(stderr, "%s: '%s' is complete; not started again\n", kName, dir.c_str());
    return kExitNotStarted;
  }
  const std::string record = rundir::failure_record_path(campaign_dir, name);
  if (::unlink(record.c_str()) != 0 && errno != ENOENT)
    std::fprintf(stderr, "%s: cannot remove '%s': %s\n", kName, record.c_str(), std::strerror(errno));
  if (!info.params_ok || info.cause == rundir::Cause::kNameMismatch)
    return record_failure(campaign_dir, name, info.reason, 1);
  // A checkpoint or completion record of another run is not this run's to
  // continue, nor to count as complete.
  const std::string ckpt = dir + "/" + rundir::kCheckpointFile;
  if (CheckpointHead head; read_checkpoint_head(ckpt, &head, &err) && !same_parameters(head.params, info.params)) {
    const Params& p = head.params;
    char line[160];
    std::snprintf(line, sizeof line, "%d %s %d %d %d %d %d", p.l, shortest_number_text(p.q).c_str(), p.ntoss, p.nsamp,
                  p.nw, p.seed, p.nblck);
    return record_failure(campaign_dir, name,
                          "the checkpoint '" + ckpt + "' is of another run (" + line + ", not " + info.line +
                              "); not started: remove it to start the run afresh",
                          kExitInput);
  }

  struct stat st {};
  const bool fresh = ::stat((dir + "/" + rundir::kCheckpointFile).c_str(), &st) != 0;
  if (fresh) {
    // What an earlier attempt left (a failed or killed run) is kept, but
    // out of the way of this one.
    std::string attempt;
    if (!rundir::set_aside_attempt(dir, &attempt, &err)) return record_failure(campaign_dir, name, err, kExitOutput);
  } else if (::unlink((dir + "/" + rundir::kExitStatusFile).c_str()) != 0 && errno != ENOENT) {
    return record_failure(campaign_dir, name,
                          "cannot remove '" + dir + "/" + rundir::kExitStatusFile + "': " + std::strerror(errno),
                          kExitOutput);
  }
  // A fresh start writes its standard output anew; a continued run adds to it.
  const std::string in_path = dir + "/" + rundir::kParamsFile, out_path = dir + "/" + rundir::kStdoutFile,
                    err_path = dir + "/" + rundir::kStderrFile;
  // Each a regular file of the folder: never waited on (a FIFO), never
  // written through a symbolic link, never a device.
  auto open_file = [](const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
      if (errno == ELOOP || errno == ENXIO) errno = EINVAL;
      return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      errno = EINVAL;
      return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  };
  auto cannot_open = [&](const std::string& path, int status) {
    return record_failure(campaign_dir, name,
                          "cannot open '" + path + "': " +
                              (errno == EINVAL ? std::string("not a regular file (a link, FIFO or device); remove it")
                                               : std::string(std::strerror(errno))),
                          status);
  };
  const int in = open_file(in_path, O_RDONLY);
  if (in < 0) return cannot_open(in_path, kExitInput);
  const int out = open_file(out_path, O_WRONLY | O_CREAT | O_APPEND | (fresh ? O_TRUNC : 0));
  if (out < 0) return cannot_open(out_path, kExitOutput);
  const int errfd = open_file(err_path, O_WRONLY | O_CREAT | O_APPEND);
  if (errfd < 0) return cannot_open(err_path, kExitOutput);

  const std::string program = cgpotts::self_path();
  if (program.empty()) return record_failure(campaign_dir, name, "cannot find the program's own path", kExitInput);
  std::vector<std::string> argv_text = {
      program,     "--threads",          std::to_string(threads), "--checkpoint",       rundir::kCheckpointFile,
      "--summary", rundir::kSummaryFile, "--progress-file",       rundir::kProgressFile};
  if (every > 0) argv_text.insert(argv_text.end(), {"--checkpoint-every", full_number_text(every)});
  if (series) argv_text.insert(argv_text.end(), {"--series", rundir::kSeriesFile});
  if (tau_s > 0) argv_text.insert(argv_text.end(), {"--tau-s", full_number_text(tau_s)});
  ChildSpec spec;
  spec.argv = argv_text;
  spec.stdin_fd = in;
  spec.stdout_fd = out;
  spec.stderr_fd = errfd;
  spec.dir = dir;
  // The run takes each stop signal as it is (a hang-up too saves and stops,
  // as TERM does), so that it records the signal that was sent.
  spec.forward = {SIGTERM, SIGINT, SIGUSR1, SIGHUP};
  // A stop signal that comes after the run has ended (campaign run passes
  // each one on to every run-one it finds) waits until the exit status is
  // written: it would otherwise end this wrapper between the exit status's
  // temporary file and its rename, and the run would show no status.
  spec.hold_forwarded_after = true;
  // The run stops (saving, TERM) when this wrapper is gone, even killed by
  // SIGKILL: it never goes on unwatched, with no exit status written.
  spec.parent_death_signal = SIGTERM;
  spec.orphan_status = kExitStopped;
  const ChildResult child = run_child(spec);
  ::close(in);
  ::close(out);
  ::close(errfd);
  int status = child.status;
  if (child.set_up_failed || child.exec_failed) {
    append_to_file(err_path, std::string(kName) + ": " + child.start_error + "\n", &err);
    status = child.set_up_failed ? kExitOutput : 127;
  } else if (status < 0) {
    return record_failure(campaign_dir, name, child.start_error, kExitOutput);
  } else if (child.signal != 0) {
    append_to_file(err_path,
                   std::string(kName) + ": the run was ended by signal " + std::to_string(child.signal) + " (" +
                       strsignal(child.signal) + ")\n",
                   &err);
  }
  if (!replace_file(dir + "/" + rundir::kExitStatusFile, std::to_string(status) + "\n", &err))
    std::fprintf(stderr, "%s: %s\n", kName, err.c_str());
  return status;
}

}  // namespace cgpotts::campaign
