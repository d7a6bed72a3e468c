// The player's freedesktop files as built into the program (from resources/desktop/ and the
// artwork), with their names: the desktop entry, the shared-mime-info package of the two file
// types and the icons. The same files are installed system-wide by the build; a program that
// is not installed writes them for its user (DesktopRegistration).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::DesktopFiles {

inline constexpr const char* kAppId = "org.kestrune.ArchivePlayer";
inline constexpr const char* kDesktopEntryName = "org.kestrune.ArchivePlayer.desktop";
inline constexpr const char* kMimePackageName = "org.kestrune.ArchivePlayer.xml";
inline constexpr const char* kAudioFileType = "audio/x-kestrune-ap3";          // *.ap3
inline constexpr const char* kConnectionFileType = "application/x-kestrune-apcf";  // *.apcf
// Links to moments, kestrune://...: the desktop hands them to the program that handles this type.
inline constexpr const char* kLinkType = "x-scheme-handler/kestrune";

// The files as the build installs them (Exec=kestrune-player %u, found on the PATH: files come
// as file:// URLs or paths, links as they are).
extern const std::string_view kDesktopEntry;
extern const std::string_view kMimePackage;
// The SVG artwork of the application and of the two file types.
extern const std::string_view kAppIcon;
extern const std::string_view kAudioFileIcon;
extern const std::string_view kConnectionFileIcon;

struct Icon {
  const char* path;  // below the hicolor theme's folder
  std::string_view svg;
};
// The application's icon and one for each file type, all scalable.
std::vector<Icon> Icons();

// `path` as one argument of a desktop entry's Exec key: quoted and escaped where it needs to
// be, "%" doubled. Nothing when the path cannot stand in a desktop entry (not UTF-8, or with
// control characters such as a line break).
std::optional<std::string> ExecArgument(std::string_view path);

// The desktop entry for a program that runs from `executable` (an absolute path) rather than
// from the PATH: Exec and TryExec name it. Nothing when ExecArgument refuses the path.
std::optional<std::string> DesktopEntryFor(const std::filesystem::path& executable);

}  // namespace kestrune::DesktopFiles
