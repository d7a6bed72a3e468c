/*
 * Registers the player with the current user's desktop. It writes icons, a MIME package and a
 * desktop entry into the user's data folder, then runs xdg-mime, update-mime-database and
 * update-desktop-database. Register first checks whether a system-wide install or a current user
 * registration makes this unnecessary, then runs the steps in a fixed order: icons, MIME package,
 * default application, desktop entry, desktop database. RegisterShellFileTypes serialises callers
 * with registerLock_ and turns exceptions into failed results, and the asynchronous form runs that
 * same call on worker_. Every file is written through a temporary file that is renamed over its
 * target.
 */
#include "desktop/DesktopRegistration.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>

#include "desktop/ChildCommand.h"
#include "desktop/DesktopFiles.h"

namespace kestrune {

namespace fs = std::filesystem;

namespace {

// Returns nullopt only when the file cannot be opened or a read error sets badbit; an existing
// empty file gives an empty string.
std::optional<std::string> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return std::nullopt;
  return text;
}

// A missing or unreadable file counts as different, so a damaged registration reads as not current
// instead of failing.
bool HoldsExactly(const fs::path& path, std::string_view content) {
  const std::optional<std::string> text = ReadWhole(path);
  return text && *text == content;
}

// Writes the whole file under a temporary name beside it and renames it into place, so that a
// reader (a file manager rescanning, another instance) never sees half a file.
Result<> WriteFileAtomically(const fs::path& path, std::string_view content, mode_t mode) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) {
    return Failure{"cannot create " + path.parent_path().string() + ": " + error.message()};
  }
  // mkstemp replaces the six X's in place, so name then holds the real temporary path that rename
  // and unlink use.
  std::string name = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    return Failure{"cannot write in " + path.parent_path().string()};
  }
  // mkstemp creates the file owner-only, so the requested mode (0644 for icons and the entry) must
  // be set before the rename publishes it.
  bool written = ::fchmod(fd, mode) == 0;
  size_t done = 0;
  while (written && done < content.size()) {
    const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
    // A write interrupted by a signal is retried; any other negative result, or a zero-byte write,
    // ends the loop with written false.
    if (wrote < 0 && errno == EINTR) continue;
    written = wrote > 0;
    if (written) done += size_t(wrote);
  }
  // The descriptor is closed even after a failed write, and a failing close also fails the whole
  // write.
  written = ::close(fd) == 0 && written;
  // On any failure the temporary name is removed, so no stray file is left beside the target; the
  // old target stays untouched.
  if (!written || ::rename(name.c_str(), path.c_str()) != 0) {
    ::unlink(name.c_str());
    return Failure{"cannot write " + path.string()};
  }
  return {};
}

// What update-mime-database made of the package: both types with their globs.
bool MimeDatabaseKnowsTypes(const fs::path& mimeFolder) {
  // Looks for the type and pattern fields of a globs2 line, e.g. ":TYPE:*.ap3" followed by a
  // newline; a missing file, or either type missing, gives false.
  const std::optional<std::string> globs = ReadWhole(mimeFolder / "globs2");
  if (!globs) return false;
  return globs->find(std::string(":") + DesktopFiles::kAudioFileType + ":*.ap3\n") != std::string::npos &&
         globs->find(std::string(":") + DesktopFiles::kConnectionFileType + ":*.apcf\n") != std::string::npos;
}

// xdg-mime expands the file's path and the data folder unquoted in its shell code: a path with
// blanks or pattern characters would be split or globbed there. Such folders get the same
// steps without it.
bool SafeForXdgMime(const std::string& path) { return path.find_first_of(" \t\n*?[") == std::string::npos; }

// Drops one leading dot and lowercases: ".AP3" gives "ap3", "Apcf" gives "apcf", "..ap3" gives
// ".ap3", which RegisterFileType rejects.
std::string NormalisedExtension(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  std::string lower;
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
  for (char c : extension) lower += char(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// A private folder that goes with the object.
class StagingFolder {
 public:
  explicit StagingFolder(const std::string& tmp) {
    // An empty or relative TMPDIR falls back to /tmp; mkdtemp fills in the X's and creates the
    // folder owner-only.
    std::string pattern = (tmp.empty() || tmp.front() != '/' ? std::string("/tmp") : tmp) + "/kestrune-mime-XXXXXX";
    // When mkdtemp fails, path_ stays empty; InstallMimePackage reports that, and the destructor
    // then skips removal.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~StagingFolder() {
    std::error_code ignored;
    // Removes the staged package together with the folder; errors are ignored because a destructor
    // cannot report them.
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

DesktopRegistration::DesktopRegistration(DesktopPaths paths, std::filesystem::path executable)
    : paths_(std::move(paths)), executable_(std::move(executable)) {}

// RunningExecutable may give an empty path; Register then fails with "the program's own path is
// unknown" instead of writing an entry.
DesktopRegistration::DesktopRegistration()
    : DesktopRegistration(DesktopPaths::FromProcessEnvironment(), RunningExecutable()) {}

// The worker's task captures this, so the object must not be destroyed while the task still runs.
DesktopRegistration::~DesktopRegistration() { Wait(); }

std::string DesktopRegistration::FailureText(std::string_view extension) {
  return "Unable to register the " + std::string(extension) +
         " file extension! Make sure you have write rights to the registry.";
}

fs::path DesktopRegistration::RunningExecutable() {
  std::error_code error;
  // Any error reading the link gives an empty path.
  const fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : path;
}

bool DesktopRegistration::InstalledSystemWide() const {
  // Both files must sit in the same data folder; an entry in one folder and a package in another
  // does not count.
  for (const fs::path& dir : paths_.dataDirs) {
    std::error_code ignored;
    if (fs::is_regular_file(dir / "applications" / DesktopFiles::kDesktopEntryName, ignored) &&
        fs::is_regular_file(dir / "mime" / "packages" / DesktopFiles::kMimePackageName, ignored)) {
      return true;
    }
  }
  return false;
}

bool DesktopRegistration::UserRegistrationCurrent() const {
  if (paths_.dataHome.empty()) return false;
  // The entry is compared byte for byte with the one generated for executable_, so a moved program
  // no longer matches and is registered again.
  const std::optional<std::string> entry = DesktopFiles::DesktopEntryFor(executable_);
  if (!entry || !HoldsExactly(paths_.dataHome / "applications" / DesktopFiles::kDesktopEntryName, *entry) ||
      !HoldsExactly(paths_.dataHome / "mime" / "packages" / DesktopFiles::kMimePackageName,
                    DesktopFiles::kMimePackage) ||
      !MimeDatabaseKnowsTypes(paths_.dataHome / "mime")) {
    return false;
  }
  for (const DesktopFiles::Icon& icon : DesktopFiles::Icons()) {
    if (!HoldsExactly(paths_.dataHome / "icons" / "hicolor" / icon.path, icon.svg)) return false;
  }
  return true;
}

RegistrationResult DesktopRegistration::RegisterShellFileTypes() {
  // A synchronous call waits here for a running worker; it then usually finds the worker's files
  // current and returns kAlreadyRegistered.
  std::lock_guard<std::mutex> hold(registerLock_);
  try {
    return Register();
  } catch (const std::exception& error) {
    return {RegistrationStatus::kFailed, error.what()};
  } catch (...) {
    return {RegistrationStatus::kFailed, "unexpected failure"};
  }
}

bool DesktopRegistration::RegisterShellFileTypesAsync(Callback done) {
  // A running worker makes the call return false, and done is not called.
  if (worker_.Running()) return false;
  try {
    (void)worker_.Start("DesktopRegister", [this, done = std::move(done)](intptr_t) {
      const RegistrationResult result = RegisterShellFileTypes();
      try {
        if (done) done(result);
      } catch (...) {
        // The receiver's fault stays with the receiver; the worker ends as usual.
      }
    });
  } catch (...) {
    return false;
  }
  return true;
}

void DesktopRegistration::Wait() { (void)worker_.Wait(); }

bool DesktopRegistration::Running() { return worker_.Running(); }

bool DesktopRegistration::RegisterFileType(std::string_view extension, std::string_view /*typeName*/) {
  const std::string type = NormalisedExtension(extension);
  // Either extension registers both types at once: ".APCF" normalises to "apcf", passes, and the
  // full registration runs.
  if (type != "ap3" && type != "apcf") return false;
  return RegisterShellFileTypes().Succeeded();
}

RegistrationResult DesktopRegistration::Register() {
  // The system-wide check comes first, so a system install wins even when stale user files exist.
  if (InstalledSystemWide()) return {RegistrationStatus::kInstalledSystemWide, {}};
  if (UserRegistrationCurrent()) return {RegistrationStatus::kAlreadyRegistered, {}};

  RegistrationResult failed{RegistrationStatus::kFailed, {}};
  if (paths_.dataHome.empty() || paths_.configHome.empty()) {
    failed.detail = "no home folder for the user's desktop files (HOME and XDG_DATA_HOME unset)";
    return failed;
  }
  std::error_code ignored;
  // The desktop entry starts this path, so it must be absolute and must name an existing regular
  // file.
  if (executable_.empty() || !executable_.is_absolute() || !fs::is_regular_file(executable_, ignored)) {
    failed.detail = "the program's own path is unknown";
    return failed;
  }
  const std::optional<std::string> entry = DesktopFiles::DesktopEntryFor(executable_);
  if (!entry) {
    failed.detail = "the program's path cannot stand in a desktop entry: " + executable_.string();
    return failed;
  }

  const auto failedWith = [](const Result<>& step) {
    return RegistrationResult{RegistrationStatus::kFailed, step.Reason()};
  };
  for (const DesktopFiles::Icon& icon : DesktopFiles::Icons()) {
    const Result<> written = WriteFileAtomically(paths_.dataHome / "icons" / "hicolor" / icon.path, icon.svg, 0644);
    if (!written) return failedWith(written);
  }
  if (const Result<> installed = InstallMimePackage(); !installed) return failedWith(installed);
  // One call makes the entry the default for both file types and for the link type.
  const Result<> defaulted =
      RunTool({"xdg-mime", "default", DesktopFiles::kDesktopEntryName, DesktopFiles::kAudioFileType,
               DesktopFiles::kConnectionFileType, DesktopFiles::kLinkType});
  if (!defaulted) return failedWith(defaulted);
  const fs::path applications = paths_.dataHome / "applications";
  const fs::path entryPath = applications / DesktopFiles::kDesktopEntryName;
  if (const Result<> written = WriteFileAtomically(entryPath, *entry, 0644); !written) return failedWith(written);
  // Removing the entry makes UserRegistrationCurrent false next time, so every step runs again;
  // the icons and MIME files just written are left and rewritten then.
  if (const Result<> updated = RunTool({"update-desktop-database", "-q", applications.string()}); !updated) {
    fs::remove(entryPath, ignored);
    return failedWith(updated);
  }
  return {RegistrationStatus::kRegistered, {}};
}

Result<> DesktopRegistration::InstallMimePackage() {
  const fs::path mimeFolder = paths_.dataHome / "mime";
  // The staging folder and the package in it are removed when this function returns, after the
  // tools have run.
  StagingFolder staging(paths_.Variable("TMPDIR"));
  const fs::path staged = staging.Path() / DesktopFiles::kMimePackageName;
  if (staging.Path().empty()) {
    return Failure{"cannot create a temporary folder"};
  }
  // Both paths are tested: for example, a TMPDIR of "/tmp/my files" takes the branch that writes
  // the package directly.
  if (SafeForXdgMime(staged.string()) && SafeForXdgMime(mimeFolder.string())) {
    if (Result<> written = WriteFileAtomically(staged, DesktopFiles::kMimePackage, 0600); !written) return written;
    if (Result<> ran = RunTool({"xdg-mime", "install", "--mode", "user", "--novendor", staged.string()}); !ran) {
      return ran;
    }
  } else {
    // What xdg-mime does for a user, done here: the package into the user's MIME folder (as
    // private as xdg-mime keeps it), then the database rebuilt from it.
    Result<> written =
        WriteFileAtomically(mimeFolder / "packages" / DesktopFiles::kMimePackageName, DesktopFiles::kMimePackage, 0600);
    if (!written) return written;
    if (Result<> ran = RunTool({"update-mime-database", mimeFolder.string()}); !ran) return ran;
  }
  // xdg-mime reports success even when it found no update-mime-database to run.
  if (!MimeDatabaseKnowsTypes(mimeFolder)) {
    return Failure{"the MIME database in " + mimeFolder.string() + " does not list the file types"};
  }
  return {};
}

Result<> DesktopRegistration::RunTool(const std::vector<std::string>& argv) {
  // The tools get the environment built from paths_, so they use the same data and config folders
  // that the checks read; each run is cut off at kToolTimeLimit.
  const ChildCommandResult result = ChildCommand::Run(argv, paths_.ToolEnvironment(), kToolTimeLimit);
  if (result.Succeeded()) return {};
  // The failure message is named after the tool in argv.front(); every caller passes a non-empty
  // list.
  return Failure{ChildCommand::Describe(argv.front(), result)};
}

}  // namespace kestrune
