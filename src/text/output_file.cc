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
  return append_to_file(path, text, BeforeAppend(), err);
}

bool append_to_file(const std::string& path, std::string_view text, const BeforeAppend& before, std::string* err) {
  if (path.empty()) return fail(err, "open", path, "empty file name");
  if (path.find('\0') != std::string::npos) {
    return fail(err, "open", path, "file name contains a NUL character");
  }
  // No O_NOFOLLOW: results may be kept behind a symbolic link. O_CREAT only
  // ever makes a regular file. O_NONBLOCK: a FIFO fails at once (no reader)
  // or is refused below, instead of blocking the open forever.
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(err, "open", path, errno == ENXIO ? "a FIFO that nobody reads" : std::strerror(errno));
  struct stat before_st {};
  if (::fstat(fd, &before_st) != 0 ||
      !(S_ISREG(before_st.st_mode) || S_ISCHR(before_st.st_mode) || S_ISFIFO(before_st.st_mode))) {
    ::close(fd);
    return fail(err, "open", path, "not a regular file");
  }
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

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
  struct stat locked {};
  const bool sized = ::fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode);
  std::size_t skip = 0;
  std::int64_t place = -1;
  if (before) {
    LockedFile f;
    f.fd = fd;
    f.dev = static_cast<std::uint64_t>(locked.st_dev);
    f.ino = static_cast<std::uint64_t>(locked.st_ino);
    f.size = sized ? static_cast<std::int64_t>(locked.st_size) : 0;
    f.regular = sized;
    std::string why;
    const std::int64_t held = before(f, &place, &why);
    if (held < 0 || held > static_cast<std::int64_t>(text.size()) || (place >= 0 && (!sized || place > f.size))) {
      ::close(fd);
      if (err != nullptr) *err = held < 0 ? why : "cannot write '" + shown_name(path) + "': no place for the addition";
      return false;
    }
    skip = static_cast<std::size_t>(held);
  }
  int write_errno = 0;
  if (place < 0) {
    write_errno = write_all(fd, text.data() + skip, text.size() - skip);
  } else {
    // The addition's place first, then its bytes there (pwrite on a
    // descriptor opened for appending would append: the flag goes).
    const off_t end = static_cast<off_t>(place + static_cast<std::int64_t>(text.size()));
    if (end > locked.st_size && ::ftruncate(fd, end) != 0) write_errno = errno;
    if (write_errno == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_APPEND) != 0) write_errno = errno;
    for (std::size_t at = skip; write_errno == 0 && at < text.size();) {
      const ssize_t k =
          ::pwrite(fd, text.data() + at, text.size() - at, static_cast<off_t>(place) + static_cast<off_t>(at));
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) write_errno = k < 0 ? errno : EIO;
      else at += static_cast<std::size_t>(k);
    }
  }
  if (write_errno != 0) {
    // Cut back to where the file ended, unless the place was inside it
    // (made by an earlier piece of the run, with others' additions after it).
    if (sized && (place < 0 || place == static_cast<std::int64_t>(locked.st_size)))
      (void)::ftruncate(fd, locked.st_size);
    ::close(fd);
    return fail(err, "write", path, std::strerror(write_errno));
  }
  // A delayed write error (a full disk or quota on a network file system)
  // is reported by close; the descriptor is gone whatever close returns, so
  // it is never retried.
  if (::close(fd) < 0) return fail(err, "close", path, std::strerror(errno));
  return true;
}

bool read_file_part(const std::string& path, std::uint64_t dev, std::uint64_t ino, std::int64_t offset, std::size_t n,
                    std::string* out) {
  out->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_dev) != dev ||
      static_cast<std::uint64_t>(st.st_ino) != ino || offset < 0) {
    ::close(fd);
    return false;
  }
  out->resize(n);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t k =
        ::pread(fd, out->data() + got, n - got, static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) {
      ::close(fd);
      return false;
    }
    if (k == 0) break;
    got += static_cast<std::size_t>(k);
  }
  out->resize(got);
  ::close(fd);
  return true;
}

bool write_stdout(std::string_view text) {
  // Whatever the streams still hold goes out first, so lines keep their order.
  std::cout.flush();
  std::fflush(stdout);
  return write_all(1, text.data(), text.size()) == 0;
}

}  // namespace cgpotts
