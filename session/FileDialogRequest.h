// What the document asks of a file picker: open or save, the default extension (added to a
// name typed without one), the filter in the "Text (*.ext)|*.ext|...||" form of the windows,
// an initial name, and whether an existing file needs confirming first (save only).
// A plain value.
#pragma once

#include <string>

namespace kestrune {

struct FileDialogRequest {
  bool save = false;
  std::string defaultExtension;  // without the dot, for example "apcf"
  std::string filter;
  std::string initialName;
  bool overwritePrompt = false;
};

}  // namespace kestrune
