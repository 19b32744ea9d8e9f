// Appending whole additions to text files, and writing to standard output.
#include "text/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/write_all.h"

namespace cgpotts {
namespace {

// The name as it can be shown in a one-line message (a NUL shown as \0).
std::string shown_name(const std::string& path) {
  std::string name;
  for (char c : path) {
    if (c == '\0') {
      name += "\\0";
    } else {
      name += c;
    }
  }
  return name;
}

bool fail(std::string* err, const char* action, const std::string& path, const char* reason) {
  if (err != nullptr) {
    *err = std::string("cannot ") + action + " '" + shown_name(path) + "': " + reason;
  }
  return false;
}

}  // namespace

bool append_to_file(const std::string& path, std::string_view text, std::string* err) {
  if (path.empty()) return fail(err, "open", path, "empty file name");
  if (path.find('\0') != std::string::npos) {
    return fail(err, "open", path, "file name contains a NUL character");
  }
  // No O_NOFOLLOW: results may be kept behind a symbolic link. O_CREAT only
  // ever makes a regular file.
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(err, "open", path, std::strerror(errno));

  // The lock keeps a concurrent run's addition from landing between two of
  // our writes; it is released by the close.
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) {
    const int lock_errno = errno;
    ::close(fd);
    return fail(err, "lock", path, std::strerror(lock_errno));
  }

  // Where the addition starts: a write that fails part of the way (a full
  // disk, a file size limit) is cut back to it, so the file only ever holds
  // whole additions. Every writer appends under the lock, so nothing else
  // can have been added after that point meanwhile.
  struct stat before {};
  const bool sized = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  const int write_errno = write_all(fd, text.data(), text.size());
  if (write_errno != 0) {
    if (sized) (void)::ftruncate(fd, before.st_size);
    ::close(fd);
    return fail(err, "write", path, std::strerror(write_errno));
  }
  // A delayed write error (a full disk or quota on a network file system)
  // is reported by close; the descriptor is gone whatever close returns, so
  // it is never retried.
  if (::close(fd) < 0) return fail(err, "close", path, std::strerror(errno));
  return true;
}

bool write_stdout(std::string_view text) {
  // Whatever the streams still hold goes out first, so lines keep their order.
  std::cout.flush();
  std::fflush(stdout);
  return write_all(1, text.data(), text.size()) == 0;
}

}  // namespace cgpotts
