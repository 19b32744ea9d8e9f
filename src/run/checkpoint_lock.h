// The checkpoint's lock: a run with --checkpoint FILE holds an exclusive
// lock for its whole life, so that two runs never share one checkpoint.
//
// The lock is taken on a companion file, FILE.lock, not on FILE itself:
// every save renames a new file over FILE, and a lock on the old file would
// not keep a second run off the new one. flock is used (on NFS, Linux turns
// it into a byte-range lock, which needs a server with locking). The holder
// removes FILE.lock when it ends; since a run may have opened the file just
// before its removal, a run that gets the lock checks that FILE.lock still
// names the file it locked, and tries again when it does not. After a kill
// the file stays and the next run takes it over. It holds one line,
// "cgpotts checkpoint lock: process PID on HOST", for the message of a run
// refused; a file of that name holding anything else is never written or
// removed (the run is refused).
#pragma once

#include <string>

namespace cgpotts {

class CheckpointLock {
 public:
  enum class Result { kHeld, kBusy, kFailed };
  CheckpointLock() = default;
  ~CheckpointLock() { release(); }
  CheckpointLock(const CheckpointLock&) = delete;
  CheckpointLock& operator=(const CheckpointLock&) = delete;

  // Takes the lock of `checkpoint` without waiting. kBusy: another run holds
  // it (*err names it); kFailed: the lock file cannot be made or locked
  // (*err names it and the reason).
  Result acquire(const std::string& checkpoint, std::string* err);
  // Removes the lock file and lets go of it (nothing when it is not held).
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;
};

// The lock file of a checkpoint.
std::string lock_file_name(const std::string& checkpoint);

// Under the lock: removes the temporary files FILE.tmp.PID left by earlier
// processes killed while saving FILE, the checkpoint or another file only
// the lock's holder writes (its summary, series, progress file): no run but
// the holder saves FILE, so every
// one of them but the holder's own is left over), of processes that are gone
// or zombies; one of a process still alive here (the same number on another
// host, say) is kept. The holder calls it when it starts and again once the
// completion record is written, for the temporaries of processes that were
// still ending at its start. Returns how many.
int remove_stale_temporaries(const std::string& file);

}  // namespace cgpotts
