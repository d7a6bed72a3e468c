/*
 * Gives a command's output a new hidden file beside the target, created exclusively, and renames
 * it over the target in Commit, so a failure leaves the target as it was. A target that exists but
 * is not a regular file, and "-", are written directly. Open has to come before Write and Commit.
 * Abandon closes an owned descriptor and unlinks the new file, and Open calls it first, so one
 * object can be opened again. Each failing call stores a strerror text through Fail and returns
 * false.
 */
#include "tools/cli/AtomicOutputFile.h"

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

namespace {

// "a/b" gives "a", "/x" gives "/" and "x" gives ".". The new file goes in the target's own folder,
// so rename replaces the target in one step.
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
  // Each byte picks one of 36 characters. For example, 200 % 36 = 20 gives 'u'. A short getrandom
  // result falls back to std::rand.
  for (unsigned char b : bytes) suffix += kLetters[b % (sizeof kLetters - 1)];
  return suffix;
}

}  // namespace

bool AtomicOutputFile::Fail(const std::string& what) {
  error_ = what;
  return false;
}

bool AtomicOutputFile::Open(const std::string& target) {
  Abandon();
  error_.clear();
  if (target == "-") {
    fd_ = STDOUT_FILENO;
    ownsFd_ = false;
    path_ = "/dev/stdout";
    return true;
  }
  if (target.empty()) return Fail("an empty file name");
  target_ = target;
  struct stat st {};
  mode_t mode = 0666;
  bool keepMode = false;
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      // A device, FIFO or terminal: there is no file to replace, so write into it.
      fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd_ < 0) return Fail(std::strerror(errno));
      ownsFd_ = true;
      path_ = target;
      return true;
    }
    // Replace the file a link names, not the link.
    char resolved[PATH_MAX];
    // When realpath fails, target_ keeps the name as given.
    if (::realpath(target.c_str(), resolved) != nullptr) target_ = resolved;
    mode = st.st_mode & 07777;
    keepMode = true;
  } else if (errno != ENOENT) {
    return Fail(std::strerror(errno));
  }
  const std::string folder = FolderOf(target_);
  const std::string name = NameOf(target_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folder + "/." + name + "." + RandomSuffix() + ".part";
    // O_EXCL with O_NOFOLLOW never opens an existing file or link. A new file starts at 0600 when
    // it will replace an existing one, until fchmod gives it the target's mode.
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, keepMode ? 0600 : 0666);
    if (fd_ >= 0) {
      temporary_ = std::move(candidate);
      break;
    }
    // Only a name clash (EEXIST) tries another suffix, up to 100 times.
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
  return true;
}

bool AtomicOutputFile::Write(const void* data, size_t size) {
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
  return true;
}

bool AtomicOutputFile::Commit() {
  if (fd_ < 0) return Fail("no file is open");
  if (temporary_.empty()) {
    // fd_ is cleared first so a later Abandon does not close it again. Standard output is left
    // open.
    const int fd = fd_;
    const bool owned = ownsFd_;
    fd_ = -1;
    if (owned && ::close(fd) != 0) return Fail(std::strerror(errno));
    return true;
  }
  // A full disk may only show when the data is flushed.
  if (::fsync(fd_) != 0) {
    const std::string reason = std::strerror(errno);
    Abandon();
    return Fail(reason);
  }
  const int fd = fd_;
  // Cleared before close so Abandon after a failed close still unlinks the new file without
  // closing twice.
  fd_ = -1;
  if (::close(fd) != 0) {
    const std::string reason = std::strerror(errno);
    Abandon();
    return Fail(reason);
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    Abandon();
    return Fail(reason);
  }
  // Cleared so a later Abandon or the destructor cannot unlink the file now at the target.
  temporary_.clear();
  // The rename itself reaches the disk with the folder.
  const int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Opening or syncing the folder may fail without failing Commit.
  if (folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
  return true;
}

void AtomicOutputFile::Abandon() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  ownsFd_ = false;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}
