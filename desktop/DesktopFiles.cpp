#include "desktop/DesktopFiles.h"

#include <cstdint>
#include <sstream>

namespace kestrune {

namespace {

// Characters that make an Exec argument need quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
// Characters that must be escaped inside the quotes.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

bool IsValidUtf8WithoutControls(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x20 || lead == 0x7F) return false;
    size_t length = 1;
    uint32_t codePoint = lead;
    if (lead >= 0x80) {
      if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
      } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
      } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
      } else {
        return false;
      }
      if (i + length > text.size()) return false;
      for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return false;
        codePoint = (codePoint << 6) | (next & 0x3F);
      }
      // Over-long forms, surrogates, values past Unicode and the C1 controls.
      static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
      if (codePoint < kSmallest[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF ||
          (codePoint >= 0x80 && codePoint <= 0x9F)) {
        return false;
      }
    }
    i += length;
  }
  return true;
}

// A value of string type: the backslash is the one character the key file's own escapes
// require here (the control characters were refused before).
std::string EscapeString(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

namespace DesktopFiles {

std::vector<Icon> Icons() {
  return {
      {"scalable/apps/org.kestrune.ArchivePlayer.svg", kAppIcon},
      {"scalable/mimetypes/audio-x-kestrune-ap3.svg", kAudioFileIcon},
      {"scalable/mimetypes/application-x-kestrune-apcf.svg", kConnectionFileIcon},
  };
}

std::optional<std::string> ExecArgument(std::string_view path) {
  if (path.empty() || !IsValidUtf8WithoutControls(path)) return std::nullopt;
  const bool quoted = path.find_first_of(kReserved) != std::string_view::npos;
  // First the quoting of the argument, then the escaping of the key's string value over it:
  // a reader undoes them in the opposite order.
  std::string argument;
  if (quoted) argument += '"';
  for (char c : path) {
    if (quoted && kEscapedInQuotes.find(c) != std::string_view::npos) argument += '\\';
    argument += c;
    if (c == '%') argument += '%';
  }
  if (quoted) argument += '"';
  return EscapeString(argument);
}

std::optional<std::string> DesktopEntryFor(const std::filesystem::path& executable) {
  const std::string path = executable.string();
  const std::optional<std::string> exec = ExecArgument(path);
  if (!exec || !executable.is_absolute()) return std::nullopt;
  std::istringstream lines{std::string(kDesktopEntry)};
  std::string entry;
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("Exec=", 0) == 0) {
      line = "Exec=" + *exec + " %u";
    } else if (line.rfind("TryExec=", 0) == 0) {
      line = "TryExec=" + EscapeString(path);
    }
    entry += line + "\n";
  }
  return entry;
}

}  // namespace DesktopFiles

}  // namespace kestrune
