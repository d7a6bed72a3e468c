// A hostile or broken server at every step of a session, through the real document: the
// simulator closes the connection, falls silent, sends a wrong tag or message identifier, an
// over-long field, or refuses a request with an error code, at the boundaries of the handshake,
// the log-in, the archive list, the attach, the index, the audio while playing, saving or
// mailing, and the settings fetch; the SMTP server refuses or never answers a mail. Each case
// must end with the expected boxes and state, never hang (a silent server is left with Cancel
// or New), keep the cue list, and leave a save that was cut short as a readable archive file
// of what was written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archivefile/CKestruneFileReader.h"
#include "cuelist/PlaySave.h"
#include "tests/mail/EmailTestSupport.h"
#include "tests/session/DocumentHarness.h"

using namespace kestrune;

namespace {

using documenttest::Address;
using documenttest::ChooseDates;
using documenttest::DocHarness;
using documenttest::SimArchives;

constexpr const char* kFailure = "Simulated failure (99)";

// The server's messages of a session over "Studio", 1 to 6 December (six segments): 0 the
// log-in result, 1-4 the archive list (begin, two names, end), 5 the attach result, 6-13 the
// index (begin, six items, end), then 14 the first AudioBegin and its AudioData pieces. The
// requests with a result: 0 log-in, 1 list, 2 attach, 3 index, 4 and on the audio.
constexpr int kFirstAudioMessage = 14;
constexpr int kMidAudio = kFirstAudioMessage + 6;
constexpr int kFirstAudioRequest = 4;

std::string Msgs(const char* fault, int count) { return std::string(fault) + ":" + std::to_string(count); }

// What the document does once the index is ready.
enum class Phase {
  kConnect,  // nothing: the faults hit before the index is whole
  kPlay,     // plays the segment list from its first line
  kSave,     // saves the cue list
  kMail,     // mails the cue list
};

// How the user gets out of a server that has fallen silent.
enum class Escape {
  kNone,
  kCancel,  // Cancel in the status dialog, `presses` times
  kNew,     // File New (no status dialog is up)
  kStop,    // Stop, once the boxes have come (the machine waits for it after an audio error)
};

enum class Smtp { kNone, kAccepts, kNoStartTls, kSilent };

struct FaultCase {
  const char* name;
  std::vector<std::string> simArgs;
  Phase phase;
  Escape escape;
  int presses;          // Cancel presses
  std::string waitFor;  // the status dialog's text once the silent server is reached
  Smtp smtp;
  // The end.
  std::vector<std::string> boxes;  // each the start of the box's text
  bool connected;
  size_t segments;
  int fileEntries;  // save: the entries of the file written (-1: no file expected)
  bool mailed;
};

// The cue list every case after the index works on: three seconds of the first segment and all
// of the second.
constexpr size_t kCueEntries = 2;

class FaultMatrixTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override { ::setenv("KESTRUNE_SOUND", "null", 1); }
  void TearDown() override { ::unsetenv("KESTRUNE_SOUND"); }
};

bool BoxesStartWith(const std::vector<std::string>& boxes, const std::vector<std::string>& starts) {
  if (boxes.size() != starts.size()) return false;
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].rfind(starts[i], 0) != 0) return false;
  }
  return true;
}

TEST_P(FaultMatrixTest, EndsCleanly) {
  const FaultCase& c = GetParam();
  SimArchives archives;
  auto sim = archives.Start(c.simArgs);
  ASSERT_NE(sim->Port(), 0);
  std::unique_ptr<emailtest::SmtpTestServer> smtp;
  std::unique_ptr<emailtest::SilentPort> silentSmtp;
  if (c.smtp == Smtp::kAccepts || c.smtp == Smtp::kNoStartTls) {
    smtp = std::make_unique<emailtest::SmtpTestServer>(archives.Scratch().Path("smtp"), std::vector<std::string>{});
  } else if (c.smtp == Smtp::kSilent) {
    silentSmtp = std::make_unique<emailtest::SilentPort>();
  }

  DocHarness h;
  h.FinishStartup();
  h.host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(sim->Port())));
  h.host.AnswerOpenArchive(ChooseDates("Studio", 1, 6));
  h.doc->OnFileConnect();
  CKestrunePlay5Doc& doc = *h.doc;
  const auto idle = [&] { return doc.GetMachineState() == PlaySave::IDLE && !doc.HasWriter(); };

  const std::string file = archives.Scratch().Path("cue.ap3");
  if (c.phase != Phase::kConnect) {
    ASSERT_TRUE(h.RunUntil([&] { return h.host.GetStatusText() == "Ready (6 of 6 segments)"; }))
        << "the index did not come; boxes: " << testing::PrintToString(h.Boxes());
    doc.GetCueList().Add(doc.GetEntry(0)->MakeSubEntry(0, 3000));
    doc.GetCueList().Add(doc.GetEntry(1)->MakeSubEntry(0, CLoggerSegmentEntry::kToEnd));
    ASSERT_EQ(doc.GetCueList().GetCount(), kCueEntries);
    switch (c.phase) {
      case Phase::kPlay:
        doc.SelectSegmentEntry(doc.GetEntry(0));
        ASSERT_TRUE(doc.OnCommand(CKestrunePlay5Doc::kCmdPlay));
        break;
      case Phase::kSave: ASSERT_TRUE(doc.SaveCueListTo(file)); break;
      case Phase::kMail: {
        // The settings fetch of the log-in has ended (no page here) before the settings are set.
        ASSERT_TRUE(h.RunUntil([&] { return !doc.IsEmailSettingsFetchPending(); }));
        // The attachments go into the test's own folder: the user's would be shared with the
        // cases that run beside this one, and one's whole attachment would pass for another's.
        doc.GetEmailJob().tempFolder = archives.Scratch().Path("attachments");
        std::filesystem::create_directories(doc.GetEmailJob().tempFolder);
        EmailSmtpSettings& settings = doc.GetEmailJob().smtp;
        settings.smtpServer = "localhost";
        settings.smtpPort = smtp ? smtp->Port() : silentSmtp->Port();
        settings.useSsl = c.smtp == Smtp::kNoStartTls;
        settings.fromAddress = "player@example.com";
        h.host.AnswerEmailSend(HeadlessHost::EmailSend("desk@example.com", "Cue", 0));
        doc.OnEmailCueListAudio();
        ASSERT_TRUE(doc.HasWriter()) << testing::PrintToString(h.Boxes());
        break;
      }
      case Phase::kConnect: break;
    }
  }

  if (c.escape == Escape::kStop) {
    ASSERT_TRUE(h.RunUntil([&] { return h.host.Count(HostCall::kBox) >= c.boxes.size(); }));
    (void)h.loop.RunPending();
    EXPECT_FALSE(idle());
    ASSERT_TRUE(doc.OnCommand(CKestrunePlay5Doc::kCmdStop));
    (void)h.loop.RunPending();
    EXPECT_TRUE(idle());
  } else if (c.escape != Escape::kNone) {
    // Where the server has gone quiet: the status text (the machine's run carrying data for a
    // silent audio send), and the simulator's word that it has.
    if (!c.waitFor.empty()) {
      ASSERT_TRUE(h.RunUntil([&] { return h.host.GetStatus() == c.waitFor && h.host.IsStatusShown(); }))
          << h.host.GetStatus();
    } else if (c.phase == Phase::kConnect) {
      // The attach goes out as the Open Archive dialog closes.
      ASSERT_TRUE(h.RunUntil([&] { return h.host.Count(HostCall::kOpenArchiveDialog) == 1; }));
    } else {
      // Audio flowing into the player or the file brings the loop nothing to do: it is looked
      // at between short turns.
      bool flowing = false;
      for (int turn = 0; turn < 1000 && !flowing; ++turn) {
        (void)h.loop.RunUntil([&] { return doc.GetDataRate() > 0; }, 20);
        flowing = doc.GetDataRate() > 0;
      }
      ASSERT_TRUE(flowing) << "no audio came";
    }
    if (c.smtp != Smtp::kSilent) {
      (void)sim->WaitForLog(c.simArgs[1] == "stall-handshake" ? "never answered" : "falls silent");
    }
    (void)h.loop.RunPending();
    for (int i = 0; i < c.presses; ++i) {
      if (c.escape == Escape::kCancel) {
        h.host.PostDocEvent(CKestrunePlay5Doc::kEventCancel, 0);
      } else {
        ASSERT_TRUE(doc.OnCommand(CKestrunePlay5Doc::kCmdFileNew));
      }
      (void)h.loop.RunPending();
    }
    // Out at once: nothing more is waited for.
    EXPECT_TRUE(idle());
    EXPECT_FALSE(h.host.IsStatusShown()) << h.host.GetStatus();
  } else {
    ASSERT_TRUE(h.RunUntil([&] { return h.host.Count(HostCall::kBox) >= c.boxes.size() && idle(); }))
        << "still busy after 20 s without news; boxes: " << testing::PrintToString(h.Boxes());
    if (c.phase == Phase::kMail && c.mailed) {
      ASSERT_TRUE(h.RunUntil([&] { return smtp->Received(1); }));
    }
  }
  (void)h.loop.RunPending();

  EXPECT_TRUE(BoxesStartWith(h.Boxes(), c.boxes))
      << "boxes: " << testing::PrintToString(h.Boxes()) << "\nexpected: " << testing::PrintToString(c.boxes);
  EXPECT_EQ(doc.HasSource(), c.connected);
  if (!c.connected) {
    EXPECT_EQ(h.host.GetTitle(), CKestrunePlay5Doc::kNotConnected);
  }
  EXPECT_FALSE(h.host.IsStatusShown()) << h.host.GetStatus();
  EXPECT_TRUE(idle());
  EXPECT_TRUE(doc.IsCommandEnabled(CKestrunePlay5Doc::kCmdConnect));
  EXPECT_EQ(h.host.GetUnscriptedCount(), 0u);
  if (c.phase != Phase::kConnect) {
    EXPECT_EQ(doc.GetCueList().GetCount(), kCueEntries) << "the cue list was lost";
    // Only a save or a mail that carried every entry whole counts as the cue list kept.
    const bool kept = (c.phase == Phase::kSave && c.fileEntries == int(kCueEntries)) || c.mailed;
    EXPECT_EQ(doc.IsModified(), !kept);
    // File New after a silent server: the user chose to start anew (the question is answered No).
    if (c.escape != Escape::kNew) {
      EXPECT_EQ(doc.GetSegmentCount(), c.segments);
    }
  } else {
    EXPECT_EQ(doc.GetSegmentCount(), c.segments);
  }
  if (c.fileEntries >= 0) {
    CKestruneFileReader reader;
    ASSERT_TRUE(reader.Open(file)) << "the save left no readable archive file";
    EXPECT_EQ(reader.GetCount(), c.fileEntries);
    for (int i = 0; i < reader.GetCount(); ++i) EXPECT_NE(reader.GetSegment(i), nullptr);
  } else if (c.phase == Phase::kSave) {
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  if (smtp) {
    EXPECT_EQ(smtp->Received(1), c.mailed);
  }
  if (c.phase == Phase::kMail && !c.mailed && c.smtp != Smtp::kNoStartTls && c.smtp != Smtp::kSilent) {
    EXPECT_FALSE(std::filesystem::exists(doc.GetEmailJob().attachmentPath)) << "an attachment not whole was kept";
  }
}

using P = Phase;
using E = Escape;
const char* const kLost = documenttest::kConnectionLost;
const char* const kFailed = documenttest::kConnectFailed;

// The table keeps its rows as written.
// clang-format off
const FaultCase kCases[] = {
    // name, simulator, phase, escape, presses, status while silent, smtp;
    // boxes, connected, segments, file entries, mailed
    // The handshake.
    {"HandshakeSilent", {"--fault", "stall-handshake"}, P::kConnect, E::kCancel, 1, "Connecting to server...",
     Smtp::kNone, {}, false, 0, -1, false},
    // A server that closes before its handshake reply is one that turns clients away.
    {"HandshakeClosed", {"--fault", "stall-handshake", "--handshake-timeout", "0.05"}, P::kConnect, E::kNone, 0, "",
     Smtp::kNone, {documenttest::kConnectionRefused}, false, 0, -1, false},
    {"HandshakeBadMagic", {"--fault", "bad-magic"}, P::kConnect, E::kNone, 0, "", Smtp::kNone, {kFailed}, false, 0,
     -1, false},
    // The log-in.
    {"LoginSilent", {"--fault", "stall-after:0"}, P::kConnect, E::kCancel, 1, "Validating user...", Smtp::kNone, {},
     false, 0, -1, false},
    {"LoginClosed", {"--fault", "close-after:0"}, P::kConnect, E::kNone, 0, "", Smtp::kNone, {kLost}, false, 0, -1,
     false},
    {"LoginBadTag", {"--fault", "bad-tag-after:0"}, P::kConnect, E::kNone, 0, "", Smtp::kNone, {kLost}, false, 0, -1,
     false},
    {"LoginLongText", {"--fault", "long-text"}, P::kConnect, E::kNone, 0, "", Smtp::kNone, {kLost}, false, 0, -1,
     false},
    {"LoginRefused", {"--fault", "error-after:0"}, P::kConnect, E::kNone, 0, "", Smtp::kNone, {kFailure}, true, 0, -1,
     false},
    // The archive list; the settings fetch has just started.
    {"ListClosedWhileFetchingSettings", {"--fault", "close-after:1"}, P::kConnect, E::kNone, 0, "", Smtp::kNone,
     {kLost}, false, 0, -1, false},
    {"ListSilent", {"--fault", "stall-after:3"}, P::kConnect, E::kCancel, 4, "Retrieving archive list...",
     Smtp::kNone, {}, false, 0, -1, false},
    {"ListBadId", {"--fault", "bad-id-after:2"}, P::kConnect, E::kNone, 0, "", Smtp::kNone, {kLost}, false, 0, -1,
     false},
    {"ListLongName", {"--fault", "long-archive-name"}, P::kConnect, E::kNone, 0, "", Smtp::kNone, {kLost}, false, 0,
     -1, false},
    {"ListRefused", {"--fault", "error-after:1"}, P::kConnect, E::kNone, 0, "", Smtp::kNone, {kFailure}, true, 0, -1,
     false},
    // The attach (no status dialog is up meanwhile).
    {"AttachSilent", {"--fault", "stall-after:5"}, P::kConnect, E::kNew, 1, "", Smtp::kNone, {}, false, 0, -1, false},
    {"AttachClosed", {"--fault", "close-after:5"}, P::kConnect, E::kNone, 0, "", Smtp::kNone, {kLost}, false, 0, -1,
     false},
    {"AttachBadTag", {"--fault", "bad-tag-after:5"}, P::kConnect, E::kNone, 0, "", Smtp::kNone, {kLost}, false, 0, -1,
     false},
    {"AttachRefused", {"--fault", "error-after:2"}, P::kConnect, E::kNone, 0, "", Smtp::kNone, {kFailure}, true, 0,
     -1, false},
    // The index.
    {"IndexSilent", {"--fault", "stall-after:9"}, P::kConnect, E::kCancel, 4, "Reading index 12-01-2026 10:30:00...",
     Smtp::kNone, {}, false, 2, -1, false},
    {"IndexClosed", {"--fault", "close-after:10"}, P::kConnect, E::kNone, 0, "", Smtp::kNone, {kLost}, false, 3, -1,
     false},
    {"IndexBadTag", {"--fault", Msgs("bad-tag-after", 7)}, P::kConnect, E::kNone, 0, "", Smtp::kNone, {kLost}, false,
     0, -1, false},
    {"IndexRefused", {"--fault", "error-after:3"}, P::kConnect, E::kNone, 0, "", Smtp::kNone, {kFailure}, true, 0, -1,
     false},
    // Audio while playing.
    {"PlaySilent", {"--fault", Msgs("stall-after", kMidAudio)}, P::kPlay, E::kCancel, 1, "", Smtp::kNone, {}, true, 6,
     -1, false},
    {"PlayClosed", {"--fault", Msgs("close-after", kMidAudio)}, P::kPlay, E::kNone, 0, "", Smtp::kNone, {kLost}, false,
     6, -1, false},
    {"PlayBadTag", {"--fault", Msgs("bad-tag-after", kMidAudio)}, P::kPlay, E::kNone, 0, "", Smtp::kNone, {kLost},
     false, 6, -1, false},
    {"PlayLongAudio", {"--fault", "long-audio"}, P::kPlay, E::kNone, 0, "", Smtp::kNone, {kLost}, false, 6, -1, false},
    {"PlayRefused", {"--fault", Msgs("error-after", kFirstAudioRequest)}, P::kPlay, E::kStop, 1, "", Smtp::kNone,
     {kFailure}, true, 6, -1, false},
    // Audio while saving.
    {"SaveWhole", {}, P::kSave, E::kNone, 0, "", Smtp::kNone, {}, true, 6, 2, false},
    {"SaveSilent", {"--fault", Msgs("stall-after", kMidAudio)}, P::kSave, E::kCancel, 1, "", Smtp::kNone, {}, true, 6,
     1, false},
    {"SaveClosed", {"--fault", Msgs("close-after", kMidAudio)}, P::kSave, E::kNone, 0, "", Smtp::kNone, {kLost}, false,
     6, 1, false},
    {"SaveBadId", {"--fault", Msgs("bad-id-after", kMidAudio)}, P::kSave, E::kNone, 0, "", Smtp::kNone, {kLost}, false,
     6, 1, false},
    // The first piece of audio is already too long: the file holds no entry, and is whole.
    {"SaveLongAudio", {"--fault", "long-audio"}, P::kSave, E::kNone, 0, "", Smtp::kNone, {kLost}, false, 6, 0, false},
    // A refused entry is left out; the save goes on with the next.
    {"SaveFirstRefused", {"--fault", Msgs("error-after", kFirstAudioRequest)}, P::kSave, E::kNone, 0, "", Smtp::kNone,
     {"Entry 1 could not be read from the server: Simulated failure (99)."}, true, 6, 1, false},
    {"SaveSecondRefused", {"--fault", Msgs("error-after", kFirstAudioRequest + 1)}, P::kSave, E::kNone, 0, "",
     Smtp::kNone, {"Entry 2 could not be read from the server: Simulated failure (99)."}, true, 6, 1, false},
    // Audio while mailing, and the mail.
    {"MailSent", {}, P::kMail, E::kNone, 0, "", Smtp::kAccepts, {}, true, 6, -1, true},
    {"MailAudioSilent", {"--fault", Msgs("stall-after", kMidAudio)}, P::kMail, E::kCancel, 1, "", Smtp::kAccepts, {},
     true, 6, -1, false},
    {"MailAudioClosed", {"--fault", Msgs("close-after", kMidAudio)}, P::kMail, E::kNone, 0, "", Smtp::kAccepts,
     {kLost}, false, 6, -1, false},
    // A mail that would lack a stretch its message lists is not sent at all.
    {"MailAudioRefused", {"--fault", Msgs("error-after", kFirstAudioRequest + 1)}, P::kMail, E::kNone, 0, "",
     Smtp::kAccepts,
     {"Entry 2 could not be read from the server: Simulated failure (99). The email was not sent."}, true, 6, -1,
     false},
    {"MailSmtpRefuses", {}, P::kMail, E::kNone, 0, "", Smtp::kNoStartTls, {"Requested SSL level failed"}, true, 6, -1,
     false},
    {"MailSmtpSilent", {}, P::kMail, E::kCancel, 1, "Sending email message...", Smtp::kSilent, {}, true, 6, -1, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrixTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
