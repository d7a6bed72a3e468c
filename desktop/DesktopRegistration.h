// Makes the desktop open the player's files with it: the desktop entry, the shared-mime-info
// package of "Kestrune Audio File" (*.ap3) and "Archive Player connection file" (*.apcf), the
// icons, and the player as the default application of both types and of kestrune:// links
// (x-scheme-handler/kestrune), all for the current user in $XDG_DATA_HOME and
// $XDG_CONFIG_HOME, with the desktop's own tools (xdg-mime, update-mime-database,
// update-desktop-database).
//
// Nothing is done when the program is installed system-wide (a data folder of $XDG_DATA_DIRS
// holds its entry and its types: the package's triggers keep those databases), nor when the
// user's registration is already there for this executable. Otherwise the files are (re)written
// and the tools run; the default application is set only then, so a user who later picks
// another program for these files keeps that choice. The desktop entry is written last and
// removed again when a later step fails, so a registration that failed halfway is tried again
// in full next time.
//
// Registering runs programs and may take a second: never on the start-up path. The windows
// start RegisterShellFileTypesAsync once the main window is shown; the document's host calls
// RegisterFileType when a connection file is saved. Command-line tools do not register.
//
// One registration runs at a time per object: a synchronous call waits for a worker still
// running. The object must outlive its worker (the destructor waits for it).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/DesktopPaths.h"
#include "foundation/Result.h"
#include "foundation/SerialWorker.h"

namespace kestrune {

enum class RegistrationStatus {
  kRegistered,           // the files were written and the tools ran
  kAlreadyRegistered,    // the user's registration was there and current: nothing done
  kInstalledSystemWide,  // installed for every user: nothing done
  kFailed,
};

struct RegistrationResult {
  RegistrationStatus status = RegistrationStatus::kFailed;
  std::string detail;  // what failed, for standard error; empty otherwise

  bool Succeeded() const { return status != RegistrationStatus::kFailed; }
};

class DesktopRegistration {
 public:
  using Callback = std::function<void(const RegistrationResult&)>;

  // Each tool may run this long before it is killed and the registration fails.
  static constexpr std::chrono::milliseconds kToolTimeLimit{30000};

  // Registers `executable` (an absolute path; the desktop entry starts it) in the folders of
  // `paths`, whose environment the tools run with.
  DesktopRegistration(DesktopPaths paths, std::filesystem::path executable);
  // This process's environment and executable.
  DesktopRegistration();
  ~DesktopRegistration();  // waits for a worker still running
  DesktopRegistration(const DesktopRegistration&) = delete;
  DesktopRegistration& operator=(const DesktopRegistration&) = delete;

  // Registers both file types now, on the calling thread.
  RegistrationResult RegisterShellFileTypes();

  // Registers both file types on a worker thread and hands the result to `done` on that
  // thread (the windows post it on to the window thread). False, and `done` is never called,
  // when a worker is already running or cannot be started.
  [[nodiscard]] bool RegisterShellFileTypesAsync(Callback done);
  // Waits until no worker runs.
  void Wait();
  // True while a worker runs.
  [[nodiscard]] bool Running();

  // The registration the document asks for when it saves a file of `extension` (".ap3" or
  // ".apcf", any case, with or without the dot); `typeName` is the document's name for the
  // type, which the registered package already carries. False when the registration failed
  // or the extension is not one of the player's.
  [[nodiscard]] bool RegisterFileType(std::string_view extension, std::string_view typeName);

  // True when a data folder of the system holds the program's desktop entry and file types.
  bool InstalledSystemWide() const;
  // True when the user's folders hold the current registration of this executable.
  bool UserRegistrationCurrent() const;

  // The box shown when registering `extension` failed.
  static std::string FailureText(std::string_view extension);
  // The running program's executable; empty when it cannot be told.
  static std::filesystem::path RunningExecutable();

 private:
  RegistrationResult Register();
  Result<> InstallMimePackage();
  Result<> RunTool(const std::vector<std::string>& argv);

  const DesktopPaths paths_;
  const std::filesystem::path executable_;
  std::mutex registerLock_;  // one registration at a time
  // Keeps no result: the callback hands it on. Last, so it ends before the members it uses.
  SerialWorker<RegistrationResult> worker_;
};

}  // namespace kestrune
