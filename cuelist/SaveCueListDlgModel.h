// The save dialog of Save Cue List Audio As without its window: the extension chosen last
// ("DefaultExtension" of the section "File", default ".mp3") decides the dialog's default
// extension and which file type its filter offers first; the extension of the name the user
// chose is remembered for the next time. Both extensions give the same kind of file.
//
// Window thread.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

class ISettings;

inline constexpr const char* kFileSection = "File";
inline constexpr const char* kDefaultExtensionKey = "DefaultExtension";
inline constexpr const char* kDefaultSaveExtension = ".mp3";
inline constexpr const char* kMp3FirstFilter = "Generic MP3 file (*.mp3)|*.mp3|Kestrune file (*.ap3)|*.ap3||";
inline constexpr const char* kAp3FirstFilter = "Kestrune file (*.ap3)|*.ap3|Generic MP3 file (*.mp3)|*.mp3||";

class SaveCueListDlgModel {
 public:
  // Reads the remembered extension. `settings` outlives the model.
  explicit SaveCueListDlgModel(ISettings& settings);

  // "mp3" when the remembered extension is ".mp3", else "ap3" (without the dot, as a file
  // dialog takes it).
  std::string DefaultExtension() const;
  // The filter with the remembered type first.
  std::string Filter() const;
  const std::string& RememberedExtension() const { return remembered_; }

  // The user chose `path`: when its file name holds a ".", the last extension (with the dot)
  // is remembered. False when the profile could not keep it (the save goes on regardless).
  [[nodiscard]] bool Accept(std::string_view path);

 private:
  bool Mp3First() const { return remembered_ == kDefaultSaveExtension; }

  ISettings& settings_;
  std::string remembered_;
};

}  // namespace kestrune
