/*
 * Builds a per-user temp folder name and makes it private, checking ownership and mode on a
 * descriptor opened without following links.
 */
#include "foundation/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kestrune {

std::string UserTempFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string folder = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // A TMPDIR of only slashes trims to "/"; clearing it avoids a double slash, giving
  // "/kestrune-UID".
  if (folder == "/") folder.clear();
  return folder + "/kestrune-" + std::to_string(::geteuid());
}

bool PreparePrivateFolder(const std::string& folder) {
  if (folder.empty()) return false;
  // EEXIST falls through, so an existing folder is still checked below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ready = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
  if (ready && (info.st_mode & 07777) != 0700) ready = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return ready;
}

}  // namespace kestrune
