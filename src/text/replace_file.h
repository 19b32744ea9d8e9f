// Writing a whole file atomically, the one way every file that is written
// whole is written (the run summary, the series file, the checkpoint, a
// campaign's files, collect's tables and plots): a temporary file beside it
// (path + ".tmp." + pid, a stale one of that name removed first), written
// whole, flushed to disk, renamed over the path, the folder flushed. A
// reader sees the old file or the new one, never a part.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace cgpotts {

// On failure false with a one-line reason naming the file in *err
// ("cannot write 'PATH': cannot write 'PATH.tmp.PID': No space left on
// device"); the previous file at `path`, if any, is intact and no
// temporary file is left.
bool replace_file(const std::string& path, std::string_view text, std::string* err);

// The same without flushing anything to disk (only the rename): for a file
// rewritten every few seconds, whose loss in a crash of the machine costs
// nothing (a run's progress file). A reader still sees a whole version.
bool replace_file_unflushed(const std::string& path, std::string_view text, std::string* err);

// The same for a file that a library writes by name: `write` creates the
// temporary file it is given and returns false with a reason on failure.
using WriteByName = std::function<bool(const std::string& tmp, std::string* why)>;
bool replace_file_with(const std::string& path, const WriteByName& write, std::string* err);

// The same for a writer that streams into the temporary file's descriptor
// (left open for it; closed by the caller of `write`).
using WriteToFd = std::function<bool(int fd, const std::string& tmp, std::string* why)>;
bool replace_file_through(const std::string& path, const WriteToFd& write, std::string* err);

// The steps of a replacement without the "cannot write 'PATH': " of a
// failed write in front of the reason: for callers that name the file in
// their own words (the checkpoint's save).
bool replace_file_raw(const std::string& path, const WriteToFd& write, std::string* why);

// For a WriteByName: creates the temporary file (which must not exist) and
// returns its descriptor; -1 with "cannot create '<tmp>': <reason>" in *why.
int create_temporary(const std::string& tmp, std::string* why);

// Writes a new file that no reader sees before its folder is renamed into
// place (a campaign's new run folders, flushed together by the caller):
// created, written whole, closed; false with a reason naming the file.
bool write_new_file(const std::string& path, std::string_view text, std::string* err);

// Whether replace_file could make `path` now: its directory exists and
// takes a new file, and `path` is not a directory (checked by making and
// removing the temporary file). On failure false with one line in *err.
bool can_replace(const std::string& path, std::string* err);

// Whether two names are the same file: the same text, or both existing
// with the same device and inode.
bool same_file(const std::string& a, const std::string& b);

}  // namespace cgpotts
