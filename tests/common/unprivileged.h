// File modes bind root only through a user without its privileges. A test
// that checks what a mode refuses runs that part in a child process which,
// when it is root, first becomes the user nobody (uid and gid 65534), so that
// the check means the same as root as under any other user.
#pragma once

#include <grp.h>
#include <unistd.h>

namespace cgpotts::testing_support {

// For a child process: true when the process is not root or has become
// nobody; false when it is root and cannot change user.
inline bool without_root_privileges() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 && ::geteuid() == 65534;
}

}  // namespace cgpotts::testing_support
