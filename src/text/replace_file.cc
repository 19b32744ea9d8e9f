#include "text/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text/write_all.h"

namespace cgpotts {
namespace {

std::string dir_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string temporary_of(const std::string& path) { return path + ".tmp." + std::to_string(getpid()); }

bool bad_name(const std::string& path, std::string* err) {
  if (!path.empty() && path.find('\0') == std::string::npos) return false;
  *err = "cannot write '" + path + "': not a file name";
  return true;
}

// Writes text whole to fd; false with the reason naming `name`.
bool write_text(int fd, const std::string& name, std::string_view text, std::string* why) {
  if (const int e = write_all(fd, text.data(), text.size()); e != 0) {
    *why = "cannot write '" + name + "': " + std::strerror(e);
    return false;
  }
  return true;
}

enum class Failed { kNone, kWrite, kStep };

// The replacement's steps after `write` made the temporary file: flush it,
// rename it over the path, flush the folder (without `flush`, only the
// rename). *why names the file and the system's reason.
Failed commit(const std::string& tmp, const std::string& path, std::string* why, bool flush = true) {
  auto fail = [&](const std::string& what, int e) {
    unlink(tmp.c_str());
    *why = what + ": " + std::strerror(e);
    return Failed::kStep;
  };
  if (!flush) {
    if (rename(tmp.c_str(), path.c_str()) != 0) return fail("cannot rename '" + tmp + "' to '" + path + "'", errno);
    return Failed::kNone;
  }
  const int fd = open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot flush '" + tmp + "' to disk", errno);
  if (fsync(fd) != 0) {
    const int e = errno;
    close(fd);
    return fail("cannot flush '" + tmp + "' to disk", e);
  }
  close(fd);
  if (rename(tmp.c_str(), path.c_str()) != 0) return fail("cannot rename '" + tmp + "' to '" + path + "'", errno);
  // The rename lasts once the folder is on disk too. A folder that cannot
  // be flushed (EINVAL: a file system without it) does not undo it.
  const std::string dir = dir_of(path);
  const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) {
    *why = "cannot flush the folder '" + dir + "' to disk: " + std::strerror(errno);
    return Failed::kStep;
  }
  if (fsync(dfd) != 0 && errno != EINVAL) {
    *why = "cannot flush the folder '" + dir + "' to disk: " + std::strerror(errno);
    close(dfd);
    return Failed::kStep;
  }
  close(dfd);
  return Failed::kNone;
}

Failed replace_by_name(const std::string& path, const WriteByName& write, std::string* why, bool flush = true) {
  const std::string tmp = temporary_of(path);
  // Left by an earlier process that had this pid and died while writing.
  unlink(tmp.c_str());
  if (!write(tmp, why)) {
    unlink(tmp.c_str());
    return Failed::kWrite;
  }
  return commit(tmp, path, why, flush);
}

Failed replace_by_fd(const std::string& path, const WriteToFd& write, std::string* why, bool flush = true) {
  return replace_by_name(
      path,
      [&](const std::string& tmp, std::string* w) {
        const int fd = create_temporary(tmp, w);
        if (fd < 0) return false;
        const bool ok = write(fd, tmp, w);
        if (close(fd) != 0 && ok) {
          *w = "cannot close '" + tmp + "': " + std::strerror(errno);
          return false;
        }
        return ok;
      },
      why, flush);
}

bool finish(Failed f, const std::string& path, const std::string& why, std::string* err) {
  if (f == Failed::kNone) return true;
  *err = f == Failed::kWrite ? "cannot write '" + path + "': " + why : why;
  return false;
}

}  // namespace

bool replace_file_with(const std::string& path, const WriteByName& write, std::string* err) {
  if (bad_name(path, err)) return false;
  std::string why;
  return finish(replace_by_name(path, write, &why), path, why, err);
}

bool replace_file_through(const std::string& path, const WriteToFd& write, std::string* err) {
  if (bad_name(path, err)) return false;
  std::string why;
  return finish(replace_by_fd(path, write, &why), path, why, err);
}

bool replace_file_raw(const std::string& path, const WriteToFd& write, std::string* why) {
  if (bad_name(path, why)) return false;
  return replace_by_fd(path, write, why) == Failed::kNone;
}

bool replace_file(const std::string& path, std::string_view text, std::string* err) {
  return replace_file_through(
      path, [&](int fd, const std::string& tmp, std::string* why) { return write_text(fd, tmp, text, why); }, err);
}

bool replace_file_unflushed(const std::string& path, std::string_view text, std::string* err) {
  if (bad_name(path, err)) return false;
  std::string why;
  const Failed f = replace_by_fd(
      path, [&](int fd, const std::string& tmp, std::string* w) { return write_text(fd, tmp, text, w); }, &why,
      /*flush=*/false);
  return finish(f, path, why, err);
}

int create_temporary(const std::string& tmp, std::string* why) {
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) *why = "cannot create '" + tmp + "': " + std::strerror(errno);
  return fd;
}

bool write_new_file(const std::string& path, std::string_view text, std::string* err) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return *err = "cannot create '" + path + "': " + std::strerror(errno), false;
  const bool ok = write_text(fd, path, text, err);
  if (close(fd) != 0 && ok) return *err = "cannot close '" + path + "': " + std::strerror(errno), false;
  return ok;
}

bool can_replace(const std::string& path, std::string* err) {
  if (bad_name(path, err)) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *err = "cannot write '" + path + "': " + std::strerror(EISDIR);
    return false;
  }
  const std::string tmp = temporary_of(path);
  unlink(tmp.c_str());
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    *err = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  close(fd);
  unlink(tmp.c_str());
  return true;
}

bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace cgpotts
