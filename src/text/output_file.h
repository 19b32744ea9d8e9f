// Appending a whole addition to a text file, safely among concurrent runs.
//
// The file is opened for appending (created when missing, mode 0644 less the
// umask), an exclusive advisory lock (flock) is held for the whole addition,
// the text is written with as few write calls as the kernel allows, and the
// close is checked. Any failure is returned as false with a one-line reason
// in *err (may be null), naming the file and the system's reason:
// "cannot open 'NAME': REASON", likewise lock, write and close. An empty
// name or one with a NUL character is refused before anything is opened.
#pragma once

#include <string>
#include <string_view>

namespace cgpotts {

bool append_to_file(const std::string& path, std::string_view text, std::string* err);

// Writes all of `text` to standard output and flushes; false on failure.
bool write_stdout(std::string_view text);

}  // namespace cgpotts
