/*
 * Builds the file picker request for "..." and turns the typed path into the file to write. An
 * overwrite question is needed only when the path was not confirmed in the picker.
 */
#include "session/SaveConnectionDlgModel.h"

#include <strings.h>

#include <filesystem>

namespace kestrune {

FileDialogRequest SaveConnectionDlgModel::BrowseRequest() const {
  FileDialogRequest request;
  request.save = true;
  // Skipping the leading "." gives the picker "apcf".
  request.defaultExtension = std::string(kExtension + 1);
  request.initialName = path;
  request.overwritePrompt = true;
  request.filter = std::string(kTypeName) + " connection file (*" + kExtension + ")|*" + kExtension + "||";
  return request;
}

void SaveConnectionDlgModel::SetBrowsedPath(const std::string& chosen) {
  path = chosen;
  browsedPath_ = chosen;
}

std::string SaveConnectionDlgModel::ResolvePath(const std::string& desktopFolder) const {
  std::string resolved = path;
  const size_t dot = resolved.rfind('.');
  // "state.APCF" stays as it is, "state.txt" becomes "state.txt.apcf" and "state" becomes
  // "state.apcf".
  if (dot == std::string::npos || strcasecmp(resolved.c_str() + dot, kExtension) != 0) resolved += kExtension;
  // Only "/" counts as a folder separator here.
  if (resolved.find('/') == std::string::npos) {
    resolved = (std::filesystem::path(desktopFolder) / resolved).string();
  }
  return resolved;
}

bool SaveConnectionDlgModel::NeedsOverwriteQuestion(const std::string& resolved) const {
  std::error_code error;
  // The error_code overload makes a failed existence check read as "no file" instead of throwing.
  return resolved != browsedPath_ && std::filesystem::exists(resolved, error);
}

}  // namespace kestrune
