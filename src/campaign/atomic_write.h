// Writing a whole file through a temporary beside it and a rename.
#pragma once

#include <string>

namespace cgpotts::campaign {

// Writes a file whole through a temporary beside it and a rename; false with
// a one-line reason naming the file. With `sync` false the file is not
// flushed to disk (the caller does).
bool write_atomically(const std::string& path, const std::string& text, std::string* err, bool sync = true);

}  // namespace cgpotts::campaign
