#include "run/checkpoint_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "process/process_status.h"

namespace cgpotts {
namespace {

// What a lock file holds: this line, naming its holder.
constexpr char kMarker[] = "cgpotts checkpoint lock: ";

// The file's first bytes; `is_lock` whether they are a lock file's (or none).
std::string head_of(int fd, bool* is_lock) {
  char buf[256];
  const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  const std::string text(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  *is_lock = text.empty() || text.compare(0, sizeof kMarker - 1, kMarker) == 0 ||
             std::string(kMarker).compare(0, text.size(), text) == 0;
  return text;
}

// The holder a lock file names ("process 4242 on node7"), or "".
std::string holder_of(int fd) {
  bool is_lock = false;
  const std::string text = head_of(fd, &is_lock);
  if (!is_lock || text.size() < sizeof kMarker - 1) return "";
  std::string shown;
  for (std::size_t i = sizeof kMarker - 1; i < text.size() && text[i] != '\n'; ++i)
    shown += (text[i] >= 0x20 && text[i] < 0x7f) ? text[i] : '?';
  return shown;
}

}  // namespace

std::string lock_file_name(const std::string& checkpoint) { return checkpoint + ".lock"; }

CheckpointLock::Result CheckpointLock::acquire(const std::string& checkpoint, std::string* err) {
  release();
  const std::string path = lock_file_name(checkpoint);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
      *err = "cannot use the checkpoint '" + checkpoint + "': cannot create its lock file '" + path +
             "': " + std::strerror(errno);
      return Result::kFailed;
    }
    struct stat mine {};
    if (fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
      close(fd);
      *err = "cannot use the checkpoint '" + checkpoint + "': its lock file '" + path + "' is not a regular file";
      return Result::kFailed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      if (e == EWOULDBLOCK) {
        const std::string who = holder_of(fd);
        close(fd);
        *err = "the checkpoint '" + checkpoint + "' is in use by another run" +
               (who.empty() ? std::string() : " (" + who + ")") + "; it holds the lock '" + path +
               "'; nothing was done";
        return Result::kBusy;
      }
      close(fd);
      *err = "cannot use the checkpoint '" + checkpoint + "': cannot lock its lock file '" + path +
             "': " + std::strerror(e);
      return Result::kFailed;
    }
    // The holder before may have removed the file between our open and our
    // lock: then the lock is on a file nobody else will find.
    struct stat named {};
    if (stat(path.c_str(), &named) != 0 || named.st_dev != mine.st_dev || named.st_ino != mine.st_ino) {
      close(fd);
      continue;
    }
    // A file of that name that is not a lock file (another run's checkpoint
    // named FILE.lock, say) is never written over or removed.
    bool is_lock = false;
    head_of(fd, &is_lock);
    if (!is_lock) {
      close(fd);
      *err = "cannot use the checkpoint '" + checkpoint + "': '" + path +
             "', where its lock goes, is a file that is not a checkpoint's lock; nothing was done";
      return Result::kFailed;
    }
    char host[128] = "";
    gethostname(host, sizeof host - 1);
    const std::string who = std::string(kMarker) + "process " + std::to_string(getpid()) + " on " + host + "\n";
    if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, who.data(), who.size(), 0);
    fd_ = fd;
    path_ = path;
    return Result::kHeld;
  }
  *err = "cannot use the checkpoint '" + checkpoint + "': its lock file '" + path + "' keeps being replaced";
  return Result::kFailed;
}

void CheckpointLock::release() {
  if (fd_ < 0) return;
  unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
}

int remove_stale_temporaries(const std::string& file) {
  namespace fs = std::filesystem;
  const fs::path cp(file);
  fs::path dir = cp.parent_path();
  if (dir.empty()) dir = ".";
  const std::string prefix = cp.filename().string() + ".tmp.";
  const std::string own = prefix + std::to_string(getpid());
  int removed = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 || name == own) continue;
    if (name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) continue;
    // Only a process that is gone leaves one (a live one on another host of a
    // shared file system cannot hold the lock, and never saves this file).
    if (process_alive(std::strtol(name.c_str() + prefix.size(), nullptr, 10))) continue;
    std::error_code ec2;
    if (!entry.is_regular_file(ec2) || entry.is_symlink(ec2)) continue;
    if (fs::remove(entry.path(), ec2)) ++removed;
  }
  return removed;
}

}  // namespace cgpotts
