// Start-up without windows: the command line, the settings stores in a scratch
// $XDG_CONFIG_HOME, the document with its start-up requests, the client queue published to the
// dispatcher, and event 0 taken by a headless loop; against the simulator on loopback.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/CKestrunePlay5App.h"
#include "app/MyCommandLineInfo.h"
#include "session/HeadlessHost.h"
#include "session/HeadlessMainLoop.h"
#include "session/OpenArchiveDlgModel.h"
#include "settings/SettingsPaths.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/support/ToolRun.h"
#include "tests/tools/SimTestSupport.h"

using namespace kestrune;

namespace {

using testsupport::ScratchDir;

struct CommandLineCase {
  std::vector<std::string> args;
  std::string server, user, password, file;
  size_t notes;
};

TEST(MyCommandLineInfoTest, SwitchesAndPaths) {
  const std::string kLink = "kestrune://logger/Studio%20A?t=2026-12-01T09:00:00Z";
  const CommandLineCase cases[] = {
      {{}, "", "", "", "", 0},
      {{"/s=host:9020", "-u=ann", "/p=pw"}, "host:9020", "ann", "pw", "", 0},
      {{"-s=a", "/s=b"}, "b", "", "", "", 0},   // the last one wins
      {{"/S=host"}, "", "", "", "/S=host", 0},  // capital: no switch, so an absolute path
      {{"-S=host"}, "", "", "", "", 1},         // ... or an option without meaning here
      {{"/p"}, "", "", "", "/p", 0},            // a bare /p is no password switch
      {{"/home/u/a.ap3", "/s=x", "b.ap3"}, "x", "", "", "/home/u/a.ap3", 1},
      {{"-dde", "-Embedding", "rel/file.apcf"}, "", "", "", "rel/file.apcf", 2},
      {{"/s="}, "", "", "", "", 0},
      // What the desktop hands over as URLs: a file of this machine as its path, a link as it is.
      {{"file:///music/a%20b.ap3"}, "", "", "", "/music/a b.ap3", 0},
      {{"FILE://localhost/x/%C3%A9.apcf"}, "", "", "", "/x/\xc3\xa9.apcf", 0},
      {{"file://elsewhere/x.ap3"}, "", "", "", "file://elsewhere/x.ap3", 0},
      {{"file:///x%00.ap3"}, "", "", "", "file:///x%00.ap3", 0},
      {{kLink, "/s=x"}, "x", "", "", kLink, 0},
  };
  for (const CommandLineCase& c : cases) {
    MyCommandLineInfo info;
    info.ParseCommandLine(c.args);
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(info.server, c.server) << joined;
    EXPECT_EQ(info.user, c.user) << joined;
    EXPECT_EQ(info.password, c.password) << joined;
    EXPECT_EQ(info.fileName, c.file) << joined;
    EXPECT_EQ(info.notes.size(), c.notes) << joined;
  }
  EXPECT_TRUE(MyCommandLineInfo::IsUrl("kestrune://x/y?t=1"));
  EXPECT_TRUE(MyCommandLineInfo::IsUrl("file:///x"));
  EXPECT_FALSE(MyCommandLineInfo::IsUrl("notes/file:x.apcf"));
  MyCommandLineInfo secret;
  const std::vector<std::string> args = {"-P=hunter2"};
  secret.ParseCommandLine(args);
  ASSERT_EQ(secret.notes.size(), 1u);
  EXPECT_EQ(secret.notes[0].find("hunter2"), std::string::npos) << secret.notes[0];
}

// The application object with a headless window side.
class HeadlessApp {
 public:
  explicit HeadlessApp(const std::string& configHome) : app(configHome, dispatcher, client, nullptr) {}
  ~HeadlessApp() {
    loop.SetDocument(nullptr, {});
    app.ExitInstance();
  }

  bool Start(const std::vector<std::string>& args) {
    if (!app.InitInstance(args, host, loop)) return false;
    CKestrunePlay5Doc* doc = app.GetDocument();
    loop.SetDocument(doc, [doc](int code, intptr_t argument) { doc->OnDocEvent(code, argument); });
    app.FinishStartup();
    return true;
  }

  ClientDispatcher dispatcher;
  KestruneRPCCli client{dispatcher};
  CKestrunePlay5App app;
  HeadlessMainLoop loop{app.GetClientQueue()};
  HeadlessHost host{loop};
};

struct StartupFlow {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the simulator's address, "DIR/" for the scratch folder
  std::vector<std::string> boxes;
  std::string statusText;
  std::string title;
};

class StartupFlowTest : public ::testing::TestWithParam<StartupFlow> {};

TEST_P(StartupFlowTest, CommandLine) {
  const StartupFlow& flow = GetParam();
  ScratchDir scratch("app-startup");
  const std::string mp3 = mp3fixture::Make("app-startup-44k-128", 44100, 2, 6.0, "--cbr -b 128");
  ASSERT_FALSE(mp3.empty());
  std::filesystem::create_directories(scratch.Path("archives/Studio"));
  std::filesystem::copy_file(mp3, scratch.Path("archives/Studio/2026-12-01_10-00-00.mp3"));
  scratch.Write("users.txt", "operator:secret\n");
  simtest::SimProcess sim(scratch.Path(""), {"--archives", scratch.Path("archives"), "--users",
                                             scratch.Path("users.txt")});
  ASSERT_NE(sim.Port(), 0);
  const std::string server = "127.0.0.1:" + std::to_string(sim.Port());
  scratch.Write("notes.ap3", "a text file\n");
  scratch.Write("STATE.APCF", "Server=\"" + server + "\"\nUser=\"operator\"\nArchive=\"Studio\"\n"
                              "DateRange=0\nStartDate=\"2026-12-01\"\nEndDate=\"2026-12-01\"\n");
  auto expand = [&](std::string text) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) text.replace(at, 1, server);
    for (size_t at = text.find("DIR/"); at != std::string::npos; at = text.find("DIR/")) {
      text.replace(at, 4, scratch.Path(""));
    }
    return text;
  };
  std::vector<std::string> args;
  for (const std::string& a : flow.args) args.push_back(expand(a));

  HeadlessApp h(scratch.Path("config"));
  // The dialogs a user would see: the password for a file without one, the archive after a
  // connect with switches.
  h.host.AnswerLogin(HeadlessHost::LoginPassword("secret"));
  h.host.AnswerOpenArchive([](OpenArchiveDlgModel& model) {
    EXPECT_TRUE(model.SelectArchive("Studio"));
    EXPECT_TRUE(model.ChooseRange(0));
    EXPECT_TRUE(model.SetFirstDate({2026, 12, 1}));
    return true;
  });
  ASSERT_TRUE(h.Start(args));
  EXPECT_EQ(&AppSettings(), h.app.GetProfile());
  if (flow.statusText.empty()) {
    (void)h.loop.RunPending();
  } else {
    ASSERT_TRUE(h.loop.RunUntil([&] { return h.host.GetStatusText() == flow.statusText; }, 20000));
  }
  std::vector<std::string> boxes;
  for (const std::string& b : flow.boxes) boxes.push_back(expand(b));
  EXPECT_EQ(h.host.Texts(HostCall::kBox), boxes);
  EXPECT_EQ(h.host.GetTitle(), expand(flow.title));
  // Remembered choices went to the profile under the scratch settings folder.
  if (h.host.Count(HostCall::kOpenArchiveDialog) > 0) {
    EXPECT_EQ(SettingsStore(ProfilePath(scratch.Path("config"))).GetString("Options", "LastArchive", ""), "Studio");
  }
}

const StartupFlow kStartupFlows[] = {
    {"NoCommandLine", {}, {}, "", "<Not connected>"},
    {"AllSwitches", {"-s=@", "/u=operator", "/p=secret"}, {}, "Ready (1 of 1 segments)", "@ - Studio"},
    {"MissingFile", {"DIR/gone.ap3"},
     {"File DIR/gone.ap3 was not found! Please check the file name and try again."}, "", "<Not connected>"},
    {"TextFileNamedAp3", {"DIR/notes.ap3"},
     {"Unable to open file DIR/notes.ap3! Not recognized as a Kestrune file."}, "", "<Not connected>"},
    {"ConnectionFileInCapitals", {"DIR/STATE.APCF"}, {}, "Ready (1 of 1 segments)", "@ - Studio"},
};

INSTANTIATE_TEST_SUITE_P(Flows, StartupFlowTest, ::testing::ValuesIn(kStartupFlows),
                         [](const ::testing::TestParamInfo<StartupFlow>& info) { return info.param.name; });

}  // namespace
