/*
 * Keeps the last chosen save extension in the settings and derives the dialog's default extension
 * and filter order from it.
 */
#include "cuelist/SaveCueListDlgModel.h"

#include "foundation/ISettings.h"

namespace kestrune {

SaveCueListDlgModel::SaveCueListDlgModel(ISettings& settings)
    : settings_(settings),
      remembered_(settings.GetString(kFileSection, kDefaultExtensionKey, kDefaultSaveExtension)) {}

std::string SaveCueListDlgModel::DefaultExtension() const { return Mp3First() ? "mp3" : "ap3"; }

std::string SaveCueListDlgModel::Filter() const { return Mp3First() ? kMp3FirstFilter : kAp3FirstFilter; }

bool SaveCueListDlgModel::Accept(std::string_view path) {
  // Only the file name counts: a dot in a folder name is no extension.
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return true;
  remembered_ = std::string(name.substr(dot));
  return settings_.WriteString(kFileSection, kDefaultExtensionKey, remembered_);
}

}  // namespace kestrune
