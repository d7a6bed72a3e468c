#include "tools/sim/SimInputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrune {

Result<> OpenRegularFile(const std::string& path, std::FILE*& file, uint64_t& size) {
  file = nullptr;
  // Non-blocking, so that opening a FIFO without a writer returns at once; the flag is
  // dropped again once the file is known to be a regular one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Failure{std::strerror(errno)};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Failure{"not a regular file"};
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    return Failure{std::strerror(error)};
  }
  file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    return Failure{std::strerror(error)};
  }
  size = static_cast<uint64_t>(info.st_size);
  return {};
}

namespace {

template <class Bytes>
Result<> ReadWhole(const std::string& path, uint64_t maxBytes, Bytes& out) {
  out.clear();
  std::FILE* file = nullptr;
  uint64_t size = 0;
  if (Result<> opened = OpenRegularFile(path, file, size); !opened) return opened;
  if (size > maxBytes) {
    std::fclose(file);
    return Failure{"larger than " + std::to_string(maxBytes) + " bytes"};
  }
  out.resize(static_cast<size_t>(size));
  const size_t got = size == 0 ? 0 : std::fread(out.data(), 1, out.size(), file);
  // A file that grew meanwhile is read up to the size it had; one that shrank is short.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  out.resize(got);
  if (failed) return Failure{"read error"};
  return {};
}

}  // namespace

Result<> ReadRegularFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out) {
  return ReadWhole(path, maxBytes, out);
}

Result<> ReadRegularFile(const std::string& path, uint64_t maxBytes, std::string& out) {
  return ReadWhole(path, maxBytes, out);
}

}  // namespace kestrune
