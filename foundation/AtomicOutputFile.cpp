#include "foundation/AtomicOutputFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrune {

namespace {

constexpr const char* kNotRegular = "Not a regular file";

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
  }
  std::string suffix;
  for (unsigned char b : bytes) suffix += kLetters[b % (sizeof kLetters - 1)];
  return suffix;
}

// "dir/cue.ap3" -> "dir/cue-partial.ap3", then "dir/cue-partial-2.ap3", ...
std::string PartialName(const std::string& target, int n) {
  const std::string name = NameOf(target);
  const size_t dot = name.rfind('.');
  const size_t stem = dot == std::string::npos || dot == 0 ? name.size() : dot;
  const std::string mark = n == 1 ? "-partial" : "-partial-" + std::to_string(n);
  const std::string folder = FolderOf(target);
  return (folder == "/" ? "" : folder) + "/" + name.substr(0, stem) + mark + name.substr(stem);
}

// rename() that never replaces what stands at `to` (errno EEXIST then).
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without it: a hard link is made only where nothing stands.
  if (::link(from.c_str(), to.c_str()) == 0) {
    (void)::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  // Nor hard links: a look first, the best there is.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// The rename itself reaches the disk with the folder.
void SyncFolderOf(const std::string& path) {
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  (void)::fsync(folder);
  ::close(folder);
}

Failure Fail(std::string what) { return Failure{std::move(what)}; }

}  // namespace

Result<> AtomicOutputFile::Open(const std::string& target, const Options& options) {
  Abandon();
  kept_.clear();
  existed_ = false;
  if (target == "-" && options.writeSpecialFiles) {
    fd_ = STDOUT_FILENO;
    ownsFd_ = false;
    path_ = "/dev/stdout";
    return {};
  }
  if (target.empty()) return Fail("an empty file name");
  target_ = target;
  struct stat st {};
  mode_t mode = 0666;
  bool keepMode = false;
  const int found = options.followLinks ? ::stat(target.c_str(), &st) : ::lstat(target.c_str(), &st);
  if (found == 0) {
    existed_ = true;
    if (S_ISLNK(st.st_mode)) {
      // Not followed: the link is only a name that the new file takes over.
    } else if (!S_ISREG(st.st_mode)) {
      if (!options.writeSpecialFiles) return Fail(kNotRegular);
      existed_ = false;
      return OpenDirect(target);
    } else {
      // Replace the file a link names, not the link.
      char resolved[PATH_MAX];
      if (options.followLinks && ::realpath(target.c_str(), resolved) != nullptr) target_ = resolved;
      mode = st.st_mode & 07777;
      keepMode = !options.ownerOnly;
    }
  } else if (errno != ENOENT) {
    return Fail(std::strerror(errno));
  }
  const std::string folder = FolderOf(target_);
  const std::string name = NameOf(target_);
  const mode_t createMode = options.ownerOnly || keepMode ? 0600 : 0666;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folder + "/." + name + "." + RandomSuffix() + ".part";
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
    if (fd_ >= 0) {
      temporary_ = std::move(candidate);
      break;
    }
    if (errno != EEXIST) return Fail(std::strerror(errno));
  }
  if (fd_ < 0) return Fail("no free name for a new file in " + folder);
  ownsFd_ = true;
  path_ = temporary_;
  // An existing file keeps its permissions; a new one gets the usual mode less the umask.
  if (keepMode && ::fchmod(fd_, mode) != 0) {
    const std::string reason = std::strerror(errno);
    Abandon();
    return Fail(reason);
  }
  return {};
}

Result<> AtomicOutputFile::OpenDirect(const std::string& target) {
  // Without O_NONBLOCK, opening a FIFO waits for a reader, for ever if none comes.
  fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) return Fail(errno == ENXIO ? "nothing reads from it" : std::strerror(errno));
  ownsFd_ = true;
  path_ = target;
  // Once open, writes wait as usual.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const std::string reason = std::strerror(errno);
    Abandon();
    return Fail(reason);
  }
  return {};
}

Result<> AtomicOutputFile::Write(const void* data, size_t size) {
  if (fd_ < 0) return Fail("no file is open");
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(std::strerror(errno));
    if (n == 0) return Fail("nothing could be written");
    done += size_t(n);
  }
  return {};
}

Result<> AtomicOutputFile::CloseNew() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const std::string reason = std::strerror(errno);
    Abandon();
    return Fail(reason);
  }
  return {};
}

Result<> AtomicOutputFile::Commit() {
  if (fd_ < 0) return Fail("no file is open");
  if (temporary_.empty()) {
    const int fd = fd_;
    const bool owned = ownsFd_;
    fd_ = -1;
    kept_ = path_;
    if (owned && ::close(fd) != 0) return Fail(std::strerror(errno));
    return {};
  }
  // A full disk may only show when the data is flushed.
  if (::fsync(fd_) != 0) {
    const std::string reason = std::strerror(errno);
    Abandon();
    return Fail(reason);
  }
  if (Result<> closed = CloseNew(); !closed) return closed;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    Abandon();
    return Fail(reason);
  }
  temporary_.clear();
  kept_ = target_;
  SyncFolderOf(target_);
  return {};
}

Result<> AtomicOutputFile::KeepPartial() {
  if (fd_ < 0) return Fail("no file is open");
  if (temporary_.empty()) return Commit();
  // What is kept is what reached the disk; a failure here was reported by the writes before.
  (void)::fsync(fd_);
  if (Result<> closed = CloseNew(); !closed) return closed;
  std::string kept;
  bool taken = true;  // the last name tried was taken (not some other failure)
  if (!existed_) {
    if (RenameNoReplace(temporary_, target_)) kept = target_;
    taken = errno == EEXIST;
  }
  for (int n = 1; kept.empty() && taken && n <= 100; ++n) {
    const std::string name = PartialName(target_, n);
    if (RenameNoReplace(temporary_, name)) kept = name;
    taken = errno == EEXIST;
  }
  if (kept.empty()) {
    const std::string reason = taken ? "no free name beside " + target_ : std::strerror(errno);
    Abandon();
    return Fail(reason);
  }
  temporary_.clear();
  kept_ = std::move(kept);
  SyncFolderOf(kept_);
  return {};
}

void AtomicOutputFile::Abandon() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  ownsFd_ = false;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace kestrune
