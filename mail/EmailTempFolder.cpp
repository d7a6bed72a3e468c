#include "mail/EmailTempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "mail/EmailJob.h"

std::string DefaultEmailTempFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string folder = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder == "/") folder.clear();
  return folder + "/kestrune-" + std::to_string(::geteuid());
}

bool PrepareEmailTempFolder(const std::string& folder) {
  if (folder.empty()) return false;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // Opened without following a link, then checked through the descriptor: what is checked is
  // what was opened.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ready = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
  if (ready && (info.st_mode & 07777) != 0700) ready = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return ready;
}

std::string EmailAttachmentPath(const EmailJob& job, std::string_view attachmentName) {
  return job.tempFolder + "/" + std::string(attachmentName) + (job.saveFormat != 0 ? ".mp3" : ".ap3");
}

bool PrepareEmailAttachment(EmailJob& job, std::string_view attachmentName) {
  job.attachmentPath = EmailAttachmentPath(job, attachmentName);
  if (job.tempFolder == DefaultEmailTempFolder() && !PrepareEmailTempFolder(job.tempFolder)) return false;
  // An earlier attachment goes now, so that a mail that fails leaves none of that name behind.
  (void)::unlink(job.attachmentPath.c_str());
  return true;
}
