#include "text/read_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace cgpotts {
namespace {

// Opens path for reading without waiting on it; -1 (errno set) unless it is
// a regular file, whose size is then in *size.
int open_regular(const std::string& path, off_t* size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = S_ISREG(st.st_mode) ? errno : EINVAL;
    ::close(fd);
    errno = e;
    return -1;
  }
  *size = st.st_size;
  return fd;
}

// Reads from fd at offset `from` until the end or `limit` bytes; false when
// a read fails or more than `limit` bytes are there (errno EFBIG).
bool read_from(int fd, off_t from, std::size_t limit, bool must_end, std::string* out) {
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t k = ::pread(fd, buf, sizeof buf, from + static_cast<off_t>(text.size()));
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return false;
    if (k == 0) break;
    if (text.size() + static_cast<std::size_t>(k) > limit) {
      if (must_end) return errno = EFBIG, false;
      text.append(buf, limit - text.size());
      break;
    }
    text.append(buf, static_cast<std::size_t>(k));
  }
  *out = std::move(text);
  return true;
}

}  // namespace

bool read_text(const std::string& path, std::string* text, std::size_t limit) {
  off_t size = 0;
  const int fd = open_regular(path, &size);
  if (fd < 0) return false;
  if (static_cast<std::size_t>(size) > limit) {
    ::close(fd);
    errno = EFBIG;
    return false;
  }
  const bool ok = read_from(fd, 0, limit, true, text);
  const int e = errno;
  ::close(fd);
  errno = e;
  return ok;
}

bool read_tail(const std::string& path, std::string* text, std::size_t limit) {
  off_t size = 0;
  const int fd = open_regular(path, &size);
  if (fd < 0) return false;
  const off_t from = static_cast<std::size_t>(size) > limit ? size - static_cast<off_t>(limit) : 0;
  const bool ok = read_from(fd, from, limit, false, text);
  const int e = errno;
  ::close(fd);
  errno = e;
  return ok;
}

}  // namespace cgpotts
