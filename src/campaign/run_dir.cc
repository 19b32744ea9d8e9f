/*
 * Works out the state of a run from the files in its directory, and supplies the locking, atomic
 * writing and setting aside of old attempts that keep those files consistent. No state is stored
 * as such: read_run derives it anew from the parameter line, the lock, a failure record outside
 * the directory, the exit status, the checkpoint and the output, in that order of precedence.
 * list_runs does this for a whole campaign and sorts the result. A run counts as running while
 * someone holds the lock that RunLock takes and lock_held probes.
 */
#include "campaign/run_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <tuple>

#include "campaign/checkpoint_progress.h"
#include "campaign/plan.h"
#include "run/driver.h"
#include "text/read_text.h"

namespace cgpotts::campaign {
namespace fs = std::filesystem;
namespace {

std::string join(const std::string& dir, const std::string& name) { return dir + "/" + name; }

// Any failure of stat, not just a missing file, counts as absent.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Reads a status such as "75" with trailing newlines or spaces. A sign, another character or an
// empty text is refused, and *out is then left as it was.
bool parse_status(const std::string& text, int* out) {
  std::string t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
  // Four digits at most keep v within 9999, so the sum below cannot overflow.
  if (t.empty() || t.size() > 4) return false;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// The percentage of the sweeps done in the run's checkpoint, which must be
// of the run's own parameters.
bool checkpoint_progress(const std::string& path, const Params& run, double* percent, bool* complete,
                         std::string* err) {
  // The outputs are written only on success; a failure leaves them alone and puts the reason in
  // *err.
  SavedProgress saved;
  if (!read_saved_progress(path, &saved, err)) return false;
  const Params& p = saved.params;
  // q is compared bit by bit, so even the smallest difference in the real number makes it another
  // run's checkpoint.
  if (p.l != run.l || std::memcmp(&p.q, &run.q, sizeof p.q) != 0 || p.ntoss != run.ntoss || p.nsamp != run.nsamp ||
      p.nw != run.nw || p.seed != run.seed || p.nblck != run.nblck)
    return *err = "checkpoint '" + path + "' is of other parameters than the run's", false;
  *percent = saved.percent;
  *complete = saved.complete;
  return true;
}

}  // namespace

// The record lies outside the run directory, so it can be kept for a run whose own directory
// cannot be written.
std::string failure_record_path(const std::string& campaign_dir, const std::string& name) {
  return join(join(campaign_dir, "failed"), name);
}

// Moves what an earlier attempt left into a new numbered subdirectory. With nothing to move it
// succeeds and *attempt stays empty.
bool set_aside_attempt(const std::string& run_dir, std::string* attempt, std::string* err) {
  attempt->clear();
  std::vector<std::string> left;
  int last = 0;
  std::error_code ec;
  for (fs::directory_iterator it(run_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.rfind(kAttemptPrefix, 0) == 0) {
      const std::string k = n.substr(std::string(kAttemptPrefix).size());
      // At most eight digits are accepted, so stoi cannot overflow. With attempts 1 and 4 present
      // the next is 5: gaps are not filled, and the highest number is the latest.
      if (!k.empty() && k.size() < 9 && k.find_first_not_of("0123456789") == std::string::npos)
        last = std::max(last, std::stoi(k));
      continue;
    }
    // The parameter line is needed by the next attempt. The lock file must keep its place too: if
    // it were moved, another process would create and lock a new file while the old one is still
    // locked.
    if (n != kParamsFile && n != kLockFile) left.push_back(n);
  }
  if (ec) return *err = "cannot read '" + run_dir + "': " + ec.message(), false;
  if (left.empty()) return true;
  // Directory order is arbitrary; sorting makes the order of the moves repeatable.
  std::sort(left.begin(), left.end());
  *attempt = kAttemptPrefix + std::to_string(last + 1);
  const std::string to = join(run_dir, *attempt);
  // mkdir fails when the name exists, so an earlier attempt is not written over.
  if (::mkdir(to.c_str(), 0755) != 0) return *err = "cannot create '" + to + "': " + std::strerror(errno), false;
  // If a move fails, the files moved before it stay in the new directory, whose name is already in
  // *attempt.
  for (const std::string& n : left)
    if (::rename(join(run_dir, n).c_str(), join(to, n).c_str()) != 0)
      return *err = "cannot move '" + join(run_dir, n) + "' to '" + to + "': " + std::strerror(errno), false;
  return true;
}

const char* status_name(RunStatus s) {
  switch (s) {
    case RunStatus::kPending: return "pending";
    case RunStatus::kRunning: return "running";
    case RunStatus::kStopped: return "stopped";
    case RunStatus::kComplete: return "complete";
    case RunStatus::kFailed: return "failed";
  }
  // Reached only by a value outside the enumeration.
  return "failed";
}

// Readers of path see either the old content or the complete new one, because the text goes to a
// temporary file that then replaces path by rename. The temporary file is in the same directory,
// as rename cannot cross file systems, and the process id in its name keeps writers in different
// processes apart.
bool write_atomically(const std::string& path, const std::string& text, std::string* err, bool sync) {
  const std::string tmp = path + ".tmp." + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return *err = "cannot create '" + tmp + "': " + std::strerror(errno), false;
  std::size_t done = 0;
  // write may take only part of the text, so the loop goes on from what has been done.
  while (done < text.size()) {
    const ssize_t k = ::write(fd, text.data() + done, text.size() - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      *err = "cannot write '" + tmp + "': " + std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += static_cast<std::size_t>(k);
  }
  // Some file systems report a failed write only at close, so its result is checked before the
  // rename makes the file visible.
  if ((sync && ::fsync(fd) != 0) || ::close(fd) != 0) {
    *err = "cannot write '" + tmp + "': " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    *err = "cannot rename '" + tmp + "' to '" + path + "': " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

RunLock::~RunLock() {
  // Closing drops the lock only if no other copy of the descriptor is open. A program started
  // under the lock still has its copy and keeps holding it.
  if (fd_ >= 0) ::close(fd_);
}

// Returns 1 when the lock is taken, 0 when someone else holds it, and -1 on an error with the
// reason in *err. It does not wait.
int RunLock::try_lock(const std::string& run_dir, std::string* err) {
  const std::string path = join(run_dir, kLockFile);
  // Not closed on exec: the program started under the lock holds it too, so
  // that the lock lasts as long as the run even if the wrapper is killed.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
  if (fd_ < 0) return *err = "cannot open the lock '" + path + "': " + std::strerror(errno), -1;
  // The zeroed length makes the lock cover the whole file, and the zeroed process id is required
  // for this kind of lock.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // An OFD lock belongs to the open file, not to the process, which is what lets a child inherit
  // it. Ordinary fcntl locks are not passed on to a child.
  if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return 1;
  // Saved because close may change errno.
  const int e = errno;
  ::close(fd_);
  // Keeps the destructor from closing a descriptor number that may by then belong to another file.
  fd_ = -1;
  if (e == EAGAIN || e == EACCES) return 0;
  *err = "cannot lock '" + path + "': " + std::strerror(e);
  return -1;
}

// Asks whether a write lock could be placed, without placing one, so a probe cannot get in the way
// of a starting run. A lock file that cannot be opened counts as not held.
bool lock_held(const std::string& run_dir) {
  const std::string path = join(run_dir, kLockFile);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // The kernel sets the type to F_UNLCK when nothing stands in the way; otherwise it describes the
  // lock that does.
  const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

// Walks backwards from the end until a line has something other than blanks. For "a", newline, "b"
// and two newlines, two empty lines are passed over and "b" is returned. Empty or blank text gives
// an empty string.
std::string last_line(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = text.rfind('\n', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    std::string line = text.substr(start, end - start);
    // A progress line overwrites itself with carriage returns: its last state counts.
    if (std::size_t cr = line.rfind('\r'); cr != std::string::npos) line = line.substr(cr + 1);
    const auto first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos) {
      const auto last = line.find_last_not_of(" \t\r");
      return line.substr(first, last - first + 1);
    }
    // Moves the end onto the newline before this line, which leaves that newline out of the next
    // one.
    end = start == 0 ? 0 : start - 1;
  }
  return std::string();
}

// The first test that fits decides, so the order of the blocks matters. A caller that holds the
// run's lock itself must pass check_lock as false, since the probe opens the file anew and would
// find the caller's own lock.
RunInfo read_run(const std::string& campaign_dir, const std::string& name, bool check_lock) {
  RunInfo r;
  r.name = name;
  r.dir = join(join(campaign_dir, "runs"), name);
  const std::string params_path = join(r.dir, kParamsFile);
  std::string text, why;
  if (!read_text(params_path, &text)) {
    r.status = RunStatus::kFailed;
    r.reason = "the parameter line '" + params_path + "' cannot be read";
    return r;
  }
  // The first newline must also be the last character, which rules out empty files, a line cut
  // short and several lines.
  if (text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1) {
    r.status = RunStatus::kFailed;
    r.reason = "'" + params_path + "' is not one parameter line";
    return r;
  }
  r.line = text.substr(0, text.size() - 1);
  if (!check_line(r.line, &r.params, &why)) {
    r.status = RunStatus::kFailed;
    r.reason = "'" + params_path + "' is refused: " + why;
    return r;
  }
  // Stays false in the three returns above, which is how run_verb tells a damaged directory from a
  // run that failed.
  r.params_ok = true;

  const std::string ckpt = join(r.dir, kCheckpointFile);
  const bool has_ckpt = exists(ckpt);
  std::string ckpt_err;
  double percent = 0;
  bool ckpt_complete = false;  // the checkpoint is the run's completion record
  const bool ckpt_ok = has_ckpt && checkpoint_progress(ckpt, r.params, &percent, &ckpt_complete, &ckpt_err);
  // Set before the state is known, so a running or failed run also shows the progress of its last
  // checkpoint.
  if (ckpt_ok) r.progress = percent;

  std::string status_text, err_text;
  int status = 0;
  if (read_text(join(r.dir, kExitStatusFile), &status_text)) {
    if (parse_status(status_text, &status)) r.exit_status = status;
  }
  const bool has_err = read_text(join(r.dir, kStderrFile), &err_text);
  const std::string stderr_line = has_err ? last_line(err_text) : std::string();

  // The lock outranks the files, which may be about to change while the run goes on.
  if (check_lock && lock_held(r.dir)) {
    r.status = RunStatus::kRunning;
    return r;
  }
  // The last attempt could not write the directory.
  std::string record;
  // The first line of the record is the exit status and the last line with text after it is the
  // reason: "1" followed by "disk full" gives status 1 and the reason "disk full".
  if (read_text(failure_record_path(campaign_dir, name), &record)) {
    const std::size_t nl = record.find('\n');
    r.status = RunStatus::kFailed;
    if (parse_status(record.substr(0, nl), &status)) r.exit_status = status;
    r.reason = nl == std::string::npos ? std::string() : last_line(record.substr(nl + 1));
    if (r.reason.empty()) r.reason = "failed (see '" + failure_record_path(campaign_dir, name) + "')";
    return r;
  }
  // A stopped run needs a readable checkpoint of its own parameters to continue from; without one,
  // the same exit status counts as failed.
  if (r.exit_status) {
    if (*r.exit_status == kExitOk) {
      r.status = RunStatus::kComplete;
      r.progress = 100.0;
    } else if (*r.exit_status == kExitStopped && ckpt_ok) {
      r.status = RunStatus::kStopped;
      r.reason = stderr_line;
    } else {
      r.status = RunStatus::kFailed;
      if (*r.exit_status == kExitStopped)
        r.reason = has_ckpt ? ckpt_err
                            : "stopped, but its checkpoint '" + ckpt + "' is missing";
      else
        r.reason = stderr_line.empty() ? "exit status " + std::to_string(*r.exit_status) : stderr_line;
    }
    return r;
  }
  // An empty status file does not end up here. It is treated like a missing one, and the
  // checkpoint and the output decide.
  if (!status_text.empty()) {
    r.status = RunStatus::kFailed;
    r.reason = "'" + join(r.dir, kExitStatusFile) + "' does not hold an exit status";
    return r;
  }
  if (ckpt_ok && ckpt_complete) {
    // Complete, then killed before its exit status was written.
    r.status = RunStatus::kComplete;
    r.progress = 100.0;
    return r;
  }
  if (ckpt_ok) {
    // Saved, then ended without a status (killed after its last save).
    r.status = RunStatus::kStopped;
    r.reason = stderr_line;
    return r;
  }
  // The checkpoint exists but could not be read or is of other parameters, so there is nothing to
  // continue from.
  if (has_ckpt) {
    r.status = RunStatus::kFailed;
    r.reason = ckpt_err;
    return r;
  }
  // Output without status or checkpoint shows that the run was started, so it cannot be pending.
  std::string out_text;
  if ((read_text(join(r.dir, kStdoutFile), &out_text) && !out_text.empty()) || !err_text.empty()) {
    r.status = RunStatus::kFailed;
    r.reason = "ended without an exit status (its process was killed)";
    if (!stderr_line.empty()) r.reason += "; last line of stderr: " + stderr_line;
    return r;
  }
  r.status = RunStatus::kPending;
  return r;
}

// Splits /c/runs/a/ into the campaign /c and the name a. The relative path runs/a gives the
// campaign ".", and /runs/a gives "/".
bool split_run_path(const std::string& run_dir, std::string* campaign_dir, std::string* name) {
  std::string path = run_dir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return false;
  *name = path.substr(slash + 1);
  std::string runs = path.substr(0, slash);
  const std::size_t up = runs.rfind('/');
  const std::string last = up == std::string::npos ? runs : runs.substr(up + 1);
  // The names "." and ".." are refused because they stand for runs itself or its parent, not for a
  // run in it.
  if (last != "runs" || name->empty() || *name == "." || *name == "..") return false;
  *campaign_dir = up == std::string::npos ? std::string(".") : runs.substr(0, up == 0 ? 1 : up);
  return true;
}

bool list_runs(const std::string& campaign_dir, std::vector<RunInfo>* runs, std::string* err) {
  runs->clear();
  const std::string runs_dir = join(campaign_dir, "runs");
  std::error_code ec;
  if (!fs::is_directory(runs_dir, ec) || !exists(join(campaign_dir, "plan.toml")))
    return *err = "'" + campaign_dir + "' is not a campaign directory (no plan.toml and runs/; see campaign init)",
           false;
  fs::directory_iterator it(runs_dir, ec), end;
  if (ec) return *err = "cannot read '" + runs_dir + "': " + ec.message(), false;
  for (; it != end; it.increment(ec)) {
    if (ec) return *err = "cannot read '" + runs_dir + "': " + ec.message(), false;
    // Plain files and names that begin with a dot are not runs.
    if (!it->is_directory(ec) || it->path().filename().string()[0] == '.') continue;
    runs->push_back(read_run(campaign_dir, it->path().filename().string()));
  }
  // Sorts by value in the order of the plan's product, so L = 8 comes before L = 16, which sorting
  // by name would reverse. Since false sorts before true, runs with refused parameters come last,
  // and the name settles ties.
  auto key = [](const RunInfo& r) {
    const Params& p = r.params;
    return std::make_tuple(!r.params_ok, p.l, p.q, p.ntoss, p.nsamp, p.nw, p.nblck, p.seed, r.name);
  };
  std::sort(runs->begin(), runs->end(), [&](const RunInfo& a, const RunInfo& b) { return key(a) < key(b); });
  return true;
}

}  // namespace cgpotts::campaign
