/*
 * Runs DesktopRegistration against a scratch desktop whose real tools (xdg-mime,
 * update-mime-database, update-desktop-database, desktop-file-validate, xdg-open) work only inside
 * the scratch folders. Each test arranges the desktop, registers through RegisterShellFileTypes,
 * RegisterFileType or the async form, and then asks the tools what they now see: file types,
 * default programs, the entry, the installed package and icons. Because every registration object
 * is built fresh from the paths, a result of kAlreadyRegistered can only come from what is on
 * disk. Failure cases each get their own scratch desktop, named apart.
 */
#include "desktop/DesktopRegistration.h"

#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/DesktopFiles.h"
#include "tests/desktop/DesktopTestSupport.h"

using namespace kestrune;

namespace {

namespace fs = std::filesystem;
using desktoptest::ScratchDesktop;
using testsupport::ReadText;

// The entry's file name and the three types it is registered for; the third is a URL scheme
// handler type under the shared MIME conventions.
const std::string kEntry = "org.kestrune.ArchivePlayer.desktop";
const std::string kAudioType = "audio/x-kestrune-ap3";
const std::string kConnectionType = "application/x-kestrune-apcf";
const std::string kLinkType = "x-scheme-handler/kestrune";

// Reads a file from the source tree, so installed copies are compared byte for byte with the
// resources they came from.
std::string SourceFile(const std::string& path) { return ReadText(fs::path(KESTRUNE_SOURCE_DIR) / path); }

// An archive audio file as the player writes it: plain MP3 frames, then the index block (here
// the smallest: the file header with no segment and the trailer).
std::vector<uint8_t> ArchiveAudioFile() {
  std::vector<uint8_t> bytes;
  // Three frames of 417 bytes, which is 144 × 128000 / 44100 rounded down: the frame length at
  // that rate without padding.
  for (int frame = 0; frame < 3; ++frame) {
    const std::vector<uint8_t> header = {0xFF, 0xFB, 0x90, 0x64};  // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.resize(bytes.size() + 417 - header.size(), 0);
  }
  // Writes v as five 7-bit groups, lowest first; for example 1 gives 01 00 00 00 00.
  auto fiveBytes = [&bytes](uint32_t v) {
    for (int shift = 0; shift < 35; shift += 7) bytes.push_back(uint8_t((v >> shift) & 0x7F));
  };
  fiveBytes(1);
  fiveBytes(0);
  bytes.resize(bytes.size() + 33, 0);
  // The block written so far is 5 + 5 + 33 = 43 bytes, and with this and the next field it spans
  // 53 bytes, the number stored here. The next field stores the same number XORed with a fixed
  // constant.
  fiveBytes(53);
  fiveBytes(53 ^ 0x0A5A5A5A);
  return bytes;
}

class DesktopRegistrationTest : public ::testing::Test {
 protected:
  RegistrationResult Register() { return Register(desktop_.Program()); }
  // A new DesktopRegistration per call means nothing carries over in memory between calls.
  RegistrationResult Register(const fs::path& program) {
    DesktopRegistration registration(desktop_.Paths(), program);
    return registration.RegisterShellFileTypes();
  }
  fs::path UserEntry() const { return desktop_.DataHome() / "applications" / kEntry; }

  // A file of each type and what xdg-mime calls it; `thorough` adds the names in capitals and
  // the same bytes under the names of other types, which stay those types.
  void ExpectFileTypesKnown(bool thorough = false) {
    // The same bytes are reused under each name, so the result depends on the name the file
    // carries.
    const auto audio = ArchiveAudioFile();
    const std::string connection = "Server=\"logger.example:9020\"\nUser=\"anna\"\n";
    EXPECT_EQ(desktop_.FileType(desktop_.Scratch().Write("cues.ap3", audio)), kAudioType);
    EXPECT_EQ(desktop_.FileType(desktop_.Scratch().Write("studio.apcf", connection)), kConnectionType);
    if (!thorough) return;
    // Capital names must map the same way, so the registered patterns match regardless of case.
    EXPECT_EQ(desktop_.FileType(desktop_.Scratch().Write("CUES.AP3", audio)), kAudioType);
    EXPECT_EQ(desktop_.FileType(desktop_.Scratch().Write("STUDIO.APCF", connection)), kConnectionType);
    // The player's bytes under other names keep those names' types: registering does not claim MP3
    // or text files by their content.
    EXPECT_EQ(desktop_.FileType(desktop_.Scratch().Write("cues.mp3", audio)), "audio/mpeg");
    EXPECT_EQ(desktop_.FileType(desktop_.Scratch().Write("studio.txt", connection)), "text/plain");
  }

  ScratchDesktop desktop_;
};

TEST_F(DesktopRegistrationTest, RegistersBothTypesAndThePlayerForThem) {
  // Before: the desktop knows neither type.
  EXPECT_EQ(desktop_.FileType(desktop_.Scratch().Write("before.apcf", "User=\"anna\"\n")), "text/plain");

  const RegistrationResult result = Register();
  ASSERT_EQ(result.status, RegistrationStatus::kRegistered) << result.detail;
  EXPECT_TRUE(result.detail.empty());
  ExpectFileTypesKnown(true);
  EXPECT_EQ(desktop_.DefaultFor(kAudioType), kEntry);
  EXPECT_EQ(desktop_.DefaultFor(kConnectionType), kEntry);
  EXPECT_EQ(desktop_.DefaultFor(kLinkType), kEntry);

  // The user's desktop entry starts this program and passes the validator.
  const std::string entry = ReadText(UserEntry());
  // Matching between line breaks pins the whole Exec line. Its %u field code passes one URL or
  // path to the program.
  EXPECT_NE(entry.find("\nExec=" + desktop_.Program().string() + " %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=audio/x-kestrune-ap3;application/x-kestrune-apcf;x-scheme-handler/kestrune;\n"),
            std::string::npos);
  // desktop-file-validate runs with the scratch environment against the written entry.
  const ChildCommandResult validation = desktop_.Tool({"desktop-file-validate", UserEntry().string()});
  EXPECT_TRUE(validation.Succeeded()) << validation.output;
  // mimeinfo.cache is what update-desktop-database writes for the applications folder, so finding
  // all three types there shows that tool ran.
  const std::string cache = ReadText(desktop_.DataHome() / "applications" / "mimeinfo.cache");
  EXPECT_NE(cache.find(kAudioType + "=" + kEntry + ";"), std::string::npos) << cache;
  EXPECT_NE(cache.find(kConnectionType + "=" + kEntry + ";"), std::string::npos) << cache;
  EXPECT_NE(cache.find(kLinkType + "=" + kEntry + ";"), std::string::npos) << cache;

  // The package and the artwork, each under the name the desktop looks for.
  EXPECT_EQ(ReadText(desktop_.DataHome() / "mime/packages/org.kestrune.ArchivePlayer.xml"),
            SourceFile("resources/desktop/org.kestrune.ArchivePlayer.xml"));
  // Icons for types use the type name with '/' turned into '-', as the icon naming rules expect.
  const fs::path icons = desktop_.DataHome() / "icons/hicolor/scalable";
  EXPECT_EQ(ReadText(icons / "apps/org.kestrune.ArchivePlayer.svg"), SourceFile("resources/icons/app.svg"));
  EXPECT_EQ(ReadText(icons / "mimetypes/audio-x-kestrune-ap3.svg"), SourceFile("resources/icons/file-ap3.svg"));
  EXPECT_EQ(ReadText(icons / "mimetypes/application-x-kestrune-apcf.svg"),
            SourceFile("resources/icons/file-apcf.svg"));
  // Nothing was left in the temporary folder.
  EXPECT_TRUE(fs::is_empty(desktop_.Dir() / "tmp"));
}

// What the desktop does with a link and a file once the player is registered: xdg-open (as a
// mail or chat program calls it) starts the registered program with the link as it was, and
// with the file's path.
TEST_F(DesktopRegistrationTest, TheDesktopOpensLinksAndFilesWithThePlayer) {
  const fs::path program = desktop_.Dir() / "bin" / "recording-player";
  ASSERT_TRUE(testsupport::WriteText(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.args\"\n"));
  fs::permissions(program, fs::perms::owner_all);
  ASSERT_EQ(Register(program).status, RegistrationStatus::kRegistered);
  std::vector<std::string> environment = desktop_.Paths().ToolEnvironment();
  environment.push_back("DISPLAY=:99");
  const std::string link = "kestrune://logger.example:9020/Studio%20A?t=2026-12-01T09:00:03.250Z";
  const fs::path state = desktop_.Scratch().Write("studio.apcf", "Server=\"logger.example:9020\"\n");
  // Both targets are opened in turn. The file collects them in order: first the link, with its
  // percent escape left as written, then the file's path.
  for (const std::string& target : {link, state.string()}) {
    const ChildCommandResult opened = ChildCommand::Run({"xdg-open", target}, environment);
    EXPECT_TRUE(opened.Succeeded()) << ChildCommand::Describe("xdg-open", opened);
  }
  EXPECT_EQ(ReadText(program.string() + ".args"), link + "\n" + state.string() + "\n");
}

TEST_F(DesktopRegistrationTest, ACurrentRegistrationRunsNothingAndKeepsTheUsersChoice) {
  ASSERT_EQ(Register().status, RegistrationStatus::kRegistered);
  // The user picks another program for connection files.
  ScratchDesktop::MakeProgram(desktop_.Dir() / "bin" / "editor");
  ASSERT_TRUE(testsupport::WriteText(desktop_.DataHome() / "applications" / "org.example.Editor.desktop",
                                     "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %f\n"));
  ASSERT_TRUE(desktop_.Tool({"xdg-mime", "default", "org.example.Editor.desktop", kConnectionType}).Succeeded());

  // Without any tool on the PATH a registration that had to run one would fail.
  desktop_.SetPath((desktop_.Dir() / "bin").string());
  DesktopRegistration registration(desktop_.Paths(), desktop_.Program());
  // Whether the registration is current is decided from the files alone, with no tool run.
  EXPECT_TRUE(registration.UserRegistrationCurrent());
  EXPECT_EQ(registration.RegisterShellFileTypes().status, RegistrationStatus::kAlreadyRegistered);
  // The real PATH is restored before DefaultFor, which itself runs xdg-mime.
  desktop_.SetPath(desktoptest::RealPath());
  EXPECT_EQ(desktop_.DefaultFor(kConnectionType), "org.example.Editor.desktop");
  EXPECT_EQ(desktop_.DefaultFor(kAudioType), kEntry);
}

TEST_F(DesktopRegistrationTest, AMovedProgramOrALostPieceIsRegisteredAgain) {
  ASSERT_EQ(Register().status, RegistrationStatus::kRegistered);
  // The entry's Exec names the old location, so the registration is no longer current and runs
  // again.
  const fs::path moved = ScratchDesktop::MakeProgram(desktop_.Dir() / "elsewhere" / "kestrune-player");
  ASSERT_EQ(Register(moved).status, RegistrationStatus::kRegistered);
  EXPECT_NE(ReadText(UserEntry()).find("\nExec=" + moved.string() + " %u\n"), std::string::npos);

  // The MIME database rebuilt without the package (the user cleaned the folder up).
  fs::remove(desktop_.DataHome() / "mime/packages/org.kestrune.ArchivePlayer.xml");
  // Without the package, the rebuilt database drops the types, and the file's MP3 frames make it
  // audio/mpeg.
  ASSERT_TRUE(desktop_.Tool({"update-mime-database", (desktop_.DataHome() / "mime").string()}).Succeeded());
  EXPECT_EQ(desktop_.FileType(desktop_.Scratch().Write("lost.ap3", ArchiveAudioFile())), "audio/mpeg");
  // The Exec line still matches, yet the registration runs again, so the check also covers the
  // installed MIME data.
  ASSERT_EQ(Register(moved).status, RegistrationStatus::kRegistered);
  ExpectFileTypesKnown();
}

TEST_F(DesktopRegistrationTest, AnInstallationForEveryUserIsLeftToThePackage) {
  // The system folder comes first in XDG_DATA_DIRS. An entry and package there count as a
  // system-wide installation, and nothing is written for the user.
  const fs::path system = desktop_.SystemData();
  fs::create_directories(system / "applications");
  ASSERT_TRUE(testsupport::WriteText(system / "applications" / kEntry, std::string(DesktopFiles::kDesktopEntry)));
  fs::create_directories(system / "mime/packages");
  ASSERT_TRUE(testsupport::WriteText(system / "mime/packages/org.kestrune.ArchivePlayer.xml",
                                     std::string(DesktopFiles::kMimePackage)));

  DesktopRegistration registration(desktop_.Paths(), desktop_.Program());
  EXPECT_TRUE(registration.InstalledSystemWide());
  EXPECT_EQ(registration.RegisterShellFileTypes().status, RegistrationStatus::kInstalledSystemWide);
  // RegisterFileType reports success for the player's extension, because the system installation
  // already covers it.
  EXPECT_TRUE(registration.RegisterFileType(".apcf", "Archive Player"));
  EXPECT_TRUE(fs::is_empty(desktop_.DataHome()));
  EXPECT_TRUE(fs::is_empty(desktop_.ConfigHome()));
}

TEST_F(DesktopRegistrationTest, FoldersWithBlanksAndPatternCharactersWorkToo) {
  // xdg-mime would split such a folder: the same steps are taken without it.
  desktop_.SetDataHome(desktop_.Dir() / "my data [1] *");
  const fs::path program = ScratchDesktop::MakeProgram(desktop_.Dir() / "my programs" / "kestrune-player");
  const RegistrationResult result = Register(program);
  ASSERT_EQ(result.status, RegistrationStatus::kRegistered) << result.detail;
  ExpectFileTypesKnown();
  // (xdg-mime cannot answer which program is the default in such folders: the list it keeps.)
  const std::string defaults = ReadText(desktop_.ConfigHome() / "mimeapps.list");
  EXPECT_NE(defaults.find(kAudioType + "=" + kEntry + "\n"), std::string::npos) << defaults;
  EXPECT_NE(defaults.find(kConnectionType + "=" + kEntry + "\n"), std::string::npos) << defaults;
  EXPECT_TRUE(desktop_.Tool({"desktop-file-validate", UserEntry().string()}).Succeeded());
  // A second run finds these folders current too.
  EXPECT_EQ(Register(program).status, RegistrationStatus::kAlreadyRegistered);
}

TEST_F(DesktopRegistrationTest, FailuresAreReportedAndTriedAgainInFull) {
  struct FailureCase {
    const char* name;
    std::function<void(ScratchDesktop&)> arrange;
    const char* detail;  // the beginning of the reason given
  };
  const FailureCase cases[] = {
      {"a file where the data folder should be",
       [](ScratchDesktop& d) {
         // The data folder's path names a regular file, so the folders below it cannot be created.
         d.SetDataHome(d.Dir() / "data-file");
         testsupport::WriteText(d.Dir() / "data-file", "x");
       },
       "cannot create"},
      {"no desktop tools installed", [](ScratchDesktop& d) { d.SetPath((d.Dir() / "bin").string()); },
       "xdg-mime: not found"},
      {"the desktop database tool fails",
       [](ScratchDesktop& d) {
         const fs::path fake = d.Dir() / "fakebin" / "update-desktop-database";
         ScratchDesktop::MakeProgram(fake);
         // The fake tool comes ahead of the real PATH. It prints to standard error and exits 1;
         // the detail quotes the exit status and that text in parentheses.
         testsupport::WriteText(fake, "#!/bin/sh\necho 'cannot write the cache' >&2\nexit 1\n");
         d.SetPath((d.Dir() / "fakebin").string() + ":" + desktoptest::RealPath());
       },
       "update-desktop-database: exit status 1 (cannot write the cache)"},
      {"xdg-mime reports success but the MIME database was not rebuilt",
       [](ScratchDesktop& d) {
         // This fake exits 0 without building anything. xdg-mime still reports success, so only
         // the registration's own check of the database can notice.
         ScratchDesktop::MakeProgram(d.Dir() / "fakebin" / "update-mime-database");
         d.SetPath((d.Dir() / "fakebin").string() + ":" + desktoptest::RealPath());
       },
       "the MIME database"},
  };
  int caseNumber = 0;
  for (const FailureCase& c : cases) {
    // Each case needs its own name so the scratch desktops are kept apart.
    ScratchDesktop desktop("kestrune-desktop-failure" + std::to_string(++caseNumber));
    c.arrange(desktop);
    DesktopRegistration registration(desktop.Paths(), desktop.Program());
    const RegistrationResult result = registration.RegisterShellFileTypes();
    EXPECT_EQ(result.status, RegistrationStatus::kFailed) << c.name;
    // rfind with position 0 is a prefix test: the detail must start with the expected text.
    EXPECT_EQ(result.detail.rfind(c.detail, 0), 0u) << c.name << ": " << result.detail;
    // After a failure, RegisterFileType also reports false instead of passing for done.
    EXPECT_FALSE(registration.RegisterFileType(".apcf", "Archive Player")) << c.name;
    // No desktop entry stays behind to pass for a finished registration.
    EXPECT_FALSE(fs::exists(desktop.DataHome() / "applications" / kEntry)) << c.name;
    EXPECT_FALSE(registration.UserRegistrationCurrent()) << c.name;
  }
  // Once the tools are there, the next attempt does everything.
  desktop_.SetPath((desktop_.Dir() / "bin").string());
  ASSERT_EQ(Register().status, RegistrationStatus::kFailed);
  desktop_.SetPath(desktoptest::RealPath());
  ASSERT_EQ(Register().status, RegistrationStatus::kRegistered);
  ExpectFileTypesKnown();
}

TEST_F(DesktopRegistrationTest, ProgramsThatCannotBeRegistered) {
  // Refused programs: an empty path, a relative path, a file that does not exist, and a path with
  // a line break, which a line-based desktop entry cannot hold in Exec.
  const fs::path cases[] = {"", "relative/kestrune-player", desktop_.Dir() / "missing", desktop_.Dir() / "line\nbreak"};
  for (const fs::path& program : cases) {
    const RegistrationResult result = Register(program);
    EXPECT_EQ(result.status, RegistrationStatus::kFailed) << program;
    EXPECT_FALSE(result.detail.empty());
  }
  // Refused programs leave no folder or file behind.
  EXPECT_TRUE(fs::is_empty(desktop_.DataHome()));
  // Neither a home folder nor XDG folders.
  DesktopRegistration homeless(DesktopPaths::FromEnvironment({"PATH=" + desktoptest::RealPath()}), desktop_.Program());
  EXPECT_EQ(homeless.RegisterShellFileTypes().detail.rfind("no home folder", 0), 0u);
}

TEST_F(DesktopRegistrationTest, RegisterFileTypeTakesThePlayersExtensionsOnly) {
  DesktopRegistration registration(desktop_.Paths(), desktop_.Program());
  // Other extensions are refused: another type, an empty text, a dot alone, a name without its
  // dot, and a longer extension that starts with the player's.
  for (const char* other : {".mp3", "", ".", "ap", ".apcf2"}) {
    EXPECT_FALSE(registration.RegisterFileType(other, "Archive Player")) << other;
  }
  // Refused extensions write nothing.
  EXPECT_TRUE(fs::is_empty(desktop_.DataHome()));
  // The leading dot is optional and case does not matter. Each of these runs the same full
  // registration.
  for (const char* mine : {".apcf", "APCF", ".Ap3", "ap3"}) {
    EXPECT_TRUE(registration.RegisterFileType(mine, "Archive Player")) << mine;
  }
  ExpectFileTypesKnown();
  // FailureText builds a fixed message around the extension it is given.
  EXPECT_EQ(DesktopRegistration::FailureText(".apcf"),
            "Unable to register the .apcf file extension! Make sure you have write rights to the registry.");
}

TEST_F(DesktopRegistrationTest, AsyncReportsOnItsOwnThreadOnce) {
  DesktopRegistration registration(desktop_.Paths(), desktop_.Program());
  std::promise<std::pair<RegistrationResult, std::thread::id>> reported;
  // The callback records its result and the id of the thread it ran on.
  ASSERT_TRUE(registration.RegisterShellFileTypesAsync([&reported](const RegistrationResult& result) {
    reported.set_value({result, std::this_thread::get_id()});
  }));
  const auto [result, thread] = reported.get_future().get();
  EXPECT_EQ(result.status, RegistrationStatus::kRegistered) << result.detail;
  EXPECT_NE(thread, std::this_thread::get_id());
  // Wait lets the worker finish before the file types are checked.
  registration.Wait();
  ExpectFileTypesKnown();
}

TEST_F(DesktopRegistrationTest, AsyncRunsOneWorkerAtATime) {
  DesktopRegistration registration(desktop_.Paths(), desktop_.Program());
  std::mutex lock;
  std::condition_variable changed;
  bool reporting = false;
  bool release = false;
  // The callback signals that it started, then blocks until released, which keeps the worker alive
  // while it is handing over a finished registration.
  ASSERT_TRUE(registration.RegisterShellFileTypesAsync([&](const RegistrationResult&) {
    std::unique_lock<std::mutex> hold(lock);
    reporting = true;
    changed.notify_all();
    changed.wait(hold, [&] { return release; });
  }));
  {
    std::unique_lock<std::mutex> hold(lock);
    // Waiting for reporting makes sure the worker has registered before the next calls.
    changed.wait(hold, [&] { return reporting; });
  }
  // The worker is still handing over its result: no second one, but the synchronous call goes.
  bool secondCalled = false;
  // A second async call is refused while a worker is alive, and its callback is never run.
  EXPECT_FALSE(registration.RegisterShellFileTypesAsync([&](const RegistrationResult&) { secondCalled = true; }));
  // The synchronous call is not blocked by the worker, and finds its work done.
  EXPECT_EQ(registration.RegisterShellFileTypes().status, RegistrationStatus::kAlreadyRegistered);
  {
    std::lock_guard<std::mutex> hold(lock);
    // Release is set under the lock, then every waiter is woken, so the callback's wait sees it.
    release = true;
  }
  changed.notify_all();
  registration.Wait();
  EXPECT_FALSE(secondCalled);
  // Once it has ended, another may start.
  std::promise<RegistrationStatus> third;
  ASSERT_TRUE(registration.RegisterShellFileTypesAsync(
      [&third](const RegistrationResult& result) { third.set_value(result.status); }));
  // The third worker finds the registration already current.
  EXPECT_EQ(third.get_future().get(), RegistrationStatus::kAlreadyRegistered);
}

TEST_F(DesktopRegistrationTest, AsyncAndSynchronousTogetherRegisterOnce) {
  // Both the worker and this thread append statuses, so each append takes the lock.
  std::vector<RegistrationStatus> statuses;
  std::mutex lock;
  {
    DesktopRegistration registration(desktop_.Paths(), desktop_.Program());
    ASSERT_TRUE(registration.RegisterShellFileTypesAsync([&](const RegistrationResult& result) {
      std::lock_guard<std::mutex> hold(lock);
      statuses.push_back(result.status);
    }));
    const RegistrationResult now = registration.RegisterShellFileTypes();
    std::lock_guard<std::mutex> hold(lock);
    statuses.push_back(now.status);
  }  // the destructor waits for the worker
  ASSERT_EQ(statuses.size(), 2u);
  // Whichever runs second finds the first one's work, so exactly one of each status is seen.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), RegistrationStatus::kRegistered), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), RegistrationStatus::kAlreadyRegistered), 1);
}

}  // namespace
