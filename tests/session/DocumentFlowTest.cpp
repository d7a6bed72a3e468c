// The document's connection flows end to end against the logger server simulator on loopback:
// the Connect command with its login dialog, the server's replies through the client queue and
// the headless loop, and what the host is told (boxes, status texts, titles, hints).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/session/DocumentHarness.h"
#include "tests/support/DayTime.h"

namespace {

using documenttest::Address;
using documenttest::ChooseDates;
using documenttest::DocHarness;
using documenttest::SimArchives;

using testsupport::Hms;

struct ConnectFlow {
  const char* name;
  std::vector<std::string> simArgs;
  std::string user;
  std::string password;
  HeadlessHost::OpenArchiveAnswer openArchive;  // null: the dialog must not come
  bool holdOneClient;                             // another client takes the only place first
  std::string serverOverride;                     // instead of the simulator's address
  // What the host shows.
  std::vector<std::string> boxes;
  std::string statusText;  // the status bar at the end, "" when untouched
  bool titleIsServer;      // else "<Not connected>"
  bool connected;
  size_t segments;
};

class DocumentFlowTest : public ::testing::TestWithParam<ConnectFlow> {};

TEST_P(DocumentFlowTest, Connect) {
  const ConnectFlow& flow = GetParam();
  SimArchives archives;
  auto sim = archives.Start(flow.simArgs);
  ASSERT_NE(sim->Port(), 0);
  std::unique_ptr<simtest::SimClient> holder;
  if (flow.holdOneClient) {
    holder = std::make_unique<simtest::SimClient>(sim->Port());
    ASSERT_EQ(holder->Handshake(), HandshakeResult::kSuccess);
    // Only a logged-in client takes a place.
    holder->LogIn("operator", "secret");
  }
  DocHarness h;
  h.FinishStartup();
  const std::string server = flow.serverOverride.empty() ? Address(sim->Port()) : flow.serverOverride;
  h.host.AnswerLogin(HeadlessHost::Login(flow.user, flow.password, server));
  if (flow.openArchive) h.host.AnswerOpenArchive(flow.openArchive);
  ASSERT_TRUE(h.doc->OnCommand(CKestrunePlay5Doc::kCmdConnect));
  ASSERT_TRUE(h.RunUntilSettled()) << "nothing happened for 20 s";

  EXPECT_EQ(h.Boxes(), flow.boxes);
  EXPECT_EQ(h.host.GetStatusText(), flow.statusText);
  EXPECT_EQ(h.host.Count(HostCall::kOpenArchiveDialog), flow.openArchive ? 1u : 0u);
  EXPECT_EQ(h.host.GetUnscriptedCount(), 0u);
  EXPECT_FALSE(h.host.IsStatusShown()) << h.host.GetStatus();
  if (flow.titleIsServer) {
    EXPECT_EQ(h.host.GetTitle().rfind(server, 0), 0u) << h.host.GetTitle();
  } else {
    EXPECT_EQ(h.host.GetTitle(), CKestrunePlay5Doc::kNotConnected);
  }
  EXPECT_EQ(h.doc->HasSource(), flow.connected);
  EXPECT_EQ(h.doc->GetSegmentCount(), flow.segments);
}

const ConnectFlow kConnectFlows[] = {
    {"IndexWithFilter", {}, "operator", "secret",
     // Weekdays, 10:00-11:00, 1 to 6 December: of six segments the two of Tuesday and Wednesday
     // morning are kept.
     ChooseDates("Studio", 1, 6, 62, Hms(10, 0, 0), Hms(11, 0, 0)), false, "", {}, "Ready (2 of 6 segments)", true,
     true, 2},
    {"WholeIndex", {}, "operator", "secret", ChooseDates("Studio", 1, 6), false, "", {}, "Ready (6 of 6 segments)",
     true, true, 6},
    {"NoArchives", {}, "nobody", "pw", nullptr, false, "", {documenttest::kNoArchives}, "", true, true, 0},
    {"WrongPassword", {}, "operator", "wrong", nullptr, false, "", {"Invalid user name or password (1)"}, "", false,
     true, 0},
    // Eight messages: the log-in result, the list (begin, two names, end), the attach result,
    // the index's begin and its first item; then the server hangs up.
    {"ConnectionLostMidIndex", {"--fault", "close-after:8"}, "operator", "secret", ChooseDates("Studio", 1, 6), false,
     "", {documenttest::kConnectionLost}, "", false, false, 1},
    {"Refused", {"--max-clients", "1"}, "operator", "secret", nullptr, true, "", {documenttest::kConnectionRefused}, "",
     false, false, 0},
    {"HandshakeMismatch", {"--fault", "bad-magic"}, "operator", "secret", nullptr, false, "", {documenttest::kConnectFailed},
     "", false, false, 0},
    {"AddressTooLong", {}, "operator", "secret", nullptr, false, std::string(256, 'h'), {documenttest::kOpenFailed}, "",
     false, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Flows, DocumentFlowTest, ::testing::ValuesIn(kConnectFlows),
                         [](const ::testing::TestParamInfo<ConnectFlow>& info) { return info.param.name; });

TEST(DocumentFlowDetailTest, StatusTextsTitlesAndHintsOfAnIndex) {
  SimArchives archives;
  auto sim = archives.Start();
  DocHarness h;
  h.FinishStartup();
  const std::string server = Address(sim->Port());
  h.host.AnswerLogin(HeadlessHost::Login("operator", "secret", server));
  h.host.AnswerOpenArchive(ChooseDates("Studio", 1, 2));
  h.doc->OnFileConnect();
  ASSERT_TRUE(h.RunUntilSettled());
  EXPECT_EQ(h.host.Texts(HostCall::kShowStatus),
            (std::vector<std::string>{"Connecting to server...", "Validating user...", "Retrieving archive list...",
                                      "Retrieving archive index...", "Reading index 12-01-2026 09:00:00...",
                                      "Reading index 12-01-2026 10:30:00...", "Reading index 12-01-2026 23:00:00...",
                                      "Reading index 12-02-2026 10:15:00..."}));
  EXPECT_EQ(h.host.Texts(HostCall::kTitle),
            (std::vector<std::string>{CKestrunePlay5Doc::kNotConnected, server, server + " - Studio"}));
  EXPECT_EQ(h.host.Texts(HostCall::kViewHint), (std::vector<std::string>{"0"}));
  EXPECT_EQ(h.host.GetStatusText(), "Ready (4 of 4 segments)");
  EXPECT_EQ(h.doc->GetArchives(), (std::vector<std::string>{"Newsroom", "Studio"}));
  EXPECT_EQ(h.doc->GetArchiveListText(), "Newsroom|Studio|");
  EXPECT_EQ(h.doc->GetArchiveName(), "Studio");
  EXPECT_EQ(h.doc->GetRangeCode(), 0);
  EXPECT_EQ(h.doc->GetLoginDigest(), MakeLoginDigest("operator", "secret"));
  // Whole-segment entries, one per segment, in arrival order.
  ASSERT_EQ(h.doc->GetSegmentCount(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(h.doc->GetEntry(i)->GetSegment(), h.doc->GetSegment(i));
    EXPECT_EQ(h.doc->GetEntry(i)->GetOffset(), 0u);
    EXPECT_EQ(h.doc->GetEntry(i)->GetLength(), h.doc->GetSegment(i)->GetDuration());
  }
  EXPECT_TRUE(h.doc->IsCommandEnabled(CKestrunePlay5Doc::kCmdOpenArchive));
  EXPECT_TRUE(h.doc->IsCommandEnabled(CKestrunePlay5Doc::kCmdSaveConnectionState));
  EXPECT_TRUE(h.doc->IsCommandEnabled(CKestrunePlay5Doc::kCmdClearAllEntries));
  EXPECT_FALSE(h.doc->IsCommandEnabled(CKestrunePlay5Doc::kCmdPlay)) << "nothing selected";
  h.doc->SelectSegmentEntry(h.doc->GetEntry(1));
  EXPECT_TRUE(h.doc->IsCommandEnabled(CKestrunePlay5Doc::kCmdPlay));
  EXPECT_FALSE(h.doc->IsCommandEnabled(CKestrunePlay5Doc::kCmdStop));
  EXPECT_FALSE(h.doc->IsCommandEnabled(CKestrunePlay5Doc::kCmdSaveCueListAudio)) << "the cue list is empty";

  // Clear all entries asks first; No keeps them, Yes clears them (hint 3).
  h.host.AnswerBox(BoxAnswer::kNo);
  EXPECT_TRUE(h.doc->OnCommand(CKestrunePlay5Doc::kCmdClearAllEntries));
  EXPECT_EQ(h.doc->GetSegmentCount(), 4u);
  h.host.AnswerBox(BoxAnswer::kYes);
  EXPECT_TRUE(h.doc->OnCommand(CKestrunePlay5Doc::kCmdClearAllEntries));
  EXPECT_EQ(h.doc->GetSegmentCount(), 0u);
  EXPECT_EQ(h.doc->GetSegmentSelection(), nullptr);
  EXPECT_EQ(h.host.Texts(HostCall::kBox), (std::vector<std::string>{"Clear all entries?", "Clear all entries?"}));
  EXPECT_EQ(h.host.Texts(HostCall::kViewHint), (std::vector<std::string>{"0", "3"}));
  EXPECT_FALSE(h.doc->IsCommandEnabled(CKestrunePlay5Doc::kCmdClearAllEntries));
  EXPECT_FALSE(h.doc->OnCommand(CKestrunePlay5Doc::kCmdClearAllEntries)) << "disabled";
}

// A server that takes the connection and never answers the handshake or the log-in: the first
// Cancel in the status dialog disconnects, and what the stopped connection still reports is not
// shown.
TEST(DocumentFlowDetailTest, CancelWhileConnectingOrLoggingInDisconnectsAtOnce) {
  const struct {
    const char* fault;
    const char* status;
  } cases[] = {{"stall-handshake", "Connecting to server..."}, {"stall-after:0", "Validating user..."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    SimArchives archives;
    auto sim = archives.Start({"--fault", c.fault});
    DocHarness h;
    h.FinishStartup();
    h.host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(sim->Port())));
    h.doc->OnFileConnect();
    ASSERT_TRUE(h.RunUntil([&] { return h.host.GetStatus() == c.status; }));
    EXPECT_TRUE(h.doc->IsAwaitingLogin());
    h.host.PostDocEvent(CKestrunePlay5Doc::kEventCancel, 0);
    (void)h.loop.RunPending();
    EXPECT_FALSE(h.doc->HasSource());
    EXPECT_FALSE(h.doc->IsAwaitingLogin());
    EXPECT_EQ(h.doc->GetCancelCount(), 0);
    EXPECT_EQ(h.host.GetTitle(), CKestrunePlay5Doc::kNotConnected);
    EXPECT_FALSE(h.host.IsStatusShown());
    (void)h.loop.RunPending();
    EXPECT_EQ(h.Boxes(), std::vector<std::string>{});
  }
}

// Once the log-in has been answered, three cancels in the status dialog only stop; the fourth
// also disconnects.
TEST(DocumentFlowDetailTest, AfterTheLoginTheFourthCancelDisconnects) {
  SimArchives archives;
  auto sim = archives.Start({"--fault", "stall-after:1"});  // the archive list never comes
  DocHarness h;
  h.FinishStartup();
  h.host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(sim->Port())));
  h.doc->OnFileConnect();
  ASSERT_TRUE(h.RunUntil([&] { return h.host.GetStatus() == "Retrieving archive list..."; }));
  EXPECT_FALSE(h.doc->IsAwaitingLogin());
  for (int i = 1; i <= 3; ++i) {
    h.host.PostDocEvent(CKestrunePlay5Doc::kEventCancel, 0);
    (void)h.loop.RunPending();
    EXPECT_EQ(h.doc->GetCancelCount(), i);
    EXPECT_TRUE(h.doc->HasSource()) << "cancel " << i;
  }
  h.host.PostDocEvent(CKestrunePlay5Doc::kEventCancel, 0);
  (void)h.loop.RunPending();
  EXPECT_EQ(h.doc->GetCancelCount(), 0);
  EXPECT_FALSE(h.doc->HasSource());
  EXPECT_EQ(h.host.GetTitle(), CKestrunePlay5Doc::kNotConnected);
  EXPECT_FALSE(h.host.IsStatusShown());
  (void)h.loop.RunPending();
  EXPECT_EQ(h.Boxes(), std::vector<std::string>{});
}

}  // namespace
