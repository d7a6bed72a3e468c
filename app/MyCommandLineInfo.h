// The player's command line. "/s=SERVER", "-s=SERVER", "/u=USER", "-u=USER", "/p=PASSWORD" and
// "-p=PASSWORD" (letters case-sensitive, "=" right behind them; the last of each wins) are the
// switches; every other parameter is a path, so an absolute path, which begins with "/" here,
// opens as a file. Only the first path counts. Other parameters beginning with "-" (the other
// platform's framework switches among them) have no meaning here: they are ignored, and each
// gives a note for standard error, as does every path after the first.
//
// The desktop hands over what it opens as URLs: a "file://" URL of this machine
// (file:///path, file://localhost/path) stands for its path, percent escapes undone; a link
// ("kestrune:...") is taken as it stands, for the document to open (MomentLink).
// A plain value; main thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrune {

class MyCommandLineInfo {
 public:
  std::string server;
  std::string user;
  std::string password;
  std::string fileName;  // the file to open, empty when none
  std::vector<std::string> notes;

  // The parameters after the program's name.
  void ParseCommandLine(std::span<const std::string> args);
  // One parameter; `isSwitch` when it began with "/" or "-" (`param` is then the rest).
  void ParseParam(const std::string& param, bool isSwitch, const std::string& whole);

  // A parameter that is a URL (a link or a file:// URL), not a path: it is handed on as it
  // stands, never made into an absolute path.
  static bool IsUrl(const std::string& param);
  // The local path of a file:// URL of this machine; nothing for anything else.
  static std::optional<std::string> LocalPathOf(const std::string& url);
};

}  // namespace kestrune
