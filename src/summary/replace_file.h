// Writing a whole file atomically: a temporary file beside it (path +
// ".tmp." + pid), written whole, flushed to disk, renamed over the path, the
// directory flushed. A reader sees the old file or the new one, never a part.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace cgpotts {

// On failure false with a one-line reason naming the file in *err; the
// previous file at `path`, if any, is intact and no temporary file is left.
bool replace_file(const std::string& path, std::string_view text, std::string* err);

// The same for a file that a library writes by name: `write` creates the
// temporary file it is given and returns false with a reason on failure.
bool replace_file_with(const std::string& path, const std::function<bool(const std::string& tmp, std::string* why)>& write,
                       std::string* err);

// For such a `write`: creates (or empties) the temporary file and returns
// its descriptor; -1 with "cannot create '<tmp>': <reason>" in *why.
int create_temporary(const std::string& tmp, std::string* why);

// Whether replace_file could make `path` now: its directory exists and
// takes a new file, and `path` is not a directory (checked by making and
// removing the temporary file). On failure false with one line in *err.
bool can_replace(const std::string& path, std::string* err);

// Whether two names are the same file: the same text, or both existing
// with the same device and inode.
bool same_file(const std::string& a, const std::string& b);

}  // namespace cgpotts
