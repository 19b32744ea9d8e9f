// The engine's small files in a run folder and how they are read: the exit
// status, the last line of standard error, the failure record.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace cgpotts::rundir {

// The most of a parameter line, an exit status or a failure record read.
inline constexpr std::size_t kSmallFileLimit = 4096;
// The end of standard error read for its last line.
inline constexpr std::size_t kStderrTail = 65536;

// The number an exit_status file holds: a whole number 0..255 in decimal,
// blanks and line ends (" ", "\t", "\r", "\n") around it allowed.
std::optional<int> parse_exit_status(const std::string& text);

// The last non-empty line of a text, blanks at its ends removed; of a line
// overwritten with carriage returns (a progress line), its last state.
std::string last_line(const std::string& text);

// The last line of the file at path (its last kStderrTail bytes read); empty
// when it cannot be read.
std::string last_line_of_file(const std::string& path);

// A failure record, DIR/failed/<name>: its exit status (unset when its first
// line is not one) and its reason (the last line after the status; the
// record's last line when it holds no status).
struct FailureRecord {
  std::optional<int> exit_status;
  std::string reason;
};
FailureRecord parse_failure_record(const std::string& text);

}  // namespace cgpotts::rundir
