#include "app/MyCommandLineInfo.h"

#include <strings.h>

#include "session/MomentLink.h"

namespace kestrune {

namespace {

constexpr std::string_view kFileScheme = "file:";

// The size test comes first, so strncasecmp never reads beyond the text.
bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

bool MyCommandLineInfo::IsUrl(const std::string& param) {
  return MomentLink::IsLink(param) || StartsWithNoCase(param, kFileScheme);
}

std::optional<std::string> MyCommandLineInfo::LocalPathOf(const std::string& url) {
  if (!StartsWithNoCase(url, "file://")) return std::nullopt;
  std::string rest = url.substr(7);
  if (StartsWithNoCase(rest, "localhost/")) rest = rest.substr(9);
  // Another host's file, or a query or fragment, is no local path.
  if (rest.empty() || rest[0] != '/' || rest.find_first_of("?#") != std::string::npos) return std::nullopt;
  std::optional<std::string> path = PercentDecode(rest);
  // A decoded NUL would cut the path short once it is handed on as a C string, so such a URL gives
  // no path.
  if (!path || path->find('\0') != std::string::npos) return std::nullopt;
  return path;
}

void MyCommandLineInfo::ParseCommandLine(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    if (arg.empty()) continue;
    // An absolute path such as "/tmp/a.ap3" also counts as a switch here. It matches no switch,
    // and because whole begins with '/' rather than '-', it reaches the file branch below.
    const bool isSwitch = arg[0] == '/' || arg[0] == '-';
    ParseParam(isSwitch ? arg.substr(1) : arg, isSwitch, arg);
  }
}

void MyCommandLineInfo::ParseParam(const std::string& param, bool isSwitch, const std::string& whole) {
  if (isSwitch) {
    if (param.rfind("s=", 0) == 0) {
      server = param.substr(2);
      return;
    }
    if (param.rfind("u=", 0) == 0) {
      user = param.substr(2);
      return;
    }
    if (param.rfind("p=", 0) == 0) {
      password = param.substr(2);
      return;
    }
    if (whole[0] == '-') {
      // Whatever follows "=" may be a secret typed in the wrong case: not repeated.
      const size_t equals = whole.find('=');
      // For "-token=abc" the note shows "-token=...".
      const std::string shown = equals == std::string::npos ? whole : whole.substr(0, equals + 1) + "...";
      notes.push_back("ignoring the option " + shown + ": it has no meaning here");
      return;
    }
  }
  // A path ("/..." is an absolute one), a file:// URL or a link.
  if (fileName.empty()) {
    const std::optional<std::string> local = LocalPathOf(whole);
    fileName = local ? *local : whole;
  } else {
    notes.push_back("ignoring " + whole + ": only one file is opened");
  }
}

}  // namespace kestrune
