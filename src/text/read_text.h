// Reading a small file into a string: regular files only, bounded, and
// never blocking on what is not a file (a FIFO, a device).
#pragma once

#include <cstddef>
#include <string>

namespace cgpotts {

// More than this is not one of the small text files the program reads.
inline constexpr std::size_t kReadTextLimit = std::size_t{64} << 20;

// Reads the whole file at path into *text; false when it cannot be opened
// or read, is not a regular file (errno EINVAL) or holds more than `limit`
// bytes (errno EFBIG). *text is then unchanged and errno says why.
bool read_text(const std::string& path, std::string* text, std::size_t limit = kReadTextLimit);

// Reads at most the last `limit` bytes of the regular file at path (the
// whole file when it is shorter); false as read_text.
bool read_tail(const std::string& path, std::string* text, std::size_t limit);

}  // namespace cgpotts
