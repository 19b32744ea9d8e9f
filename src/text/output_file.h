// Appending a whole addition to a text file, safely among concurrent runs.
//
// The file is opened for appending (created when missing, mode 0644 less the
// umask), an exclusive advisory lock (flock) is held for the whole addition,
// the text is written with as few write calls as the kernel allows, and the
// close is checked. Any failure is returned as false with a one-line reason
// in *err (may be null), naming the file and the system's reason:
// "cannot open 'NAME': REASON", likewise lock, write and close. An empty
// name or one with a NUL character is refused before anything is opened.
// The file is opened without waiting (a FIFO would otherwise block the open
// forever): a FIFO that nobody reads is refused at once ("cannot open 'NAME':
// a FIFO that nobody reads"); one with a reader, a character device
// (/dev/null) and a regular file are written; anything else (a directory, a
// socket, a block device) is refused: "cannot open 'NAME': not a regular file".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace cgpotts {

bool append_to_file(const std::string& path, std::string_view text, std::string* err);

// The file an addition is about to go to, seen under its lock.
struct LockedFile {
  int fd = -1;
  std::uint64_t dev = 0, ino = 0;
  std::int64_t size = 0;  // its length before the addition
  bool regular = false;
};
// Called under the lock before anything is written. Returns how many leading
// bytes of the text the file already holds (from 0 to the text's length:
// only the rest is written), or -1 to write nothing and fail with the reason
// in *why. *place (-1 when called) may be set to the offset in a regular
// file where the text belongs: the file is then first made at least that
// offset plus the text's length long, so that the whole addition has its
// place before a byte of it is written (another run appending after a kill
// in the middle of the write appends after it, and the place can be filled
// in later), and the rest of the text is written there. Left at -1, the rest
// is appended at the end.
using BeforeAppend = std::function<std::int64_t(const LockedFile& file, std::int64_t* place, std::string* why)>;
bool append_to_file(const std::string& path, std::string_view text, const BeforeAppend& before, std::string* err);

// Up to n bytes of the file at `path` from `offset`, provided it is the
// regular file (dev, ino); false when it is not or cannot be read.
bool read_file_part(const std::string& path, std::uint64_t dev, std::uint64_t ino, std::int64_t offset, std::size_t n,
                    std::string* out);

// Writes all of `text` to standard output and flushes; false on failure.
bool write_stdout(std::string_view text);

}  // namespace cgpotts
