#include "mail/EmailTempFolder.h"

#include <unistd.h>

#include "foundation/PrivateFolder.h"
#include "mail/EmailJob.h"

namespace kestrune {

std::string DefaultEmailTempFolder() { return UserTempFolder(); }

bool PrepareEmailTempFolder(const std::string& folder) { return PreparePrivateFolder(folder); }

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

}  // namespace kestrune
