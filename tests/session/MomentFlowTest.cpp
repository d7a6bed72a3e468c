// Links to moments and moments in connection files, end to end against the simulator: a link
// logs in, opens the archive on the moment's day and puts the caret on it; a later link reuses
// the log-in; a moment no recording holds and a hostile link say so and change nothing; Save
// Moment As writes a connection file that opens at the moment (kestrune-cli's side is in
// tests/tools).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "session/ConnectionStateFile.h"
#include "session/DateRange.h"
#include "session/MomentLink.h"
#include "session/MomentTime.h"
#include "session/SimpleConfigParser.h"
#include "tests/session/DocumentHarness.h"

using namespace kestrune;

namespace {

using documenttest::Address;
using documenttest::ChooseDates;
using documenttest::DocHarness;
using documenttest::SimArchives;

int64_t LocalMs(int day, int hour, int minute, int second, int ms = 0) {
  return LocalDateTime({2026, 12, day}, hour, minute, second) * 1000 + ms;
}

std::string Link(uint16_t port, const std::string& archive, int64_t moment) {
  return MomentLink{Address(port), archive, moment}.Format();
}

HeadlessHost::LoginAnswer LinkLogin(std::string user, std::string password) {
  return [=](LoginValues& values) {
    EXPECT_TRUE(values.serverOfLink);
    EXPECT_FALSE(values.prefilled);
    values.user = user;
    values.password = password;
    return true;
  };
}

// Runs until a moment is shown or a box appears.
bool RunUntilShownOrBox(DocHarness& h, size_t boxes = 1) {
  const std::optional<MomentNavigator::Placed> before = h.doc->Moments().LastShown();
  return h.RunUntil([&] {
    const auto& now = h.doc->Moments().LastShown();
    const bool shown = now && (!before || now->momentMs != before->momentMs);
    return shown || h.host.Count(HostCall::kBox) >= boxes;
  });
}

int LastCaret(const HeadlessHost& host) {
  int caret = -1;
  for (const HostCall& call : host.Calls()) {
    if (call.kind == HostCall::kCaret) caret = call.number;
  }
  return caret;
}

TEST(MomentFlowTest, LinksConnectOpenTheDayAndPlaceTheCaret) {
  SimArchives archives;
  auto sim = archives.Start();
  DocHarness h;
  h.FinishStartup();

  // Not connected: the login dialog shows the link's server; the archive opens on that day.
  h.host.AnswerLogin(LinkLogin("operator", "secret"));
  ASSERT_TRUE(h.doc->OpenCommandLineFile(Link(sim->Port(), "Studio", LocalMs(1, 10, 30, 4, 500))));
  ASSERT_TRUE(RunUntilShownOrBox(h));
  ASSERT_EQ(h.Boxes(), std::vector<std::string>{});
  EXPECT_EQ(h.host.Texts(HostCall::kLoginDialog), std::vector<std::string>{Address(sim->Port())});
  ASSERT_EQ(h.doc->GetSegmentCount(), 3u) << "the rows of December 1";
  EXPECT_EQ(h.doc->GetArchiveName(), "Studio");
  EXPECT_EQ(h.doc->GetRangeCode(), kDateRangeSelected);
  EXPECT_EQ(h.doc->GetSegmentSelection(), h.doc->GetEntry(1));
  EXPECT_EQ(LastCaret(h.host), 4500);
  EXPECT_EQ(h.host.GetTitle(), Address(sim->Port()) + " - Studio");

  // Logged in there already: no dialog, another day of the archive.
  h.host.ClearCalls();
  ASSERT_TRUE(h.doc->OpenCommandLineFile(Link(sim->Port(), "Studio", LocalMs(2, 10, 15, 1))));
  ASSERT_TRUE(RunUntilShownOrBox(h));
  EXPECT_EQ(h.Boxes(), std::vector<std::string>{});
  EXPECT_EQ(h.host.Count(HostCall::kLoginDialog), 0u);
  ASSERT_EQ(h.doc->GetSegmentCount(), 1u);
  EXPECT_EQ(LastCaret(h.host), 1000);

  // A moment the list shows already: no request at all.
  h.host.ClearCalls();
  ASSERT_TRUE(h.doc->OpenCommandLineFile(Link(sim->Port(), "Studio", LocalMs(2, 10, 15, 3, 250))));
  EXPECT_EQ(LastCaret(h.host), 3250);
  EXPECT_EQ(h.host.Count(HostCall::kShowStatus), 0u);

  // A moment of that day no recording holds: the list stays, a box says so.
  h.host.ClearCalls();
  ASSERT_TRUE(h.doc->OpenCommandLineFile(Link(sim->Port(), "Studio", LocalMs(3, 12, 0, 0))));
  ASSERT_TRUE(h.RunUntil([&] { return h.host.Count(HostCall::kBox) > 0; }));
  EXPECT_EQ(h.Boxes(), std::vector<std::string>{"No recording of Studio holds 2026-12-03 12:00:00.000."});
  EXPECT_EQ(LastCaret(h.host), -1);

  // A hostile link: its box, and nothing else happens.
  h.host.ClearCalls();
  const size_t rows = h.doc->GetSegmentCount();
  EXPECT_FALSE(h.doc->OpenCommandLineFile("kestrune://operator:secret@127.0.0.1:1/Studio?t=2026-12-01T09:00:00Z"));
  ASSERT_EQ(h.Boxes().size(), 1u);
  EXPECT_EQ(h.Boxes()[0].rfind("Unable to open the link. The link names a user", 0), 0u) << h.Boxes()[0];
  EXPECT_EQ(h.host.Count(HostCall::kLoginDialog), 0u);
  EXPECT_EQ(h.doc->GetSegmentCount(), rows);
  EXPECT_TRUE(h.doc->IsLoggedInTo(Address(sim->Port())));
}

TEST(MomentFlowTest, ACancelledLoginOrAnUnknownArchiveLeavesNoMomentWaiting) {
  SimArchives archives;
  auto sim = archives.Start();
  DocHarness h;
  h.FinishStartup();
  // The login dialog is not answered: cancelled.
  EXPECT_FALSE(h.doc->OpenCommandLineFile(Link(sim->Port(), "Studio", LocalMs(1, 9, 0, 1))));
  EXPECT_FALSE(h.doc->HasSource());
  EXPECT_FALSE(h.doc->Moments().IsExpecting());

  // The server refuses the archive: its box, and a later index is no place for the moment.
  h.host.AnswerLogin(LinkLogin("limited", "pw"));
  ASSERT_TRUE(h.doc->OpenCommandLineFile(Link(sim->Port(), "Studio", LocalMs(1, 9, 0, 1))));
  ASSERT_TRUE(h.RunUntilSettled());
  ASSERT_EQ(h.Boxes().size(), 1u);
  EXPECT_EQ(h.Boxes()[0].find("No recording"), std::string::npos) << h.Boxes()[0];
  EXPECT_FALSE(h.doc->Moments().IsExpecting());
}

TEST(MomentFlowTest, SaveMomentAsWritesAFileThatOpensAtTheMoment) {
  SimArchives archives;
  auto sim = archives.Start();
  const std::string path = archives.Scratch().Path("moment.apcf");
  const int64_t moment = LocalMs(1, 23, 0, 2, 125);
  {
    DocHarness h;
    h.FinishStartup();
    h.host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(sim->Port())));
    // The session shows a whole week: the file keeps the moment's day only.
    h.host.AnswerOpenArchive(ChooseDates("Studio", 1, 6));
    h.doc->OnFileConnect();
    ASSERT_TRUE(h.RunUntilSettled());
    FileDialogRequest asked;
    h.host.AnswerFileDialog([&](const FileDialogRequest& request) -> std::optional<std::string> {
      asked = request;
      return path;
    });
    h.doc->Moments().SaveMomentAs(moment);
    EXPECT_EQ(h.Boxes(), std::vector<std::string>{});
    EXPECT_TRUE(asked.save && asked.overwritePrompt);
    EXPECT_NE(asked.initialName.find("/Studio 2026-12-01 23.00.02.apcf"), std::string::npos) << asked.initialName;
    EXPECT_EQ(h.host.Count(HostCall::kRegisterFileType), 1u);
    EXPECT_EQ(h.host.GetStatusText(), "Saved the moment 2026-12-01 23:00:02.125 to " + path);
  }
  const std::string text = testsupport::ReadText(path);
  EXPECT_EQ(text,
            "Server=\"" + Address(sim->Port()) +
                "\"\nUser=\"operator\"\nArchive=\"Studio\"\nDayFilter=127\nFromTime=0\nToTime=86399\n"
                "StartDate=\"2026-12-01\"\nEndDate=\"2026-12-01\"\nDateRange=0\nMoment=\"2026-12-01 23:00:02.125\"\n");
  // A reader that knows only the usual keys reads the file as ever.
  SimpleConfigParser parser;
  ASSERT_TRUE(parser.Parse(path));
  EXPECT_STREQ(parser.Get("Archive"), "Studio");
  EXPECT_STREQ(parser.Get("DateRange"), "0");

  // Opened: no password in the file, so the dialog asks; then the day and the moment.
  DocHarness h;
  h.FinishStartup();
  h.host.AnswerLogin(HeadlessHost::LoginPassword("secret"));
  ASSERT_TRUE(h.doc->OpenCommandLineFile(path));
  ASSERT_TRUE(RunUntilShownOrBox(h));
  EXPECT_EQ(h.Boxes(), std::vector<std::string>{});
  EXPECT_EQ(h.doc->GetSegmentCount(), 3u);
  ASSERT_TRUE(h.doc->Moments().LastShown());
  EXPECT_EQ(h.doc->Moments().LastShown()->row, 2u);
  EXPECT_EQ(LastCaret(h.host), 2125);
}

TEST(MomentFlowTest, AnInvalidMomentInAFileIsSaidAndTheFileOpensAnyway) {
  SimArchives archives;
  auto sim = archives.Start();
  const std::string path = archives.Scratch().Write(
      "bad-moment.apcf", "Server=\"" + Address(sim->Port()) +
                             "\"\nUser=\"operator\"\nArchive=\"Studio\"\nDateRange=0\nStartDate=\"2026-12-01\"\n"
                             "EndDate=\"2026-12-01\"\nMoment=\"2026-12-01 25:00:00\"\n");
  DocHarness h;
  h.FinishStartup();
  h.host.AnswerLogin(HeadlessHost::LoginPassword("secret"));
  ASSERT_TRUE(h.doc->OpenCommandLineFile(path));
  ASSERT_TRUE(h.RunUntil([&] { return h.host.GetStatusText().rfind("Ready (", 0) == 0; }));
  EXPECT_EQ(h.Boxes(), std::vector<std::string>{"Invalid moment in connection file!"});
  EXPECT_EQ(h.doc->GetSegmentCount(), 3u);
  EXPECT_FALSE(h.doc->Moments().LastShown());
}

}  // namespace
