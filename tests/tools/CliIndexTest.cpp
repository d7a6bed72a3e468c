// kestrune-cli index and settings: the player's session run from the command line against the
// simulator on loopback, with a scratch $XDG_CONFIG_HOME.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/RelativeTime.h"
#include "tests/protocol/LoopbackLoggerServer.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/support/ToolRun.h"
#include "tests/tools/SimTestSupport.h"

using namespace kestrune;

namespace {

using testsupport::KestruneCli;
using testsupport::RunTool;
using testsupport::ScratchDir;

// The "%x" form of a local December 2026 time.
std::string Start(int day, int hour, int minute) {
  RelativeTime time;
  // A failed SetTicks is reported, but the time is still formatted and returned.
  EXPECT_TRUE(time.SetTicks(simtest::LocalTicks(2026, 12, day, hour, minute, 0)));
  return FormatTime(time, "%x");
}

// The listing with the duration column of every line replaced by "D", after checking that
// each is the fixture's length as the server measured it (six seconds and lame's padding).
std::string WithoutDurations(const std::string& listing) {
  // Works line by line. A final line without a newline still gets one, so the result always ends
  // in "\n".
  std::string out;
  size_t begin = 0;
  while (begin < listing.size()) {
    const size_t end = listing.find('\n', begin);
    std::string line = listing.substr(begin, end - begin);
    // When no newline is left, `end` is npos, the substr above takes the rest, and `begin` moves
    // past the end.
    begin = end == std::string::npos ? listing.size() : end + 1;
    // The search for the second tab starts just after the first. With no tab at all, npos + 1
    // wraps to 0 and the search again finds nothing.
    const size_t second = line.find('\t', line.find('\t') + 1);
    const size_t third = second == std::string::npos ? second : line.find('\t', second + 1);
    // Only lines with at least three tabs count as segment lines. For "0\t<start>\t6047\t1" the
    // text between the second and third tab, 6047, is checked and replaced, giving
    // "0\t<start>\tD\t1". The "Ready (...)" line passes unchanged.
    if (third != std::string::npos) {
      // A column that is not a number makes std::stoi throw, which fails the test.
      const int ms = std::stoi(line.substr(second + 1, third - second - 1));
      EXPECT_TRUE(ms >= 6000 && ms < 6200) << line;
      line.replace(second + 1, third - second - 1, "D");
    }
    out += line + "\n";
  }
  return out;
}

// Each test gets a simulator serving an archive "Studio" of four copies of one recording, a users
// file, and an environment that points the CLI's configuration at the scratch directory.
class CliIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 6-second stereo 44.1 kHz constant-bitrate fixture, copied under the four names below.
    mp3_ = mp3fixture::Make("cli-index-44k-128", 44100, 2, 6.0, "--cbr -b 128");
    ASSERT_FALSE(mp3_.empty());
    std::filesystem::create_directories(scratch_.Path("archives/Studio"));
    // The file names carry the start times. In the listings below, the one with "_skim" shows 1 in
    // the last column.
    for (const char* name : {"2026-12-01_09-00-00.mp3", "2026-12-01_10-30-00_skim.mp3", "2026-12-02_10-15-00.mp3",
                             "2026-12-05_10-45-00.mp3"}) {
      std::filesystem::copy_file(mp3_, scratch_.Path(std::string("archives/Studio/") + name));
    }
    // The one account that Server() logs in with.
    scratch_.Write("users.txt", "operator:secret\n");
    sim_ = std::make_unique<simtest::SimProcess>(
        scratch_.Path(""), std::vector<std::string>{"--archives", scratch_.Path("archives"), "--users",
                                                    scratch_.Path("users.txt")});
    // Port 0 means the simulator did not start, and every later step needs it.
    ASSERT_NE(sim_->Port(), 0);
    server_ = "127.0.0.1:" + std::to_string(sim_->Port());
    // Prefixed to each index and settings run. The path is shell-quoted because RunTool builds a
    // shell command.
    env_ = "XDG_CONFIG_HOME=" + testsupport::ShellQuote(scratch_.Path("config"));
  }

  testsupport::ToolRun Index(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), {KestruneCli(), "index"});
    return RunTool(scratch_, args, input, env_);
  }
  // The connection options shared by most tests. The password is left out, so each test adds
  // --password or feeds it on standard input.
  std::vector<std::string> Server(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--server", server_, "--user", "operator", "--archive", "Studio"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  ScratchDir scratch_{"cli-index"};
  std::string mp3_;
  // Owns the simulator process for as long as the fixture lives.
  std::unique_ptr<simtest::SimProcess> sim_;
  std::string server_;
  std::string env_;
};

TEST_F(CliIndexTest, ListsTheFilteredIndex) {
  // Weekdays 10:00-11:00 from 1 to 5 December; the password comes from standard input.
  const auto run = Index(Server({"--dates", "2026-12-01", "2026-12-05", "--days", "62", "--time", "10:00:00-11:00:00"}),
                         "secret\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Each line is index, start, duration and skim flag, followed by a status line.
  EXPECT_EQ(WithoutDurations(run.out),
            "0\t" + Start(1, 10, 30) + "\tD\t1\n1\t" + Start(2, 10, 15) + "\tD\t0\nReady (2 of 4 segments)\n");
  EXPECT_FALSE(std::filesystem::exists(scratch_.Path("config"))) << "the command writes no settings";
  // One date with range code 0 lists both recordings of 1 December. The password is given as an
  // option, so no standard input is needed.
  const auto whole = Index(Server({"--password", "secret", "--range", "0", "--dates", "2026-12-01", "2026-12-01"}));
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(WithoutDurations(whole.out),
            "0\t" + Start(1, 9, 0) + "\tD\t0\n1\t" + Start(1, 10, 30) + "\tD\t1\nReady (2 of 2 segments)\n");
}

TEST_F(CliIndexTest, Failures) {
  struct {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::string err;  // the first line of standard error
  } const cases[] = {
      {"wrong password", Server({"--password", "nope"}), "", 1, "Invalid user name or password (1)"},
      {"unknown archive", {"--server", server_, "--user", "operator", "--password", "secret", "--archive", "Gone"}, "",
       1, "Archive Gone not found"},
      {"no password on standard input", Server(), "", 1, "Nothing to open: no password was given."},
      {"address too long", {"--server", std::string(300, 'x'), "--user", "u", "--password", "p", "--archive", "A"}, "",
       1, "Connect failed! Check the connection parameters."},
      {"user name too long", {"--server", server_, "--user", std::string(300, 'u'), "--password", "p", "--archive",
       "Studio"}, "", 1, "The user name is longer than the server accepts (31 bytes)."},
      {"no source", {"--days", "1"}, "", 2, "kestrune-cli index: give either --server (with --user and --archive) or --file"},
      {"bad range", Server({"--range", "7"}), "", 2, "kestrune-cli index: --range expects a code from 0 to 6, not '7'"},
      {"bad time", Server({"--time", "10:00-11:00"}), "", 2,
       "kestrune-cli index: --time expects HH:MM:SS-HH:MM:SS, not '10:00-11:00'"},
      {"range for a file", {"--file", "x.ap3", "--range", "2"}, "", 2,
       "kestrune-cli index: --range and --dates do not apply to an archive audio file"},
  };
  for (const auto& c : cases) {
    const auto run = Index(c.args, c.input);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.err;
    // When standard error has no newline, substr(0, npos) compares the whole text.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.err) << c.what;
    // Standard output is checked only for runtime failures, which must print no listing at all.
    if (c.exitCode == 1) {
      EXPECT_EQ(run.out, "") << c.what;
    }
  }
}

TEST_F(CliIndexTest, ConnectionStateRoundTrip) {
  const std::string state = scratch_.Path("studio.apcf");
  const auto saved = Index(Server({"--password", "secret", "--dates", "2026-12-01", "2026-12-02", "--days", "62",
                                   "--save-state", state}));
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  struct stat info {};
  ASSERT_EQ(stat(state.c_str(), &info), 0);
  // The state file must be readable by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string text = testsupport::ReadText(state);
  // The password given on the command line must never be written into the state file.
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_NE(text.find("StartDate=\"2026-12-01\"\nEndDate=\"2026-12-02\"\nDateRange=0\n"), std::string::npos) << text;
  // The file connects as it says, in capitals too; options override what it says.
  std::filesystem::rename(state, scratch_.Path("STUDIO.APCF"));
  const auto reopened = Index({"--file", scratch_.Path("STUDIO.APCF")});
  ASSERT_EQ(reopened.exitCode, 0) << reopened.err;
  // Opening the file alone must reproduce the saved run's listing exactly, and the upper-case name
  // shows the extension is matched in either case.
  EXPECT_EQ(reopened.out, saved.out);
  // 1 to 2 December holds 09:00, 10:30 and 10:15. The time option keeps the last two: 2 of 3.
  const auto overridden = Index({"--file", scratch_.Path("STUDIO.APCF"), "--time", "10:00:00-11:00:00"});
  ASSERT_EQ(overridden.exitCode, 0) << overridden.err;
  EXPECT_EQ(overridden.out.substr(overridden.out.rfind("Ready")), "Ready (2 of 3 segments)\n");

  // Without the password the file asks for it on standard input; without the archive the
  // archive is chosen with --archive.
  const std::string bare = scratch_.Path("bare.apcf");
  // --no-password and --no-archive leave those keys out, so the file holds only Server and User.
  ASSERT_EQ(Index(Server({"--password", "secret", "--save-state", bare, "--no-password", "--no-archive"})).exitCode, 0);
  EXPECT_EQ(testsupport::ReadText(bare), "Server=\"" + server_ + "\"\nUser=\"operator\"\n");
  // The archive comes from the option and the password from standard input. Without a days filter,
  // Saturday the 5th is kept.
  const auto asked = Index({"--file", bare, "--archive", "Studio", "--dates", "2026-12-05", "2026-12-05"}, "secret\n");
  ASSERT_EQ(asked.exitCode, 0) << asked.err;
  EXPECT_EQ(WithoutDurations(asked.out), "0\t" + Start(5, 10, 45) + "\tD\t0\nReady (1 of 1 segments)\n");
}

// A moment in a connection file: written with --moment (the file's range becomes its day),
// shown on opening and told after the status text.
TEST_F(CliIndexTest, ConnectionStateWithAMoment) {
  const std::string state = scratch_.Path("moment.apcf");
  const auto saved = Index(Server({"--password", "secret", "--dates", "2026-12-01", "2026-12-05", "--save-state", state,
                                   "--moment", "2026-12-01 10:30:04.5"}));
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  const std::string text = testsupport::ReadText(state);
  // Although 1 to 5 December was asked for, the file's dates narrow to the moment's day, and the
  // moment is written with milliseconds.
  EXPECT_NE(
      text.find("StartDate=\"2026-12-01\"\nEndDate=\"2026-12-01\"\nDateRange=0\nMoment=\"2026-12-01 10:30:04.500\"\n"),
      std::string::npos)
      << text;
  const auto opened = Index({"--file", state});
  ASSERT_EQ(opened.exitCode, 0) << opened.err;
  // The moment 10:30:04.5 lies inside the 10:30:00 recording, which is segment 1: 4.5 seconds in
  // is 4500.
  EXPECT_EQ(WithoutDurations(opened.out), "0\t" + Start(1, 9, 0) + "\tD\t0\n1\t" + Start(1, 10, 30) +
                                              "\tD\t1\nReady (2 of 2 segments)\n"
                                              "Moment: 2026-12-01 10:30:04.500, segment 1 at 4500\n");

  // A moment no recording holds: said on standard error, the listing as ever.
  ASSERT_EQ(Index(Server({"--password", "secret", "--save-state", state, "--moment", "2026-12-01 12:00:00"})).exitCode,
            0);
  const auto missing = Index({"--file", state});
  EXPECT_EQ(missing.exitCode, 0) << missing.err;
  EXPECT_EQ(missing.out.substr(missing.out.rfind("Ready")), "Ready (2 of 2 segments)\n");
  EXPECT_EQ(missing.err, "No recording of Studio holds 2026-12-01 12:00:00.000.\n");

  struct {
    std::vector<std::string> args;
    std::string err;
  } const refused[] = {
      {Server({"--moment", "2026-12-01 10:30:04"}), "--no-password, --no-archive and --moment go with --save-state"},
      {Server({"--save-state", state, "--moment", "2026-12-01T10:30:04"}),
       "--moment expects YYYY-MM-DD HH:MM:SS[.mmm], not '2026-12-01T10:30:04'"},
      {Server({"--save-state", state, "--no-archive", "--moment", "2026-12-01 10:30:04"}),
       "--moment needs the archive in the file (leave out --no-archive)"},
  };
  // Every refusal is a usage error with exit 2 and the command's prefix.
  for (const auto& c : refused) {
    const auto run = Index(c.args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "kestrune-cli index: " + c.err);
  }
}

// A FIFO at the state file's path is never replaced by a file: written while something reads
// it, refused at once (not waited on) while nothing does.
TEST_F(CliIndexTest, ConnectionStateIntoAFifo) {
  const std::string fifo = scratch_.Path("state.apcf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No process has the FIFO open for reading yet, so the save must fail at once instead of
  // blocking.
  const auto refused = Index(Server({"--password", "secret", "--save-state", fifo}));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(
      refused.err.find("Unable to open file " + fifo + " (cannot create a file beside it: nothing reads from it)"),
      std::string::npos)
      << refused.err;
  // The failed save must leave the FIFO in place rather than replace it with a regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));

  // O_NONBLOCK lets this open return without a writer, which gives the CLI a reader when it opens
  // the FIFO to write.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // Leaving out the password and archive keeps the text short enough for the single read below.
  const auto written = Index(Server({"--password", "secret", "--save-state", fifo, "--no-password", "--no-archive"}));
  EXPECT_EQ(written.exitCode, 0) << written.err;
  // Zeroed and read one byte short of the buffer, and a failed read (n <= 0) is compared as empty
  // text.
  char text[256] = {};
  const ssize_t n = ::read(reader, text, sizeof text - 1);
  ::close(reader);
  EXPECT_EQ(std::string(text, n > 0 ? size_t(n) : 0), "Server=\"" + server_ + "\"\nUser=\"operator\"\n");
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST_F(CliIndexTest, LocalFiles) {
  const std::string ap3 = scratch_.Path("two.ap3");
  // Two segments of the same fixture, starting 3 December 08:00 and 4 December 09:30. The listing
  // below shows only the second with the skim flag.
  const auto packed = RunTool(scratch_, {KestruneCli(), "ap3", "pack", ap3, "--segment", mp3_, "--start",
                                         Start(3, 8, 0), "--segment", mp3_, "--start", Start(4, 9, 30), "--skim"});
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  const auto listed = Index({"--file", ap3});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(WithoutDurations(listed.out),
            "0\t" + Start(3, 8, 0) + "\tD\t0\n1\t" + Start(4, 9, 30) + "\tD\t1\nReady (2 of 2 segments)\n");
  // Only the 09:30 segment starts inside 09:00 to 10:00.
  const auto filtered = Index({"--file", ap3, "--time", "09:00:00-10:00:00"});
  EXPECT_EQ(filtered.out.substr(filtered.out.rfind("Ready")), "Ready (1 of 2 segments)\n");

  const std::string text = scratch_.Write("notes.ap3", "just text\n");
  // A 900-byte archive name, far above the 31-byte limit the server accepts.
  const std::string longArchive = scratch_.Write(
      "long.apcf", "Server=\"" + server_ + "\"\nUser=\"operator\"\nArchive=\"" + std::string(900, 'a') + "\"\n");
  struct {
    std::string path;
    std::string err;
  } const failures[] = {
      {text, "Unable to open file " + text},
      {scratch_.Path("missing.ap3"), "Unable to open file " + scratch_.Path("missing.ap3")},
      {scratch_.Path("missing.apcf"), "Unable to read connection information from '" + scratch_.Path("missing.apcf") +
                                          "'!\nUnable to open file " + scratch_.Path("missing.apcf")},
      {longArchive, "The archive name is longer than the server accepts (31 bytes).\nUnable to open file " + longArchive},
  };
  for (const auto& f : failures) {
    const auto run = Index({"--file", f.path});
    EXPECT_EQ(run.exitCode, 1) << f.path;
    // The whole of standard error is compared here, including the two-line message for a missing
    // connection file.
    EXPECT_EQ(run.err, f.err + "\n");
  }
}

// A server's text (a refusal's message) reaches the terminal with its control characters
// escaped, as file text is: it cannot set the window title or ring the bell.
TEST_F(CliIndexTest, ServerTextIsEscaped) {
  protocoltest::LoopbackServerOptions options;
  // The loopback server refuses the attach with code 4 and a message holding an escape sequence, a
  // bell and a backslash.
  options.answers["AttachToArchive"] = [](ClientEnc& e) {
    return e.AttachToArchiveResult(4,
                                   "\x1b]0;owned\x07"
                                   "Bad\\");
  };
  protocoltest::LoopbackLoggerServer server(options);
  const auto run =
      Index({"--server", server.Address(), "--user", "operator", "--password", "secret", "--archive", "Studio A"});
  EXPECT_EQ(run.exitCode, 1);
  // Each control character and the backslash appear as \xNN, so a literal backslash cannot be
  // mistaken for the start of an escape. The code follows in parentheses.
  EXPECT_EQ(run.err, "\\x1b]0;owned\\x07Bad\\x5c (4)\n");
}

TEST_F(CliIndexTest, Settings) {
  auto settings = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {KestruneCli(), "settings"});
    return RunTool(scratch_, args, {}, env_);
  };
  // These defaults are read before anything has been stored.
  EXPECT_EQ(settings({"get", "Options", "Volume"}).out, "100\n");
  EXPECT_EQ(settings({"get", "Email", "SmtpPort"}).out, "25\n");
  EXPECT_EQ(settings({"set", "Options", "Volume", "55"}).exitCode, 0);
  EXPECT_EQ(settings({"set", "HxCli", "Username", "ann"}).exitCode, 0);
  EXPECT_EQ(settings({"set", "HxCli", "Password", "hunter2"}).exitCode, 0);
  EXPECT_EQ(settings({"set", "Options", "LastArchive", "Studio\tA"}).exitCode, 0);
  EXPECT_EQ(settings({"get", "Options", "Volume"}).out, "55\n");
  // A login value is never printed back, only "(scrambled)".
  EXPECT_EQ(settings({"get", "HxCli", "Password"}).out, "(scrambled)\n");
  const auto list = settings({"list"});
  // The list shows the four keys set above. The tab in the archive name becomes "\t", so each line
  // keeps three tab-separated columns.
  EXPECT_EQ(list.out,
            "Options\tLastArchive\tStudio\\tA\nOptions\tVolume\t55\nHxCli\tPassword\t(scrambled)\n"
            "HxCli\tUsername\t(scrambled)\n");
  // The login file must contain neither the user name nor the password as typed, and must be
  // readable by its owner only.
  const std::string login = testsupport::ReadText(scratch_.Path("config/Halvex Systems/Kestrune.ini"));
  EXPECT_EQ(login.find("hunter2"), std::string::npos);
  EXPECT_EQ(login.find("ann"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat(scratch_.Path("config/Halvex Systems/Kestrune.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Exit 2 covers a bad value, a section that cannot be set and an unknown subcommand. An unknown
  // key on get exits 1.
  EXPECT_EQ(settings({"set", "Options", "Volume", "loud"}).exitCode, 2);
  EXPECT_EQ(settings({"set", "Recent File List", "File1", "x"}).exitCode, 2);
  EXPECT_EQ(settings({"get", "Options", "Nothing"}).exitCode, 1);
  EXPECT_EQ(settings({"frobnicate"}).exitCode, 2);

  // Values are held to the rules the player reads them by: the Email Options dialog's, with its
  // texts, and the ranges of numbers.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"Email", "SmtpPort", "70000"}, "The port number must be between 1 to 65535."},
      {{"Email", "SmtpPort", "0"}, "The port number must be between 1 to 65535."},
      {{"Email", "SmtpPort", "-1"},
       "The port number was not understood. Please change it to a number from 1 to 65535."},
      {{"Email", "FromEmail", "me@example.com> NOTIFY=NEVER"},
       "An email address must have exactly one @, at most 254 characters and no spaces, angle brackets or control "
       "characters."},
      {{"Email", "SmtpServer", "smtp.example.com\nX"},
       "Line breaks are not allowed in the subject, names or addresses."},
      {{"Options", "DateRange", "9"}, "Options DateRange cannot be 9: the player would use 6"},
  };
  // Each refused value exits 2 and its first line of standard error carries the prefix and the
  // rule's text.
  for (const auto& [args, text] : refused) {
    std::vector<std::string> set = {"set"};
    set.insert(set.end(), args.begin(), args.end());
    const auto run = settings(set);
    EXPECT_EQ(run.exitCode, 2) << args[2];
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "kestrune-cli settings: " + text);
  }
  // The refused ports above left the stored 25 untouched.
  EXPECT_EQ(settings({"get", "Email", "SmtpPort"}).out, "25\n");
  EXPECT_EQ(settings({"set", "Email", "SmtpPort", "587"}).exitCode, 0);
  EXPECT_EQ(settings({"get", "Email", "SmtpPort"}).out, "587\n");
  // A value stored otherwise is shown as the player uses it, the stored text after it.
  const std::string profile = scratch_.Path("config/Halvex Systems/Kestrune-Quintarel Archive Player.ini");
  std::string stored = testsupport::ReadText(profile);
  // 9 is the length of "Volume=55", so the line is kept and an out-of-range DateRange is added
  // after it.
  stored.replace(stored.find("Volume=55"), 9, "Volume=55\nDateRange=9");
  scratch_.Write("config/Halvex Systems/Kestrune-Quintarel Archive Player.ini", stored);
  // The value the player would use comes first, followed by the stored text.
  EXPECT_EQ(settings({"get", "Options", "DateRange"}).out, "6 (stored: 9)\n");
  EXPECT_EQ(settings({"get", "Options", "Volume"}).out, "55\n");

  // The index command reads the store (the remembered archive does not matter: it names its
  // own) but leaves it as it was.
  const std::string before = testsupport::ReadText(scratch_.Path("config/Halvex Systems/Kestrune-Quintarel Archive Player.ini"));
  // A full index run must leave the profile byte for byte as it was.
  ASSERT_EQ(Index(Server({"--password", "secret"})).exitCode, 0);
  EXPECT_EQ(testsupport::ReadText(scratch_.Path("config/Halvex Systems/Kestrune-Quintarel Archive Player.ini")), before);
}

}  // namespace
