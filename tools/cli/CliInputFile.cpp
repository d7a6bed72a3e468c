/*
 * Opens an input path without blocking, checks with fstat on that same descriptor that it names a
 * regular file, then switches it back to blocking before handing it to the caller. Any other kind
 * is closed and reported by its kind. The two comparison functions match device and inode numbers,
 * and give false whenever a stat call fails.
 */
#include "tools/cli/CliInputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrune {

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

}  // namespace

Result<int> CliOpenInputFile(const std::string& path) {
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Failure{std::strerror(errno)};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno is saved first, because close may overwrite it before the message is built.
    const int error = errno;
    ::close(fd);
    return Failure{std::strerror(error)};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Failure{std::string("not a regular file (") + KindOf(st.st_mode) + ")"};
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Clearing O_NONBLOCK gives the caller blocking reads. A failure of either fcntl call is
  // ignored, and the descriptor is returned all the same.
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool CliIsSameFile(int fd, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

bool CliIsSameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace kestrune
