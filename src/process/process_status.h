// What /proc tells of a process of this host: its state and its parent,
// and whether it is alive. A zombie (ended, and not yet waited for by its
// parent, or an orphan the system's first process has not yet reaped) is
// not alive, though kill(pid, 0) still finds it.
#pragma once

#include <optional>

namespace cgpotts {

struct ProcessStatus {
  char state;  // R, S, D, Z, X, ... (field 3 of /proc/PID/stat)
  long ppid;   // its parent (field 4)
};

// The status of process `pid`, nullopt when /proc has none for it.
std::optional<ProcessStatus> process_status(long pid);

// Whether process `pid` of this host is alive: kill(pid, 0) finds it (or
// may not signal it) and it is no zombie. Where /proc cannot be read,
// kill's answer stands.
bool process_alive(long pid);

}  // namespace cgpotts
