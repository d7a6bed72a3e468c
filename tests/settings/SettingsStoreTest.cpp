// The settings stores on disk, in a scratch $XDG_CONFIG_HOME: defaults, round trips of awkward
// texts, owner-only files, corrupt, unreadable and unwritable files, counts held to their
// ranges, and the log-in dialog's accessor with its write-defaults flag.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/CRegOptions.h"
#include "settings/SettingsCatalogue.h"
#include "settings/SettingsPaths.h"
#include "settings/SettingsStore.h"
#include "tests/support/ToolRun.h"

using namespace kestrune;

namespace {

using testsupport::ReadText;
using testsupport::ScratchDir;

// The permission bits of `path`, or 0 when stat fails, so a missing file never matches 0600 or
// 0700; a file made rw-r--r-- gives 0644.
unsigned Mode(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// Points $XDG_CONFIG_HOME at a "config" folder inside the scratch folder and puts the old value
// back afterwards, so the stores only ever touch this test's files.
class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into a string before setenv runs, because setenv may invalidate the
    // pointer getenv returned.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old != nullptr) oldConfig_ = old;
    // A separate flag keeps "unset" apart from "set to an empty text", so TearDown can unset the
    // variable rather than leave it empty.
    hadConfig_ = old != nullptr;
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override {
    if (hadConfig_) {
      setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }

  // scratch_ is declared before config_ on purpose: members are initialised in declaration order,
  // and config_ is built from scratch_.Path.
  ScratchDir scratch_{"settings-store"};
  // The folder itself is not created; FirstStartReadsDefaultsAndWritesNothing relies on it being
  // absent.
  std::string config_ = scratch_.Path("config");
  std::string oldConfig_;
  bool hadConfig_ = false;
  // Messages handed to a store's failure reporter, for tests that count them.
  std::vector<std::string> reports_;
};

TEST_F(SettingsStoreTest, PathsOfTheTwoStores) {
  EXPECT_EQ(ConfigHome(), config_);
  EXPECT_EQ(ProfilePath(config_), config_ + "/Halvex Systems/Kestrune-Quintarel Archive Player.ini");
  EXPECT_EQ(LoginStorePath(config_), config_ + "/Halvex Systems/Kestrune.ini");
  // The hive prefix is dropped without regard to case and each backslash becomes a folder. A "..",
  // an empty component, a forward slash or an empty path gives no file at all.
  struct {
    const char* path;
    const char* file;
  } const cases[] = {
      {"SOFTWARE\\Halvex Systems\\Kestrune", "/Halvex Systems/Kestrune.ini"},
      {"HKEY_CURRENT_USER\\SOFTWARE\\Halvex Systems\\Kestrune", "/Halvex Systems/Kestrune.ini"},
      {"hkey_local_machine\\Software\\Halvex Systems\\Kestrune", "/Halvex Systems/Kestrune.ini"},
      {"Other\\Place", "/Other/Place.ini"},
      {"SOFTWARE\\..\\x", nullptr},
      {"SOFTWARE\\a\\\\b", nullptr},
      {"SOFTWARE\\a/b", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> file = RegistryPathToFile(c.path, config_);
    if (c.file == nullptr) {
      EXPECT_FALSE(file) << c.path;
    } else {
      // value_or turns a missing result into a readable failure instead of a
      // std::bad_optional_access.
      EXPECT_EQ(file.value_or("(none)"), config_ + c.file) << c.path;
    }
  }
}

TEST_F(SettingsStoreTest, FirstStartReadsDefaultsAndWritesNothing) {
  SettingsStore profile(ProfilePath(config_));
  EXPECT_EQ(profile.GetInt("Options", "Volume", 100), 100);
  EXPECT_EQ(profile.GetInt("Email", "SmtpPort", 25), 25);
  EXPECT_EQ(profile.GetString("Email", "Subject", "Kestrune audio email"), "Kestrune audio email");
  EXPECT_EQ(profile.GetInt("Options", "DateRange", 1), 1);
  // Only the getters ran, so even the config folder must still be absent.
  EXPECT_FALSE(std::filesystem::exists(config_)) << "reading creates nothing";
  // The catalogue holds the same defaults.
  EXPECT_EQ(DefaultOf(*FindSetting("Options", "Volume")), "100");
  EXPECT_EQ(DefaultOf(*FindSetting("Options", "DateRange")), "1");
  EXPECT_EQ(DefaultOf(*FindSetting("Email", "SmtpPort")), "25");
  EXPECT_EQ(DefaultOf(*FindSetting("Keys", "UserNameKey")), "Ux5Rq");
  // The catalogue leaves out the recent-file and preview keys. Its numbered keys stop at
  // EmailTo_019 and Server_T; the next name after each is unknown.
  EXPECT_EQ(FindSetting("Recent File List", "File1"), nullptr);
  EXPECT_EQ(FindSetting("Settings", "PreviewPages"), nullptr);
  EXPECT_NE(FindSetting("Email", "EmailTo_019"), nullptr);
  EXPECT_EQ(FindSetting("Email", "EmailTo_020"), nullptr);
  EXPECT_NE(FindSetting("HxCli", "Server_T"), nullptr);
  EXPECT_EQ(FindSetting("HxCli", "Server_U"), nullptr);
}

TEST_F(SettingsStoreTest, TextsRoundTripAndFilesAreOwnerOnly) {
  const std::string path = ProfilePath(config_);
  // Each text is built to trip an INI writer: section and comment characters, non-ASCII, a
  // newline, tab, backslash and quotes, an empty value, and surrounding spaces.
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"LastArchive", "Studio = A; [main] # not a comment"},
      {"Subject", "Zoë’s “mix” — 日本語"},
      {"ReplyTo", "two\nlines\tand a \\ backslash \"quoted\""},
      {"FromName", ""},
      {"TempFolder", " leading and trailing "},
  };
  {
    // The block ends the writing store before a second store reads the file back from disk.
    SettingsStore store(path);
    for (const auto& [key, value] : texts) EXPECT_TRUE(store.WriteString("Email", key, value)) << key;
    EXPECT_TRUE(store.WriteInt("Options", "Volume", 55));
    EXPECT_TRUE(store.WriteInt("Options", "Left", -1234));
  }
  EXPECT_EQ(Mode(path), 0600u);
  EXPECT_EQ(Mode(config_ + "/Halvex Systems"), 0700u);
  SettingsStore again(path);
  for (const auto& [key, value] : texts) EXPECT_EQ(again.GetString("Email", key, "(default)"), value) << key;
  EXPECT_EQ(again.GetInt("Options", "Volume", 100), 55);
  EXPECT_EQ(again.GetInt("Options", "Left", 0), -1234);
  // Subject holds text, so GetInt gives back the caller's default of 7.
  EXPECT_EQ(again.GetInt("Email", "Subject", 7), 7) << "a text that is no number reads as the default";
  const std::vector<SettingsStore::StoredValue> listed = again.List();
  // Seven entries: five Email texts plus Volume and Left. The listing is expected to start in
  // Email and end with Volume, as an order by section and then key would.
  ASSERT_EQ(listed.size(), texts.size() + 2);
  EXPECT_EQ(listed.front().section, "Email");
  EXPECT_EQ(listed.back().key, "Volume");
  EXPECT_FALSE(again.WriteString("Email", "a/b", "x")) << "not a name the store keeps";

  // A file made wider by hand is narrowed again with the next write.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  EXPECT_TRUE(again.WriteInt("Options", "Volume", 60));
  EXPECT_EQ(Mode(path), 0600u);
}

// Each value is written raw and read back with a fallback of 1000. A result other than 1000 shows
// the key's own range or default was applied: SmtpPort 70000 reads 25, ServerCount 50 reads 20,
// DateRange -1 reads 1 but 0 reads 0.
TEST_F(SettingsStoreTest, NumbersAreHeldToTheirRanges) {
  SettingsStore store(LoginStorePath(config_));
  struct {
    const char* section;
    const char* key;
    int stored;
    int read;
  } const cases[] = {
      {"HxCli", "ServerCount", 50, 20}, {"HxCli", "ServerCount", -3, 0},  {"HxCli", "ServerCount", 7, 7},
      {"Email", "EmailTo_Count", 99, 20}, {"Options", "DateRange", 9, 6}, {"Options", "DateRange", -1, 1},
      {"Options", "DateRange", 0, 0},   {"Options", "Volume", 250, 250},
      // A port or time-out the mail could not use reads as its default.
      {"Email", "SmtpPort", 70000, 25}, {"Email", "SmtpPort", 0, 25}, {"Email", "SmtpPort", 587, 587},
      {"Email", "SmtpTimeout", 0, 60}, {"Email", "SmtpTimeout", 5, 5},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store.WriteInt(c.section, c.key, c.stored));
    EXPECT_EQ(store.GetInt(c.section, c.key, 1000), c.read) << c.key << " " << c.stored;
  }
}

TEST_F(SettingsStoreTest, ACorruptFileReadsAsDefaultsAndIsKeptAside) {
  const std::string path = ProfilePath(config_);
  std::filesystem::create_directories(config_ + "/Halvex Systems");
  // The explicit length of 40 keeps the two NUL bytes and "binary"; a constructor taking a plain C
  // string would stop at the first NUL.
  const std::string garbage = std::string("\x01\x02 no section\n[Options\nVolume=7\n\0\0binary", 40);
  scratch_.Write("config/Halvex Systems/Kestrune-Quintarel Archive Player.ini", garbage);
  {
    // A read-only store (second argument true) falls back to defaults and refuses the write,
    // leaving the damaged file for the writable store below.
    SettingsStore readOnly(path, true);
    EXPECT_EQ(readOnly.GetInt("Options", "Volume", 100), 100);
    EXPECT_FALSE(readOnly.WriteInt("Options", "Volume", 1));
  }
  SettingsStore store(path);
  store.SetFailureReporter([this](const std::string& m) { reports_.push_back(m); });
  EXPECT_EQ(store.GetInt("Options", "Volume", 100), 100);
  EXPECT_TRUE(store.List().empty());
  // The first write moves the damaged file aside to ".corrupt", byte for byte, and writes a fresh
  // owner-only file.
  EXPECT_TRUE(store.WriteInt("Options", "Volume", 80));
  EXPECT_EQ(ReadText(path + ".corrupt"), garbage) << "the damaged file is kept as it was";
  EXPECT_EQ(SettingsStore(path).GetInt("Options", "Volume", 100), 80);
  EXPECT_EQ(Mode(path), 0600u);
  // Recovering from a corrupt file is not reported as a save failure.
  EXPECT_TRUE(reports_.empty());
}

TEST_F(SettingsStoreTest, WriteFailuresAreReportedOnce) {
  // The store's folder cannot be made: a file stands where it should be.
  scratch_.Write("config", "not a folder");
  SettingsStore store(ProfilePath(config_));
  store.SetFailureReporter([this](const std::string& m) { reports_.push_back(m); });
  EXPECT_FALSE(store.WriteInt("Options", "Volume", 5));
  EXPECT_FALSE(store.WriteString("Options", "LastArchive", "x"));
  // A failed write does not change what the store reads either, so the value is still the default.
  EXPECT_EQ(store.GetInt("Options", "Volume", 100), 100);
  // Two failed writes produce exactly one report, with this wording.
  EXPECT_EQ(reports_, std::vector<std::string>{"Unable to save settings to " + ProfilePath(config_) + "!"});

  // A path that cannot be read (a folder) reads as defaults and is never written over.
  std::filesystem::remove(scratch_.Path("config"));
  // A folder now stands at the login store's own path, so the store can be neither read nor
  // replaced.
  std::filesystem::create_directories(LoginStorePath(config_));
  SettingsStore folder(LoginStorePath(config_));
  reports_.clear();
  folder.SetFailureReporter([this](const std::string& m) { reports_.push_back(m); });
  EXPECT_FALSE(folder.WasReadable());
  EXPECT_EQ(folder.GetInt("HxCli", "ServerCount", 3), 3);
  EXPECT_FALSE(folder.WriteInt("HxCli", "ServerCount", 1));
  EXPECT_TRUE(std::filesystem::is_directory(LoginStorePath(config_)));

  // A read-only store never writes and never reports.
  SettingsStore readOnly(ProfilePath(config_), true);
  int reported = 0;
  readOnly.SetFailureReporter([&](const std::string&) { ++reported; });
  EXPECT_FALSE(readOnly.WriteInt("Options", "Volume", 5));
  EXPECT_EQ(reported, 0);
  EXPECT_FALSE(std::filesystem::exists(ProfilePath(config_)));
}

TEST_F(SettingsStoreTest, RegOptionsWritesDefaultsOnlyIntoAnExistingSection) {
  for (const char* path : {"HKEY_CURRENT_USER\\SOFTWARE\\Halvex Systems\\Kestrune",
                           "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvex Systems\\Kestrune"}) {
    // The constructor flag decides whether a missing value is written back as its default; both
    // hives must resolve to the same login file.
    CRegOptions options(true);
    ASSERT_TRUE(options.Open(path, false));
    EXPECT_EQ(options.GetStore()->GetPath(), LoginStorePath(config_)) << path;
  }
  CRegOptions options(true);
  ASSERT_TRUE(options.Open("SOFTWARE\\Halvex Systems\\Kestrune", true));
  // No "HxCli" section yet: the default, and nothing written.
  EXPECT_EQ(options.GetInt("HxCli", "ServerCount", 0), 0);
  EXPECT_FALSE(std::filesystem::exists(LoginStorePath(config_)));
  // With the section present, the missing value is written back.
  ASSERT_TRUE(options.SetInt("HxCli", "SaveUsername", 1));
  EXPECT_EQ(options.GetInt("HxCli", "ServerCount", 0), 0);
  EXPECT_EQ(options.GetString("HxCli", "Server_A", ""), "");
  // A fresh store reads the file, which shows the defaults reached the disk and not just memory.
  SettingsStore check(LoginStorePath(config_));
  EXPECT_TRUE(check.Contains("HxCli", "ServerCount"));
  EXPECT_EQ(check.GetInt("HxCli", "ServerCount", 9), 0);
  EXPECT_TRUE(check.Contains("HxCli", "Server_A"));
  EXPECT_EQ(Mode(LoginStorePath(config_)), 0600u);
  // A null text is refused and leaves a nonzero error code behind.
  EXPECT_FALSE(options.SetString("HxCli", "Username", nullptr));
  EXPECT_NE(options.GetLastError(), 0);

  // Without the flag nothing is written.
  CRegOptions quiet(false);
  ASSERT_TRUE(quiet.Open("SOFTWARE\\Halvex Systems\\Kestrune", true));
  EXPECT_EQ(quiet.GetInt("HxCli", "SavePassword", 0), 0);
  EXPECT_FALSE(SettingsStore(LoginStorePath(config_)).Contains("HxCli", "SavePassword"));
  // Open rejects a path that climbs with "..", just as RegistryPathToFile does.
  EXPECT_FALSE(CRegOptions(true).Open("SOFTWARE\\..\\elsewhere", true));
}

TEST_F(SettingsStoreTest, RegOptionsOverTheApplicationsOwnStore) {
  SettingsStore store(LoginStorePath(config_));
  CRegOptions options(true);
  options.Attach(store);
  // Attach keeps the caller's store object itself; GetStore returns its address, not a copy.
  EXPECT_EQ(options.GetStore(), &store);
  ISettings& settings = options;
  EXPECT_EQ(settings.GetInt("HxCli", "ServerCount", 0), 0);
  // Reading when the section is missing adds nothing, not even in memory.
  EXPECT_FALSE(store.HasSection("HxCli"));
  ASSERT_TRUE(store.WriteInt("HxCli", "SaveUsername", 0));
  EXPECT_EQ(settings.GetInt("HxCli", "ServerCount", 0), 0);
  EXPECT_EQ(settings.GetString("HxCli", "Server_A", "none"), "none");
  // Written into the same store object, which sees the values at once.
  EXPECT_TRUE(store.Contains("HxCli", "ServerCount"));
  // The default "none" that was passed to GetString is now the stored value.
  EXPECT_EQ(store.GetString("HxCli", "Server_A", ""), "none");
  ASSERT_TRUE(settings.WriteString("HxCli", "Server_B", "b"));
  EXPECT_EQ(store.GetString("HxCli", "Server_B", ""), "b");
}

}  // namespace
