/*
 * Loops over write(2), moving past the bytes each call took, until none are left or a call fails
 * with an errno other than EINTR.
 */
#include "text/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace cgpotts {

int write_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace cgpotts
