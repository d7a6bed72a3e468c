/*
 * Writes typed, timed records of connection bytes to one append-only file through a descriptor
 * guarded by the logger's mutex. The public calls take the lock and then use the Locked variants,
 * so a closing record and the change of descriptor happen together. The static helpers only build
 * the per-user directory, file and marker paths, and create or remove the marker; none of them
 * opens a log.
 */
#include "protocol/BinLogger.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/ByteWriter.h"
#include "foundation/SystemTimeRecord.h"
#include "foundation/TickCount.h"

namespace kestrune {

namespace {

// The current local date and time as the 16 bytes of an opening or closing record.
void LocalTimeBytes(uint8_t* out) {
  const SystemTimeRecord now = GetLocalSystemTime();
  // Eight 16-bit fields written in order fill exactly the 16 bytes: year first, milliseconds last.
  const uint16_t fields[8] = {now.year, now.month, now.dayOfWeek, now.day,
                              now.hour, now.minute, now.second, now.milliseconds};
  ByteWriter writer(out, 16);
  for (const uint16_t field : fields) writer.U16(field);
}

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  // HOME counts only when it is an absolute path; otherwise the user's password entry is read with
  // the reentrant call, and an empty result means neither gave a home.
  if (home != nullptr && home[0] == '/') return home;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return {};
}

// Creates `path` and missing parents, each readable by the owner only.
bool MakeDirectories(const std::string& path) {
  if (path.empty()) return false;
  // Starting the search at 1 skips the leading slash; for "/a/b/c" the steps are "/a", "/a/b",
  // then the whole path once find returns npos. Directories that already exist are accepted and
  // keep their mode.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  return true;
}

}  // namespace

BinLogger::~BinLogger() { Close(); }

bool BinLogger::IsOpen() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

bool BinLogger::Open(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Reopening first writes a closing record to the previous file; when the new open fails, the
  // logger is left closed.
  CloseLocked();
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A log left by an earlier run keeps its mode on append: it is narrowed to the owner too.
  (void)::fchmod(fd, 0600);
  fd_ = fd;
  // Record times count from here, so each file starts near 0 ms.
  startTick_ = GetTickCountMs();
  uint8_t data[16];
  LocalTimeBytes(data);
  WriteRecordLocked(kRecordOpened, data, sizeof data);
  return true;
}

void BinLogger::Close() {
  std::lock_guard lock(mutex_);
  CloseLocked();
}

void BinLogger::CloseLocked() {
  if (fd_ < 0) return;
  uint8_t data[16];
  LocalTimeBytes(data);
  WriteRecordLocked(kRecordClosed, data, sizeof data);
  ::close(fd_);
  fd_ = -1;
}

bool BinLogger::WriteRecord(int32_t type, const void* data, uint32_t length) {
  std::lock_guard lock(mutex_);
  return WriteRecordLocked(type, data, length);
}

bool BinLogger::WriteRecordLocked(int32_t type, const void* data, uint32_t length) {
  if (fd_ < 0) return false;
  uint8_t header[12];
  ByteWriter out(header, sizeof header);
  out.U32(static_cast<uint32_t>(type));
  out.U32(GetTickCountMs() - startTick_);
  out.U32(length);
  iovec parts[2] = {{header, sizeof header}, {const_cast<void*>(data), length}};
  // With no data only the header iovec is passed, so `data` may be null then.
  int count = length > 0 ? 2 : 1;
  iovec* next = parts;
  // One writev keeps a record together; a short write continues where it stopped.
  while (count > 0) {
    const ssize_t n = ::writev(fd_, next, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Example: a 12-byte header and 20 bytes of data, 15 written: the header is stepped over, 3
    // bytes remain, and the data part resumes at offset 3 with 17 bytes.
    size_t left = static_cast<size_t>(n);
    while (count > 0 && left >= next->iov_len) {
      left -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<uint8_t*>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
  // Only records without data are flushed with fdatasync; opening and closing records carry 16
  // bytes and are not.
  if (length == 0) return ::fdatasync(fd_) == 0;
  return true;
}

std::string BinLogger::LogDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  // XDG_STATE_HOME counts only when absolute, as the XDG base-directory rules require.
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const std::string home = HomeDirectory();
    if (home.empty()) return {};
    base = home + "/.local/state";
  }
  return base + "/kestrune";
}

bool BinLogger::MarkerPresent() {
  const std::string directory = LogDirectory();
  if (directory.empty()) return false;
  // Presence means openable for reading: a marker the user cannot read counts as absent.
  const int fd = ::open((directory + "/" + kMarkerName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string BinLogger::LogFilePath(uint64_t id) {
  char name[64];
  // Lower-case hex without padding, e.g. id 255 gives KestruneProtocolLog-ff.dat; the directory is
  // not created here.
  std::snprintf(name, sizeof name, "KestruneProtocolLog-%llx.dat", static_cast<unsigned long long>(id));
  return LogDirectory() + "/" + name;
}

bool BinLogger::SetMarker(bool enabled) {
  const std::string directory = LogDirectory();
  if (directory.empty()) return false;
  const std::string marker = directory + "/" + kMarkerName;
  // Removing a marker that is already gone counts as success.
  if (!enabled) return ::unlink(marker.c_str()) == 0 || errno == ENOENT;
  if (!MakeDirectories(directory)) return false;
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace kestrune
