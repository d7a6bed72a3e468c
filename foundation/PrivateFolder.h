// Folders only this user can enter, for files other users must neither read nor replace (a mail
// attachment, the player's local socket).
//
// Any thread; no state.
#pragma once

#include <string>

namespace kestrune {

// "$TMPDIR/kestrune-UID" (the effective user id; /tmp when TMPDIR is unset or empty, trailing
// slashes removed): a name of this user's own in the shared temporary folder. Another user may
// have taken it first: PreparePrivateFolder tells.
std::string UserTempFolder();

// Makes `folder` ready as a private folder: created with mode 0700 when missing; an existing
// one must be a folder (not a link to one) owned by this user, and is set to mode 0700. False
// when it cannot be created or is not such a folder. The checks are made on the opened folder,
// so what is checked is what was opened.
[[nodiscard]] bool PreparePrivateFolder(const std::string& folder);

}  // namespace kestrune
