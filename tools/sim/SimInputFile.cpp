#include "tools/sim/SimInputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool OpenRegularFile(const std::string& path, std::FILE*& file, uint64_t& size, std::string& reason) {
  file = nullptr;
  // Non-blocking, so that opening a FIFO without a writer returns at once; the flag is
  // dropped again once the file is known to be a regular one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    reason = "not a regular file";
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    reason = std::strerror(errno);
    ::close(fd);
    return false;
  }
  file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    reason = std::strerror(errno);
    ::close(fd);
    return false;
  }
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

namespace {

template <class Bytes>
bool ReadWhole(const std::string& path, uint64_t maxBytes, Bytes& out, std::string& reason) {
  out.clear();
  std::FILE* file = nullptr;
  uint64_t size = 0;
  if (!OpenRegularFile(path, file, size, reason)) return false;
  if (size > maxBytes) {
    std::fclose(file);
    reason = "larger than " + std::to_string(maxBytes) + " bytes";
    return false;
  }
  out.resize(static_cast<size_t>(size));
  const size_t got = size == 0 ? 0 : std::fread(out.data(), 1, out.size(), file);
  // A file that grew meanwhile is read up to the size it had; one that shrank is short.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  out.resize(got);
  if (failed) {
    reason = "read error";
    return false;
  }
  return true;
}

}  // namespace

bool ReadRegularFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out, std::string& reason) {
  return ReadWhole(path, maxBytes, out, reason);
}

bool ReadRegularFile(const std::string& path, uint64_t maxBytes, std::string& out, std::string& reason) {
  return ReadWhole(path, maxBytes, out, reason);
}
