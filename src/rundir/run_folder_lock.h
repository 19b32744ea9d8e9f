// The lock of a run folder, RUNDIR/lock: held by the wrapper that runs the
// run (and by the program it starts) for as long as the run goes on;
// released by the kernel when the last of them ends.
#pragma once

#include <string>

namespace cgpotts::rundir {

class RunFolderLock {
 public:
  RunFolderLock() = default;
  ~RunFolderLock();
  RunFolderLock(const RunFolderLock&) = delete;
  RunFolderLock& operator=(const RunFolderLock&) = delete;
  // Takes the lock without waiting. Returns 1 when taken, 0 when another
  // process holds it, -1 on an error (*err says what). The descriptor is
  // left open across exec, so that a program started under the lock holds
  // it too.
  int try_lock(const std::string& run_dir, std::string* err);

 private:
  int fd_ = -1;
};

// Whether a process holds the lock of the run folder (it is left untaken).
bool run_folder_locked(const std::string& run_dir);

}  // namespace cgpotts::rundir
