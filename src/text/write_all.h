// Writing a whole buffer to a file descriptor.
#pragma once

#include <cstddef>

namespace cgpotts {

// Writes all of [data, data + size) to fd: a write may be cut short by a
// signal or take only part of the buffer, so the rest is written again.
// Returns 0 on success, else the errno of the failed write (EIO for a write
// that makes no progress, rather than spinning on it).
int write_all(int fd, const void* data, std::size_t size);

}  // namespace cgpotts
