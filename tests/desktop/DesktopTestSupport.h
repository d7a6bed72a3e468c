// A scratch desktop for the registration tests: the user's data, configuration and temporary
// folders, a system data folder of its own besides the real /usr/share (so that the system's
// MIME types are known), and a stand-in program to register. The desktop's tools run for real,
// with an environment in which no desktop session is detected, so xdg-mime answers from the
// MIME database of these folders alone.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/ChildCommand.h"
#include "desktop/DesktopPaths.h"
#include "tests/support/Files.h"

using namespace kestrune;

namespace desktoptest {

namespace fs = std::filesystem;

inline std::string RealPath() {
  const char* path = std::getenv("PATH");
  return path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
}

class ScratchDesktop {
 public:
  // `name` tells apart several desktops of one test.
  explicit ScratchDesktop(const std::string& name = "kestrune-desktop") : scratch_(name) {
    for (const char* folder : {"home", "data", "config", "tmp", "system", "bin"}) {
      fs::create_directories(scratch_.Dir() / folder);
    }
    program_ = MakeProgram(scratch_.Dir() / "bin" / "kestrune-player");
  }

  const testsupport::ScratchDir& Scratch() const { return scratch_; }
  fs::path Dir() const { return scratch_.Dir(); }
  fs::path DataHome() const { return dataHome_.empty() ? Dir() / "data" : dataHome_; }
  fs::path ConfigHome() const { return Dir() / "config"; }
  fs::path SystemData() const { return Dir() / "system"; }
  const fs::path& Program() const { return program_; }

  void SetDataHome(const fs::path& dataHome) { dataHome_ = dataHome; }
  void SetPath(const std::string& path) { path_ = path; }

  // A program to register: a script that does nothing.
  static fs::path MakeProgram(const fs::path& path) {
    fs::create_directories(path.parent_path());
    EXPECT_TRUE(testsupport::WriteText(path, "#!/bin/sh\nexit 0\n"));
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    return path;
  }

  std::vector<std::string> Environment() const {
    return {"HOME=" + (Dir() / "home").string(),
            "PATH=" + path_,
            "TMPDIR=" + (Dir() / "tmp").string(),
            "LANG=C.UTF-8",
            "XDG_DATA_HOME=" + DataHome().string(),
            "XDG_CONFIG_HOME=" + ConfigHome().string(),
            "XDG_DATA_DIRS=" + SystemData().string() + ":/usr/share"};
  }

  DesktopPaths Paths() const { return DesktopPaths::FromEnvironment(Environment()); }

  // Runs a desktop tool in this desktop.
  ChildCommandResult Tool(const std::vector<std::string>& argv) const {
    return ChildCommand::Run(argv, Paths().ToolEnvironment());
  }
  // What xdg-mime says `path` is (its one line, without the line break).
  std::string FileType(const fs::path& path) const {
    const ChildCommandResult result = Tool({"xdg-mime", "query", "filetype", path.string()});
    EXPECT_TRUE(result.Succeeded()) << ChildCommand::Describe("xdg-mime", result);
    std::string type = result.output;
    while (!type.empty() && (type.back() == '\n' || type.back() == '\r')) type.pop_back();
    return type;
  }
  std::string DefaultFor(const std::string& mimeType) const {
    const ChildCommandResult result = Tool({"xdg-mime", "query", "default", mimeType});
    std::string app = result.output;
    while (!app.empty() && (app.back() == '\n' || app.back() == '\r')) app.pop_back();
    return app;
  }

 private:
  testsupport::ScratchDir scratch_;
  fs::path program_;
  fs::path dataHome_;
  std::string path_ = RealPath();
};

}  // namespace desktoptest
