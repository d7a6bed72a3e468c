// The folder the mail attachment is written to: a folder of this user's own inside the
// temporary-files folder ($TMPDIR, or /tmp when that is unset or empty), named "kestrune-" and
// the user id, so that no other user can read the attachment or put a link in its place.
//
// Window thread (the document's), or whichever single thread prepares a mail.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

struct EmailJob;

// "$TMPDIR/kestrune-UID" (trailing slashes of $TMPDIR removed).
std::string DefaultEmailTempFolder();

// Makes `folder` ready as a private folder: created with mode 0700 when missing; an existing
// one must be a folder (not a link to one) owned by this user, and is set to mode 0700. False
// when it cannot be created or is not such a folder.
[[nodiscard]] bool PrepareEmailTempFolder(const std::string& folder);

// The attachment's path: the job's folder + "/" + name + ".mp3" (save format not 0) or ".ap3".
std::string EmailAttachmentPath(const EmailJob& job, std::string_view attachmentName);

// Sets the job's attachment path for `attachmentName` and clears the way for a new file there:
// the per-user folder is made ready again (it may have been cleaned away since the job was
// loaded; a "TempFolder" of the user's choice is used as it stands) and an earlier attachment
// of the same name is removed. The caller then writes the file with CKestruneFileWriter's
// OpenNew: a new owner-only file beside it, renamed over the name (never through a link) once
// whole. False when the per-user folder is not usable; the attachment path is set all the same.
[[nodiscard]] bool PrepareEmailAttachment(EmailJob& job, std::string_view attachmentName);

}  // namespace kestrune
