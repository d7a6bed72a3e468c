// Connection-state files end to end: Save Connection State from a live session, opening the
// file in a fresh document (log-in with the saved digest, the archive attached without the
// dialog, the saved range and filter), and files that name less.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "credentials/TextScrambler.h"
#include "session/ConnectionStateFile.h"
#include "session/DateRange.h"
#include "session/SaveConnectionDlgModel.h"
#include "tests/session/DocumentHarness.h"
#include "tests/support/DayTime.h"

using namespace kestrune;

namespace {

using documenttest::Address;
using documenttest::ChooseDates;
using documenttest::DocHarness;
using documenttest::SimArchives;

using testsupport::Hms;

HeadlessHost::SaveConnectionAnswer SaveTo(std::string path, bool password = true, bool archive = true) {
  return [=](SaveConnectionDlgModel& model) {
    model.path = path;
    model.savePassword = password;
    model.saveArchive = archive;
    return true;
  };
}

// Connects through the Connect command and reads an index chosen by `choose`.
void ConnectAndIndex(DocHarness& h, uint16_t port, HeadlessHost::OpenArchiveAnswer choose) {
  h.FinishStartup();
  h.host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(port)));
  h.host.AnswerOpenArchive(std::move(choose));
  h.doc->OnFileConnect();
  ASSERT_TRUE(h.RunUntilSettled());
  ASSERT_EQ(h.Boxes(), std::vector<std::string>{});
}

struct RoundTrip {
  const char* name;
  int rangeCode;
  HeadlessHost::OpenArchiveAnswer choose;
  std::string readyText;
  // Lines the file must hold besides Server, User and Pass.
  std::vector<std::string> lines;
};

class ConnectionFileRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ConnectionFileRoundTripTest, SaveThenOpen) {
  const RoundTrip& trip = GetParam();
  SimArchives archives;
  auto sim = archives.Start({"--synthetic-archive", "Live:30"});
  const std::string path = archives.Scratch().Path("state.apcf");
  std::string firstReady;
  std::vector<int64_t> firstStarts;
  {
    DocHarness h;
    ConnectAndIndex(h, sim->Port(), trip.choose);
    firstReady = h.host.GetStatusText();
    EXPECT_EQ(firstReady, trip.readyText);
    for (size_t i = 0; i < h.doc->GetSegmentCount(); ++i) {
      firstStarts.push_back(h.doc->GetSegment(i)->GetStartTime().GetTicks());
    }
    h.host.AnswerSaveConnection(SaveTo(path));
    ASSERT_TRUE(h.doc->OnCommand(CKestrunePlay5Doc::kCmdSaveConnectionState));
    EXPECT_EQ(h.host.Count(HostCall::kRegisterFileType), 1u);
    EXPECT_EQ(h.Boxes(), std::vector<std::string>{});
  }
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string text = testsupport::ReadText(path);
  EXPECT_EQ(text.find("secret"), std::string::npos) << "the password is never stored";
  EXPECT_EQ(text.rfind("Server=\"" + Address(sim->Port()) + "\"\nUser=\"operator\"\nPass=\"", 0), 0u) << text;
  for (const std::string& line : trip.lines) EXPECT_NE(text.find(line + "\n"), std::string::npos) << line;
  ConnectionStateFile::Values saved;
  ASSERT_TRUE(ConnectionStateFile::Read(path, saved));
  TextScrambler scrambler;
  scrambler.SetPcKey();
  std::string digest;
  ASSERT_TRUE(scrambler.Unscramble(*saved.pass, digest));
  EXPECT_EQ(digest, MakeLoginDigest("operator", "secret"));

  // A fresh document opens it: no login dialog, no Open Archive dialog, the same index.
  DocHarness h;
  h.FinishStartup();
  ASSERT_TRUE(h.doc->OpenDocumentFile(path));
  ASSERT_TRUE(h.RunUntilSettled());
  EXPECT_EQ(h.Boxes(), std::vector<std::string>{});
  EXPECT_EQ(h.host.Count(HostCall::kLoginDialog), 0u);
  EXPECT_EQ(h.host.Count(HostCall::kOpenArchiveDialog), 0u);
  EXPECT_TRUE(h.doc->IsConnectionFile());
  EXPECT_EQ(h.doc->GetRangeCode(), trip.rangeCode);
  EXPECT_EQ(h.host.GetStatusText(), firstReady);
  ASSERT_EQ(h.doc->GetSegmentCount(), firstStarts.size());
  for (size_t i = 0; i < firstStarts.size(); ++i) {
    EXPECT_EQ(h.doc->GetSegment(i)->GetStartTime().GetTicks(), firstStarts[i]) << i;
  }
  const std::vector<std::string> statuses = h.host.Texts(HostCall::kShowStatus);
  EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                      "Opening archive " + h.doc->GetArchiveName() + "..."),
            statuses.end());

  // Saving again from a session that came from the file keeps the digest it holds.
  const std::string again = archives.Scratch().Path("again.apcf");
  h.host.AnswerSaveConnection(SaveTo(again));
  h.doc->OnSaveConnectionState();
  ConnectionStateFile::Values resaved;
  ASSERT_TRUE(ConnectionStateFile::Read(again, resaved));
  EXPECT_EQ(resaved.pass, saved.pass);

  // An interactive connect afterwards asks for the archive again.
  h.host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(sim->Port())));
  h.host.AnswerOpenArchive(HeadlessHost::OpenArchive("Newsroom"));
  h.host.ClearCalls();
  h.doc->OnFileConnect();
  ASSERT_TRUE(h.RunUntil([&] { return h.host.GetTitle() == Address(sim->Port()) + " - Newsroom"; }));
  EXPECT_FALSE(h.doc->IsConnectionFile());
  EXPECT_EQ(h.host.Count(HostCall::kOpenArchiveDialog), 1u);
}

const RoundTrip kRoundTrips[] = {
    // Code 0 comes back to the end of its last day: the segment at 23:00 on the last day stays.
    {"SelectedDates", 0, ChooseDates("Studio", 1, 1, 127, Hms(0, 0, 0), Hms(23, 59, 59)), "Ready (3 of 3 segments)",
     {"Archive=\"Studio\"", "DayFilter=127", "FromTime=0", "ToTime=86399", "StartDate=\"2026-12-01\"",
      "EndDate=\"2026-12-01\"", "DateRange=0"}},
    // Code 5, the past month, is counted again from the moment of opening.
    {"PastMonth", 5,
     [](OpenArchiveDlgModel& model) {
       EXPECT_TRUE(model.SelectArchive("Live"));
       EXPECT_TRUE(model.ChooseRange(5));
       return true;
     },
     "Ready (30 of 30 segments)", {"Archive=\"Live\"", "DateRange=5"}},
};

INSTANTIATE_TEST_SUITE_P(Codes, ConnectionFileRoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

// A file with Server and User only: the password is asked for, and the archive list is followed
// by the Open Archive dialog.
TEST(ConnectionFileFlowTest, ServerAndUserOnly) {
  SimArchives archives;
  auto sim = archives.Start();
  const std::string path = archives.Scratch().Write(
      "plain.APCF", "; by hand\nserver=\"" + Address(sim->Port()) + "\"\nUser=operator\n");
  DocHarness h;
  h.FinishStartup();
  h.host.AnswerLogin(HeadlessHost::LoginPassword("secret"));
  h.host.AnswerOpenArchive(ChooseDates("Studio", 2, 2));
  ASSERT_TRUE(h.doc->OpenDocumentFile(path));
  ASSERT_TRUE(h.RunUntilSettled());
  EXPECT_EQ(h.Boxes(), std::vector<std::string>{});
  ASSERT_EQ(h.host.Count(HostCall::kLoginDialog), 1u);
  const HostCall& login = *std::find_if(h.host.Calls().begin(), h.host.Calls().end(),
                                        [](const HostCall& c) { return c.kind == HostCall::kLoginDialog; });
  EXPECT_EQ(login.number, 1) << "prefilled";
  EXPECT_EQ(login.caption, "operator");
  EXPECT_EQ(login.text, Address(sim->Port()));
  EXPECT_EQ(h.host.Count(HostCall::kOpenArchiveDialog), 1u);
  EXPECT_EQ(h.host.GetStatusText(), "Ready (1 of 1 segments)");
}

struct OpenCase {
  const char* name;
  std::string text;  // "@" stands for the simulator's address
  std::string user;  // who logs in when asked
  std::vector<std::string> boxes;
  bool opened;  // a connection was started
  std::string statusText;
};

class ConnectionFileOpenTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(ConnectionFileOpenTest, Open) {
  const OpenCase& c = GetParam();
  SimArchives archives;
  auto sim = archives.Start();
  std::string text = c.text;
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) {
    text.replace(at, 1, Address(sim->Port()));
  }
  const std::string path = archives.Scratch().Write("case.apcf", text);
  DocHarness h;
  h.FinishStartup();
  h.host.AnswerLogin(HeadlessHost::LoginPassword(c.user == "limited" ? "pw" : "secret"));
  // Through Open File, as an archive audio file would be: the file's name is the title until
  // the connection names the server.
  h.host.AnswerFileDialog(HeadlessHost::File(path));
  ASSERT_TRUE(h.doc->OnCommand(CKestrunePlay5Doc::kCmdFileOpen));
  EXPECT_EQ(h.doc->HasSource(), c.opened);
  EXPECT_EQ(h.host.GetTitle(), c.opened ? "case.apcf" : CKestrunePlay5Doc::kNotConnected);
  if (!c.statusText.empty()) {
    ASSERT_TRUE(h.RunUntil([&] { return h.host.GetStatusText() == c.statusText; }));
  } else if (c.opened) {
    ASSERT_TRUE(h.RunUntilSettled(c.boxes.size()));
  } else {
    (void)h.loop.RunPending();
    EXPECT_EQ(h.host.Count(HostCall::kShowStatus), 0u) << "a connection was started";
  }
  std::vector<std::string> expected;
  for (std::string box : c.boxes) {
    const size_t at = box.find("PATH");
    if (at != std::string::npos) box.replace(at, 4, path);
    expected.push_back(box);
  }
  EXPECT_EQ(h.Boxes(), expected);
  EXPECT_EQ(h.host.GetStatusText(), c.statusText);
}

const OpenCase kOpenCases[] = {
    // The archive has gone (or the user may no longer open it).
    {"AttachFailure",
     "Server=\"@\"\nUser=\"limited\"\nArchive=\"Studio\"\nDateRange=4\n",
     "limited",
     {"Archive not found or access denied (3)"},
     true,
     ""},
    // Archive without its filter: the filter's defaults; a range code outside 0..6 is reported
    // and the connection goes on.
    {"InvalidRangeGoesOn",
     "Server=\"@\"\nUser=\"operator\"\nArchive=\"Newsroom\"\nDateRange=9\n",
     "operator",
     {"Invalid date range in connection file!"},
     true,
     "Ready (0 of 0 segments)"},
    // Its own box says why, then the one of any file that cannot be opened.
    {"Unreadable",
     "Server=\"@\" User",
     "operator",
     {"Unable to read connection information from 'PATH'!", "Unable to open file PATH"},
     false,
     ""},
    // Names the server's requests cannot carry are refused before anything is sent, with the
    // same two boxes.
    {"LongUser",
     "Server=\"@\"\nUser=\"" + std::string(300, 'u') + "\"\nArchive=\"Studio\"\n",
     "operator",
     {"The user name is longer than the server accepts (31 bytes).", "Unable to open file PATH"},
     false,
     ""},
    {"LongArchive",
     "Server=\"@\"\nUser=\"operator\"\nArchive=\"" + std::string(900, 'a') + "\"\n",
     "operator",
     {"The archive name is longer than the server accepts (31 bytes).", "Unable to open file PATH"},
     false,
     ""},
};

INSTANTIATE_TEST_SUITE_P(Files, ConnectionFileOpenTest, ::testing::ValuesIn(kOpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

}  // namespace

namespace {

// The Save Connection State command's own rules: a failed file-type registration only warns, a
// name without a folder goes to the desktop folder with ".apcf" added, and an existing file is
// overwritten only after Yes (No returns to the dialog).
TEST(ConnectionFileFlowTest, SaveConnectionStateDialog) {
  SimArchives archives;
  auto sim = archives.Start();
  const testsupport::ScratchDir& scratch = archives.Scratch();
  std::filesystem::create_directories(scratch.Path("config"));
  std::filesystem::create_directories(scratch.Path("desk"));
  scratch.Write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + scratch.Path("desk") + "\"\n");
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = oldConfig != nullptr ? oldConfig : "";
  setenv("XDG_CONFIG_HOME", scratch.Path("config").c_str(), 1);

  DocHarness h;
  ConnectAndIndex(h, sim->Port(), ChooseDates("Studio", 1, 1));
  h.host.SetRegisterFileTypeResult(false);
  const std::string onDesk = scratch.Path("desk") + "/studio.apcf";
  scratch.Write("desk/studio.apcf", "old");
  h.host.AnswerSaveConnection(SaveTo("studio"));
  h.host.AnswerBox(BoxAnswer::kNo);  // do not overwrite: back to the dialog
  h.host.AnswerSaveConnection([](SaveConnectionDlgModel& model) {
    EXPECT_EQ(model.path, "studio") << "the dialog keeps what was typed";
    return true;
  });
  h.host.AnswerBox(BoxAnswer::kYes);
  h.doc->OnSaveConnectionState();
  const std::string registerWarning =
      "Unable to register the .apcf file extension! Make sure you have write rights to the registry.";
  const std::string overwrite = "File " + onDesk + " exists! Overwrite it?";
  EXPECT_EQ(h.Boxes(), (std::vector<std::string>{registerWarning, overwrite, registerWarning, overwrite}));
  EXPECT_EQ(h.host.Count(HostCall::kSaveConnectionDialog), 2u);
  EXPECT_NE(testsupport::ReadText(onDesk).find("Archive=\"Studio\""), std::string::npos);

  // A file that cannot be created.
  h.host.ClearCalls();
  h.host.SetRegisterFileTypeResult(true);
  const std::string nowhere = scratch.Path("no/such/folder/x.apcf");
  h.host.AnswerSaveConnection(SaveTo(nowhere));
  h.doc->OnSaveConnectionState();
  EXPECT_EQ(h.Boxes(), std::vector<std::string>{"Unable to open file " + nowhere +
                                                " (cannot create a file beside it: No such file or directory)"});
  // Cancelled: nothing.
  h.host.ClearCalls();
  h.doc->OnSaveConnectionState();
  EXPECT_EQ(h.Boxes(), std::vector<std::string>{});

  if (oldConfig != nullptr) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
