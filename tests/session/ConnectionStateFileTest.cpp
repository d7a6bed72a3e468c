// The connection-state file: the parser's grammar, the writer, and the Save Connection State
// dialog's path rules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "session/ConnectionStateFile.h"
#include "session/DesktopFolder.h"
#include "session/SaveConnectionDlgModel.h"
#include "session/SimpleConfigParser.h"
#include "tests/support/ToolRun.h"

using namespace kestrune;

namespace {

using testsupport::ScratchDir;

struct GrammarCase {
  const char* what;
  std::string text;
  bool valid;
  std::vector<std::pair<const char*, std::optional<std::string>>> expected;
};

TEST(SimpleConfigParserTest, Grammar) {
  // Each entry is stored as key, '=', value and a terminator. "K=" plus 1020 bytes gives 2 + 1020
  // + 1 = 1023 stored bytes, which fit; one more 'v' makes 1024, which the parser refuses.
  const std::string k1020(1020, 'v');
  const GrammarCase cases[] = {
      {"quoted and bare values", "Server=\"host:9020\"\nDayFilter=62\n", true,
       {{"Server", "host:9020"}, {"DayFilter", "62"}}},
      {"keys are found without regard to case", "server=\"x\"\n", true, {{"Server", "x"}, {"SERVER", "x"}}},
      {"comments and blank lines", "; saved by hand\n\n  ; another\nUser=\"bob\" ; trailing\n", true,
       {{"User", "bob"}}},
      {"\\x41 is A", "Archive=\"\\x41\\x62c\"", true, {{"Archive", "Abc"}}},
      {"an escaped quote and backslash", "Archive=\"a\\\"b\\\\c\\q\"", true, {{"Archive", "a\"b\\cq"}}},
      {"a bare value ends at ';'", "DayFilter=62;comment\nUser=u", true, {{"DayFilter", "62"}, {"User", "u"}}},
      {"white space around '='", "Key1 \t=  \"spaced out\"", true, {{"Key1", "spaced out"}}},
      {"CRLF lines", "A=1\r\nB=\"2\"\r\n", true, {{"A", "1"}, {"B", "2"}}},
      {"the first of two entries counts", "A=1\nA=2\n", true, {{"A", "1"}}},
      {"the end of the file ends the last value", "A=\"open", true, {{"A", "open"}}},
      {"an empty value at the end", "A=", true, {{"A", ""}}},
      {"an empty file", "", true, {{"Server", std::nullopt}}},
      {"absent keys", "A=1", true, {{"B", std::nullopt}}},
      {"1023 stored bytes fit", "K=" + k1020, true, {{"K", k1020}}},
      {"1024 stored bytes do not", "K=" + k1020 + "v", false, {}},
      {"a key starting with a digit", "1Key=x", false, {}},
      {"a key without '='", "Key \"x\"", false, {}},
      {"junk after a value", "A=\"x\"junk", false, {}},
      {"\\x with one hex digit", "A=\"\\x4\"", false, {}},
      {"\\x with no hex digits", "A=\"\\xZZ\"", false, {}},
      {"an escaped zero byte", "A=\"a\\x00b\"", false, {}},
      {"a raw zero byte", std::string("A=a\0b", 5), false, {}},
  };
  // Each case gets a fresh parser, so no entry from an earlier case can satisfy a later lookup.
  for (const GrammarCase& c : cases) {
    SimpleConfigParser parser;
    EXPECT_EQ(parser.ParseText(c.text), c.valid) << c.what;
    for (const auto& [key, value] : c.expected) {
      // Get returns null for a key the text lacks. The lookup ignores case, so "server=" is found
      // as Server and SERVER.
      const char* got = parser.Get(key);
      if (value) {
        ASSERT_NE(got, nullptr) << c.what << ": " << key;
        EXPECT_EQ(std::string(got), *value) << c.what << ": " << key;
      } else {
        EXPECT_EQ(got, nullptr) << c.what << ": " << key;
      }
    }
    // Several invalid texts define A before the point where they fail, so a null here shows that a
    // failed parse drops everything it had read.
    if (!c.valid) {
      EXPECT_EQ(parser.Get("A"), nullptr) << c.what << ": an invalid text keeps nothing";
    }
  }
}

TEST(SimpleConfigParserTest, FilesThatCannotBeRead) {
  ScratchDir scratch("session-parser");
  SimpleConfigParser parser;
  EXPECT_FALSE(parser.Parse(scratch.Path("missing.apcf")));
  // An empty name gives the scratch folder itself, which cannot be parsed as a file.
  EXPECT_FALSE(parser.Parse(scratch.Path(""))) << "a folder";
  // The text alone would parse, but the file is one byte over kMaxFileBytes before "A=1" even
  // starts, so the size check refuses it.
  std::string big(SimpleConfigParser::kMaxFileBytes + 1, ' ');
  big += "A=1";
  EXPECT_FALSE(parser.Parse(scratch.Write("big.apcf", big))) << "too large to be one";
  EXPECT_TRUE(parser.Parse(scratch.Write("ok.apcf", "A=1")));
  // The lower-case lookup finds "A" from the file, since keys ignore case.
  EXPECT_STREQ(parser.Get("a"), "1");
}

// Quoted values escape the quote, the backslash and control bytes such as newline, tab and 0x7F as
// \x with two upper-case hex digits. Bytes of 0x80 and above, like those of ë, pass unchanged, as
// do '=', ';' and '[' inside quotes. DayFilter, FromTime, ToTime and DateRange are written bare,
// and the order is fixed.
TEST(ConnectionStateFileTest, WritesInOrderAndReadsBackEveryText) {
  ScratchDir scratch("session-apcf");
  ConnectionStateFile::Values values;
  values.server = "logger.example:9020";
  values.user = "Zoë \"the\" \\admin\\";
  values.pass = "A7K3M9";
  values.archive = "Studio=A; [main]\nline\ttab\x7f";
  values.dayFilter = "62";
  values.fromTime = "3600";
  values.toTime = "7200";
  values.startDate = "2026-12-01";
  values.endDate = "2026-12-02";
  values.dateRange = "0";
  EXPECT_EQ(ConnectionStateFile::Format(values),
            "Server=\"logger.example:9020\"\n"
            "User=\"Zoë \\x22the\\x22 \\x5Cadmin\\x5C\"\n"
            "Pass=\"A7K3M9\"\n"
            "Archive=\"Studio=A; [main]\\x0Aline\\x09tab\\x7F\"\n"
            "DayFilter=62\nFromTime=3600\nToTime=7200\n"
            "StartDate=\"2026-12-01\"\nEndDate=\"2026-12-02\"\nDateRange=0\n");
  const std::string path = scratch.Path("state.apcf");
  // Write returns a Result<> that converts to false on failure and carries its text in Reason.
  Result<> written = ConnectionStateFile::Write(path, values);
  ASSERT_TRUE(written) << written.Reason();
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The file is created readable and writable by its owner only, because it holds the password
  // digest.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ConnectionStateFile::Values back;
  ASSERT_TRUE(ConnectionStateFile::Read(path, back));
  EXPECT_EQ(back.server, values.server);
  EXPECT_EQ(back.user, values.user);
  EXPECT_EQ(back.pass, values.pass);
  EXPECT_EQ(back.archive, values.archive);
  EXPECT_EQ(back.dayFilter, values.dayFilter);
  EXPECT_EQ(back.startDate, values.startDate);
  EXPECT_EQ(back.dateRange, values.dateRange);

  // Replacing a file of wider permissions leaves an owner-only one; the old one stays until
  // the new one is complete.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  // Only server and user are set here; the expected text shows that unset fields are left out
  // entirely rather than written empty.
  ConnectionStateFile::Values small;
  small.server = "s";
  small.user = "u";
  written = ConnectionStateFile::Write(path, small);
  ASSERT_TRUE(written) << written.Reason();
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(testsupport::ReadText(path), "Server=\"s\"\nUser=\"u\"\n");
  // A missing folder fails with a reason instead of creating the folders.
  written = ConnectionStateFile::Write(scratch.Path("no/such/folder/x.apcf"), small);
  EXPECT_FALSE(written);
  EXPECT_FALSE(written.Reason().empty());
  // Only state.apcf remains, so neither the successful writes nor the failed one left a temporary
  // file in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path("")), {}), 1)
      << "no temporary file is left behind";
}

TEST(ConnectionStateFileTest, ValuesThatWouldNotReadBackAreNotWritten) {
  ScratchDir scratch("session-apcf");
  // "Server=" + value + terminator, "User=" + terminator: 1023 bytes, the parser's room.
  ConnectionStateFile::Values fits;
  fits.server = std::string(SimpleConfigParser::kCapacity - 1 - 8 - 6, 's');
  const std::string path = scratch.Path("state.apcf");
  Result<> written = ConnectionStateFile::Write(path, fits);
  ASSERT_TRUE(written) << written.Reason();
  ConnectionStateFile::Values back;
  ASSERT_TRUE(ConnectionStateFile::Read(path, back));
  EXPECT_EQ(back.server, fits.server);

  // One byte over the parser's room. Write refuses a file that Read could not load back, instead
  // of producing one.
  ConnectionStateFile::Values tooLong = fits;
  tooLong.server += 's';
  ConnectionStateFile::Values zeroByte;
  // An embedded zero byte is refused by the grammar on reading, so Write refuses it too.
  zeroByte.user = std::string("a\0b", 3);
  for (const auto& values : {tooLong, zeroByte}) {
    written = ConnectionStateFile::Write(path, values);
    EXPECT_FALSE(written);
    EXPECT_FALSE(written.Reason().empty());
    // A refused write leaves the earlier file exactly as it was.
    ASSERT_TRUE(ConnectionStateFile::Read(path, back)) << "the earlier file stays as it was";
    EXPECT_EQ(back.server, fits.server);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path("")), {}), 1)
      << "no temporary file is left behind";
}

// ResolvePath takes the desktop folder. A name without '/' is placed in that folder, and ".apcf"
// is added unless the name already ends in it, ignoring case. "C:name" has no slash, so it counts
// as a bare name.
TEST(SaveConnectionDlgModelTest, PathRules) {
  struct {
    const char* typed;
    const char* resolved;
  } const cases[] = {
      {"name", "/desk/name.apcf"},
      {"name.APCF", "/desk/name.APCF"},
      {"name.apcf.txt", "/desk/name.apcf.txt.apcf"},
      {"dir/name", "dir/name.apcf"},
      {"/abs/name.apcf", "/abs/name.apcf"},
      {"C:name", "/desk/C:name.apcf"},
  };
  for (const auto& c : cases) {
    SaveConnectionDlgModel model;
    model.path = c.typed;
    EXPECT_EQ(model.ResolvePath("/desk"), c.resolved) << c.typed;
  }
  // A new model saves both the password and the archive by default.
  SaveConnectionDlgModel model;
  EXPECT_TRUE(model.savePassword);
  EXPECT_TRUE(model.saveArchive);
  // With an empty path there is nothing to save.
  EXPECT_FALSE(model.CanSave());
  // The picker asks about overwriting on its own and adds "apcf". Its filter uses the
  // pipe-separated form of description and pattern.
  const FileDialogRequest browse = model.BrowseRequest();
  EXPECT_TRUE(browse.save);
  EXPECT_TRUE(browse.overwritePrompt);
  EXPECT_EQ(browse.defaultExtension, "apcf");
  EXPECT_EQ(browse.filter, "Archive Player connection file (*.apcf)|*.apcf||");

  ScratchDir scratch("session-save-rules");
  const std::string existing = scratch.Write("there.apcf", "x");
  model.path = existing;
  // A typed path to a file that already exists needs the Overwrite question.
  EXPECT_TRUE(model.NeedsOverwriteQuestion(model.ResolvePath("/desk")));
  // A path taken from the picker counts as already confirmed there, so the same existing file
  // needs no second question.
  model.SetBrowsedPath(existing);
  EXPECT_EQ(model.path, existing);
  EXPECT_FALSE(model.NeedsOverwriteQuestion(model.ResolvePath("/desk"))) << "confirmed in the picker";
  // A file that does not exist yet never needs the question.
  model.path = scratch.Path("new");
  EXPECT_FALSE(model.NeedsOverwriteQuestion(model.ResolvePath("/desk")));
}

// Without a user-dirs file the desktop is HOME/Desktop. XDG_DESKTOP_DIR overrides it, with $HOME
// expanded and an absolute path used as it stands.
TEST(DesktopFolderTest, FromUserDirsOrHome) {
  ScratchDir scratch("session-desktop");
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string savedConfig = oldConfig ? oldConfig : "";
  setenv("HOME", "/home/someone", 1);
  // The config folder does not exist yet, so the first lookup must fall back to HOME.
  setenv("XDG_CONFIG_HOME", scratch.Path("config").c_str(), 1);
  EXPECT_EQ(DesktopFolder(), "/home/someone/Desktop");
  std::filesystem::create_directories(scratch.Path("config"));
  scratch.Write("config/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  EXPECT_EQ(DesktopFolder(), "/home/someone/Schreibtisch");
  scratch.Write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/srv/desk\"\n");
  EXPECT_EQ(DesktopFolder(), "/srv/desk");
  // HOME and XDG_CONFIG_HOME are restored because they are process-wide and other tests in the
  // same run read them.
  setenv("HOME", oldHome.c_str(), 1);
  if (oldConfig) {
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
