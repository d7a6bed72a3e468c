// What the Save Connection State dialog shows and decides: the path, the two check boxes
// ("Save password (password will be encrypted for this PC only)", "Save archive name and
// audio selection info", both checked at first) and the rules of its "..." and "&Save"
// buttons. The document runs the dialog, resolves the path with ResolvePath, and asks
// "File PATH exists! Overwrite it?" when NeedsOverwriteQuestion says so (No returns to the
// dialog with these values). Window thread.
#pragma once

#include <string>

#include "session/FileDialogRequest.h"

namespace kestrune {

class SaveConnectionDlgModel {
 public:
  static constexpr const char* kTypeName = "Archive Player";
  static constexpr const char* kExtension = ".apcf";

  std::string path;
  bool savePassword = true;
  bool saveArchive = true;

  // "...": a save picker with default extension "apcf", the current path as its initial name,
  // an overwrite prompt and the filter "Archive Player connection file (*.apcf)|*.apcf||".
  FileDialogRequest BrowseRequest() const;
  // A name chosen with "..." becomes the path and is remembered as the browsed path (which
  // was confirmed in the picker already).
  void SetBrowsedPath(const std::string& chosen);
  const std::string& GetBrowsedPath() const { return browsedPath_; }

  // "&Save" is possible once a path is given.
  bool CanSave() const { return !path.empty(); }
  // The path to write: ".apcf" appended unless the name ends in it (any case, from its last
  // "."); a name without a folder ("/") goes into `desktopFolder`.
  std::string ResolvePath(const std::string& desktopFolder) const;
  // True when `resolved` was not confirmed in the picker and a file exists there.
  bool NeedsOverwriteQuestion(const std::string& resolved) const;

 private:
  std::string browsedPath_;
};

}  // namespace kestrune
