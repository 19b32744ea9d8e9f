#include "rundir/run_folder_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rundir/layout.h"

namespace cgpotts::rundir {

RunFolderLock::~RunFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

int RunFolderLock::try_lock(const std::string& run_dir, std::string* err) {
  const std::string path = run_dir + "/" + kLockFile;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
  if (fd_ < 0) return *err = "cannot open the lock '" + path + "': " + std::strerror(errno), -1;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return 1;
  const int e = errno;
  ::close(fd_);
  fd_ = -1;
  if (e == EAGAIN || e == EACCES) return 0;
  *err = "cannot lock '" + path + "': " + std::strerror(e);
  return -1;
}

bool run_folder_locked(const std::string& run_dir) {
  const std::string path = run_dir + "/" + kLockFile;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

}  // namespace cgpotts::rundir
