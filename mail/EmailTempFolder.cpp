#include "mail/EmailTempFolder.h"

#include <unistd.h>

#include "foundation/PrivateFolder.h"
#include "mail/EmailJob.h"

std::string DefaultEmailTempFolder() { return UserTempFolder(); }

bool PrepareEmailTempFolder(const std::string& folder) { return PreparePrivateFolder(folder); }

std::string EmailAttachmentPath(const EmailJob& job, std::string_view attachmentName) {
  return job.tempFolder + "/" + std::string(attachmentName) + (job.saveFormat != 0 ? ".mp3" : ".ap3");
}

bool PrepareEmailAttachment(EmailJob& job, std::string_view attachmentName) {
  job.attachmentPath = EmailAttachmentPath(job, attachmentName);
  if (job.tempFolder == DefaultEmailTempFolder() && !PrepareEmailTempFolder(job.tempFolder)) return false;
  // A file or a link; what cannot be removed makes the exclusive create fail and be reported.
  (void)::unlink(job.attachmentPath.c_str());
  return true;
}
