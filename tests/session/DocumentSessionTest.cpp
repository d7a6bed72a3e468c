// The document beyond the connect flows: asking before the cue list is thrown away, New,
// start-up requests, local archive audio files, and the client-queue drain that never re-enters
// the document while a dialog opened from a server reply runs the loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "archivefile/CKestruneFileWriter.h"
#include "segments/CLoggerSegment.h"
#include "tests/session/DocumentHarness.h"

using namespace kestrune;

namespace {

using documenttest::Address;
using documenttest::ChooseDates;
using documenttest::DocHarness;
using documenttest::SimArchives;

constexpr const char* kAskSave =
    "You have an audio selection in the cue list. Would you like to save the selected audio to this PC?";

// An archive audio file of `count` segments of the 6-second fixture, an hour apart from
// 2026-12-04 08:00 local time.
std::string MakeAp3(const testsupport::ScratchDir& scratch, const std::string& name, int count) {
  const std::string mp3 = mp3fixture::Make("session-doc-44k-128", 44100, 2, 6.0, "--cbr -b 128");
  const std::vector<uint8_t> bytes = mp3fixture::ReadAll(mp3);
  const std::string path = scratch.Path(name);
  CKestruneFileWriter writer;
  EXPECT_TRUE(writer.Open(path, "test"));
  for (int i = 0; i < count; ++i) {
    AudioSegmentInfo info;
    info.startTicks = simtest::LocalTicks(2026, 12, 4, 8 + i, 0, 0);
    info.format.bitrateCode = 128;
    info.format.sampleRate = 44100;
    info.groupBytes = info.format.GetGroupBytes();
    CLoggerSegment segment(info.startTicks, 6000, false);
    const CLoggerSegmentEntry entry(&segment, 0, CLoggerSegmentEntry::kToEnd, nullptr);
    EXPECT_TRUE(writer.BeginSegment(entry, info));
    EXPECT_TRUE(writer.Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
    writer.EndSegment();
  }
  EXPECT_TRUE(writer.Close());
  return path;
}

TEST(DocumentSessionTest, ConnectAsksBeforeTheCueListIsThrownAway) {
  SimArchives archives;
  auto sim = archives.Start();
  DocHarness h;
  h.FinishStartup();
  h.host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(sim->Port())));
  h.host.AnswerOpenArchive(ChooseDates("Studio", 1, 1));
  h.doc->OnFileConnect();
  ASSERT_TRUE(h.RunUntilSettled());
  ASSERT_EQ(h.doc->GetSegmentCount(), 3u);
  // The user collects a cue entry; then the connection is lost.
  h.doc->OnCueListChanged(true);
  EXPECT_TRUE(h.doc->IsModified());
  EXPECT_TRUE(h.doc->IsCommandEnabled(CKestrunePlay5Doc::kCmdSaveCueListAudio));
  EXPECT_TRUE(h.doc->OnConnectionLost());
  EXPECT_EQ(h.Boxes(), std::vector<std::string>{documenttest::kConnectionLost});

  // Reconnect: Yes, but the save does not start (its file dialog is cancelled): nothing changes.
  const auto cancel = [](const FileDialogRequest&) { return std::optional<std::string>(); };
  h.host.AnswerBox(BoxAnswer::kYes);
  h.host.AnswerFileDialog(cancel);
  h.doc->OnFileConnect();
  EXPECT_EQ(h.Boxes(), (std::vector<std::string>{documenttest::kConnectionLost, kAskSave}));
  EXPECT_EQ(h.host.Count(HostCall::kLoginDialog), 1u) << "only the first connect's";
  EXPECT_EQ(h.doc->GetSegmentCount(), 3u);
  EXPECT_TRUE(h.doc->IsModified());
  h.host.AnswerBox(BoxAnswer::kYes);
  h.host.AnswerFileDialog(cancel);
  EXPECT_FALSE(h.doc->ConnectWithParameters(Address(sim->Port()), "operator", "secret"));
  EXPECT_EQ(h.doc->GetSegmentCount(), 3u);

  // No: the connect goes on, and its clearing empties the cue list too (hint 3).
  h.host.AnswerBox(BoxAnswer::kNo);
  h.host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(sim->Port())));
  h.host.AnswerOpenArchive(ChooseDates("Studio", 2, 2));
  h.host.ClearCalls();
  h.doc->OnFileConnect();
  EXPECT_EQ(h.host.Texts(HostCall::kViewHint), std::vector<std::string>{"3"});
  EXPECT_FALSE(h.doc->IsModified());
  ASSERT_TRUE(h.RunUntil([&] { return h.host.GetStatusText() == "Ready (1 of 1 segments)"; }));
  EXPECT_EQ(h.Boxes(), std::vector<std::string>{kAskSave});
  EXPECT_EQ(h.host.GetUnscriptedCount(), 0u);
}

TEST(DocumentSessionTest, NewDisconnectsAndClears) {
  SimArchives archives;
  auto sim = archives.Start();
  DocHarness h;
  h.FinishStartup();
  h.host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(sim->Port())));
  h.host.AnswerOpenArchive(ChooseDates("Studio", 1, 6));
  h.doc->OnFileConnect();
  ASSERT_TRUE(h.RunUntilSettled());
  ASSERT_EQ(h.doc->GetSegmentCount(), 6u);
  ASSERT_TRUE(h.doc->OnCommand(CKestrunePlay5Doc::kCmdFileNew));
  EXPECT_FALSE(h.doc->HasSource());
  EXPECT_EQ(h.doc->GetSegmentCount(), 0u);
  EXPECT_EQ(h.host.GetTitle(), CKestrunePlay5Doc::kNotConnected);
  EXPECT_FALSE(h.doc->IsCommandEnabled(CKestrunePlay5Doc::kCmdSaveConnectionState));
  (void)h.loop.RunPending();
  EXPECT_EQ(h.Boxes(), std::vector<std::string>{});
}

// The counts of an index leave the status bar with the index, whatever empties the list.
TEST(DocumentSessionTest, EmptyingTheListTakesItsCountsOutOfTheStatusBar) {
  SimArchives archives;
  auto sim = archives.Start();
  const uint16_t port = sim->Port();
  struct Case {
    const char* what;
    std::function<void(DocHarness&)> empty;
  };
  const Case cases[] = {
      {"Clear all entries",
       [](DocHarness& h) {
         h.host.AnswerBox(BoxAnswer::kYes);
         ASSERT_TRUE(h.doc->OnCommand(CKestrunePlay5Doc::kCmdClearAllEntries));
       }},
      {"New", [](DocHarness& h) { ASSERT_TRUE(h.doc->OnCommand(CKestrunePlay5Doc::kCmdFileNew)); }},
      {"a new connection, cancelled",
       [port](DocHarness& h) {
         h.host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(port)));
         h.doc->OnFileConnect();
         h.host.PostDocEvent(CKestrunePlay5Doc::kEventCancel, 0);
         (void)h.loop.RunPending();
       }},
  };
  for (const Case& c : cases) {
    DocHarness h;
    h.FinishStartup();
    h.host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(port)));
    h.host.AnswerOpenArchive(ChooseDates("Studio", 1, 6));
    h.doc->OnFileConnect();
    ASSERT_TRUE(h.RunUntilSettled());
    ASSERT_EQ(h.host.GetStatusText(), "Ready (6 of 6 segments)");
    c.empty(h);
    EXPECT_EQ(h.doc->GetSegmentCount(), 0u) << c.what;
    EXPECT_EQ(h.host.GetStatusText(), "Ready") << c.what;
  }
}

// A local archive audio file: its whole index, the filter reset, the file's name as the title.
TEST(DocumentSessionTest, LocalArchiveAudioFile) {
  testsupport::ScratchDir scratch("session-ap3");
  const std::string path = MakeAp3(scratch, "three.ap3", 3);
  DocHarness h;
  h.FinishStartup();
  h.doc->GetFilter().SetFilter(2, 0, 60);
  h.host.AnswerFileDialog(HeadlessHost::File(path));
  ASSERT_TRUE(h.doc->OnCommand(CKestrunePlay5Doc::kCmdFileOpen));
  ASSERT_TRUE(h.RunUntilSettled());
  EXPECT_EQ(h.Boxes(), std::vector<std::string>{});
  EXPECT_EQ(h.host.GetTitle(), "three.ap3");
  EXPECT_EQ(h.host.GetStatusText(), "Ready (3 of 3 segments)");
  EXPECT_EQ(h.doc->GetFilter().GetDayMask(), 127u);
  ASSERT_EQ(h.doc->GetSegmentCount(), 3u);
  EXPECT_EQ(h.doc->GetSegment(2)->GetFileIndex(), 2);
  EXPECT_FALSE(h.doc->IsRemote());
  EXPECT_FALSE(h.doc->IsCommandEnabled(CKestrunePlay5Doc::kCmdSaveConnectionState));
  EXPECT_FALSE(h.doc->IsCommandEnabled(CKestrunePlay5Doc::kCmdOpenArchive));

  // A text file named .ap3 is refused; the request said so.
  const std::string text = scratch.Write("notes.ap3", "just some text\n");
  h.host.AnswerFileDialog(HeadlessHost::File(text));
  ASSERT_TRUE(h.doc->OnCommand(CKestrunePlay5Doc::kCmdFileOpen));
  EXPECT_EQ(h.Boxes(), std::vector<std::string>{"Unable to open file " + text});
  EXPECT_FALSE(h.doc->HasSource());
}

struct StartupCase {
  const char* name;
  bool withServer;      // the server switches (user and password given)
  std::string file;     // a name in the scratch folder ("" none); see the test for the files
  std::vector<std::string> boxes;  // "PATH" stands for the file's path
  std::string statusText;
  std::string title;  // "SERVER" stands for the simulator's address
};

class StartupRequestTest : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupRequestTest, EventZero) {
  const StartupCase& c = GetParam();
  SimArchives archives;
  auto sim = archives.Start();
  const testsupport::ScratchDir& scratch = archives.Scratch();
  (void)scratch.Write("notes.ap3", "just some text\n");
  (void)scratch.Write("state.APCF", "Server=\"" + Address(sim->Port()) +
                                        "\"\nUser=\"operator\"\nArchive=\"Studio\"\nStartDate=\"2026-12-02\"\n"
                                        "EndDate=\"2026-12-06\"\nDateRange=0\n");
  (void)MakeAp3(scratch, "two.ap3", 2);
  const std::string path = c.file.empty() ? std::string() : scratch.Path(c.file);

  DocHarness h;
  if (c.withServer) h.doc->SetStartupParameters(Address(sim->Port()), "operator", "secret");
  h.host.AnswerLogin(HeadlessHost::LoginPassword("secret"));
  h.host.AnswerOpenArchive(ChooseDates("Studio", 1, 1));
  if (!path.empty()) {
    ASSERT_TRUE(h.doc->OnOpenDocument(path)) << "recorded only";
    EXPECT_EQ(h.doc->GetPendingFile(), path);
    EXPECT_FALSE(h.doc->HasSource());
  }
  // The event may come more than once; the requests run once.
  h.host.PostDocEvent(CKestrunePlay5Doc::kEventStartup, 0);
  h.host.PostDocEvent(CKestrunePlay5Doc::kEventStartup, 0);
  if (!c.statusText.empty()) {
    ASSERT_TRUE(h.RunUntil([&] { return h.host.GetStatusText() == c.statusText; }));
  } else {
    (void)h.loop.RunPending();
  }
  EXPECT_FALSE(h.doc->IsStartupPending());
  EXPECT_TRUE(h.doc->GetPendingFile().empty());
  std::vector<std::string> expected;
  for (std::string box : c.boxes) {
    if (box.find("PATH") != std::string::npos) box.replace(box.find("PATH"), 4, path);
    expected.push_back(box);
  }
  EXPECT_EQ(h.Boxes(), expected);
  std::string title = c.title;
  if (title.find("SERVER") != std::string::npos) title.replace(title.find("SERVER"), 6, Address(sim->Port()));
  EXPECT_EQ(h.host.GetTitle(), title);
  const std::vector<std::string> titles = h.host.Texts(HostCall::kTitle);
  if (c.withServer) {
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Connecting to " + Address(sim->Port()) + "..."), titles.end());
  }
}

const StartupCase kStartupCases[] = {
    {"Nothing", false, "", {}, "", CKestrunePlay5Doc::kNotConnected},
    {"ServerSwitches", true, "", {}, "Ready (3 of 3 segments)", "SERVER - Studio"},
    {"MissingFile", false, "gone.ap3", {"File PATH was not found! Please check the file name and try again."}, "",
     CKestrunePlay5Doc::kNotConnected},
    {"TextFileNamedAp3", false, "notes.ap3", {"Unable to open file PATH! Not recognized as a Kestrune file."}, "",
     CKestrunePlay5Doc::kNotConnected},
    {"ArchiveAudioFile", false, "two.ap3", {}, "Ready (2 of 2 segments)", "two.ap3"},
    // A connection-state file in capitals; it has no Pass, so the password is asked for.
    {"ConnectionFileInCapitals", false, "state.APCF", {}, "Ready (3 of 3 segments)", "SERVER - Studio"},
    // Both: the connection first, then the file (which replaces it).
    {"ServerThenFile", true, "two.ap3", {}, "Ready (2 of 2 segments)", "two.ap3"},
};

INSTANTIATE_TEST_SUITE_P(Requests, StartupRequestTest, ::testing::ValuesIn(kStartupCases),
                         [](const ::testing::TestParamInfo<StartupCase>& info) { return info.param.name; });

// Only the server switch: the login dialog asks for the credentials; cancelled, nothing is
// connected and the caption says so.
TEST(DocumentSessionTest, StartupWithoutPasswordAsks) {
  SimArchives archives;
  auto sim = archives.Start();
  DocHarness h;
  h.doc->SetStartupParameters(Address(sim->Port()), "operator", "");
  h.FinishStartup();
  ASSERT_EQ(h.host.Count(HostCall::kLoginDialog), 1u);
  const HostCall& login = *std::find_if(h.host.Calls().begin(), h.host.Calls().end(),
                                        [](const HostCall& c) { return c.kind == HostCall::kLoginDialog; });
  EXPECT_EQ(login.number, 1) << "prefilled";
  EXPECT_EQ(login.caption, "operator");
  EXPECT_FALSE(h.doc->HasSource());
  EXPECT_EQ(h.host.GetTitle(), CKestrunePlay5Doc::kNotConnected);
  EXPECT_EQ(h.Boxes(), std::vector<std::string>{});
}

// A box or dialog opened from a server reply runs the loop; replies queued meanwhile wait until
// it returns, and then arrive in order.
TEST(DocumentSessionTest, RepliesWaitWhileADialogFromAReplyRunsTheLoop) {
  SimArchives archives;
  auto sim = archives.Start();
  DocHarness h;
  h.FinishStartup();
  h.host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(sim->Port())));
  size_t seenInDialog = 0;
  uint64_t dispatchedInDialog = 0;
  h.host.AnswerOpenArchive([&](OpenArchiveDlgModel& model) {
    // Ask the server for an index behind the document's back, and let the loop run until all
    // of it is queued (attach result, begin, the six items in one batch, end).
    IServer& server = h.client.GetEncoder();
    EXPECT_TRUE(server.AttachToArchive("Studio"));
    EXPECT_TRUE(server.IndexRequest(simtest::LocalTicks(2026, 12, 1, 0, 0, 0),
                                    simtest::LocalTicks(2026, 12, 6, 23, 59, 59)));
    const uint64_t before = h.loop.GetDispatchCount();
    EXPECT_TRUE(h.RunUntil([&] { return h.queue.GetCount() >= 4; }));
    (void)h.loop.RunPending();
    seenInDialog = h.doc->GetSegmentCount() + h.doc->GetIndexItemCount();
    dispatchedInDialog = h.loop.GetDispatchCount() - before;
    EXPECT_TRUE(model.SelectArchive("Studio"));
    EXPECT_TRUE(model.ChooseRange(0));
    EXPECT_TRUE(model.SetFirstDate({2026, 12, 2}));
    EXPECT_TRUE(model.SetLastDate({2026, 12, 2}));
    return true;
  });
  h.doc->OnFileConnect();
  // First the index asked for inside the dialog (six segments), then the document's own (one).
  ASSERT_TRUE(h.RunUntilSettled());
  EXPECT_EQ(seenInDialog, 0u);
  EXPECT_EQ(dispatchedInDialog, 0u);
  EXPECT_EQ(h.host.GetStatusText(), "Ready (6 of 6 segments)");
  ASSERT_TRUE(h.RunUntil([&] { return h.host.GetStatusText() == "Ready (1 of 1 segments)"; }));
  EXPECT_EQ(h.Boxes(), std::vector<std::string>{});
}

}  // namespace
