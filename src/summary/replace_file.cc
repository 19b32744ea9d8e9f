/*
 * Replaces a file in one step by filling a temporary neighbour and renaming it over the target.
 * replace_file supplies a plain byte writer to replace_file_with, which flushes, renames and
 * cleans up for whatever writer it is given. The flush comes before the rename, so that the name
 * does not come to stand for data that is not yet on disk. can_replace tries out the same
 * temporary name in advance without touching the target.
 */
#include "summary/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cgpotts {
namespace {

std::string dir_of(const std::string& path) {
  const auto slash = path.rfind('/');
  // "out.dat" gives "." and "/out.dat" gives "/"; cutting at the slash would leave an empty name
  // in the second case.
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool flush_file(const std::string& name, std::string* why) {
  // The file is reopened by name because the writer, possibly a library, has already closed its
  // own descriptor.
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) {
    *why = std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  return close(fd) == 0;
}

}  // namespace

bool replace_file_with(const std::string& path, const std::function<bool(const std::string& tmp, std::string* why)>& write,
                       std::string* err) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    *err = "cannot write '" + path + "': not a file name";
    return false;
  }
  // Being in the target's directory keeps the rename within one file system, where it is atomic;
  // the process number keeps simultaneous runs apart.
  const std::string tmp = path + ".tmp." + std::to_string(getpid());
  std::string why;
  if (!write(tmp, &why)) {
    unlink(tmp.c_str());
    *err = "cannot write '" + path + "': " + why;
    return false;
  }
  if (!flush_file(tmp, &why)) {
    unlink(tmp.c_str());
    *err = "cannot flush '" + tmp + "' to disk: " + why;
    return false;
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    // Saved first, because unlink may change errno.
    const int e = errno;
    unlink(tmp.c_str());
    *err = "cannot rename '" + tmp + "' to '" + path + "': " + std::strerror(e);
    return false;
  }
  // The rename itself lasts once the directory is on disk; a directory that
  // cannot be flushed (some file systems) does not undo it.
  const int dfd = open(dir_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

bool can_replace(const std::string& path, std::string* err) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    *err = "cannot write '" + path + "': not a file name";
    return false;
  }
  struct stat st {};
  // A plain file cannot be renamed over a directory, so this is refused here.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *err = "cannot write '" + path + "': " + std::strerror(EISDIR);
    return false;
  }
  const std::string tmp = path + ".tmp." + std::to_string(getpid());
  // O_EXCL makes the check fail rather than empty, and then remove, a file that already has this
  // name.
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    *err = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  close(fd);
  unlink(tmp.c_str());
  return true;
}

int create_temporary(const std::string& tmp, std::string* why) {
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) *why = "cannot create '" + tmp + "': " + std::strerror(errno);
  return fd;
}

bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // stat follows symbolic links, so a link and its target count as the same file.
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool replace_file(const std::string& path, std::string_view text, std::string* err) {
  return replace_file_with(
      path,
      [&](const std::string& tmp, std::string* why) {
        const int fd = create_temporary(tmp, why);
        if (fd < 0) return false;
        std::size_t done = 0;
        while (done < text.size()) {
          const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
          if (w < 0 && errno == EINTR) continue;
          // A return of 0 sets no errno, so it is reported as a full disk instead of looping for
          // ever.
          if (w <= 0) {
            *why = "cannot write '" + tmp + "': " + std::strerror(w < 0 ? errno : ENOSPC);
            close(fd);
            return false;
          }
          // write may take only a part: if 4 of 10 bytes go out, the next call starts at byte 4
          // with 6 left.
          done += static_cast<std::size_t>(w);
        }
        // Some file systems report a failed write only at close, so its result counts.
        if (close(fd) != 0) {
          *why = "cannot close '" + tmp + "': " + std::strerror(errno);
          return false;
        }
        return true;
      },
      err);
}

}  // namespace cgpotts
