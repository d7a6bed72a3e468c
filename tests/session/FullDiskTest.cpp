// A disk that fills while the cue list is saved or its mail attachment is written: the box
// names the file and the system's reason, the machine is idle, the cue list is whole and still
// unsaved, nothing is mailed, and the next save works.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cuelist/PlaySave.h"
#include "tests/mail/EmailTestSupport.h"
#include "tests/session/DocumentHarness.h"
#include "tests/session/FileSizeLimit.h"

using namespace kestrune;

namespace {

using namespace documenttest;

class FullDiskTest : public ::testing::Test {
 protected:
  void Open(DocHarness& h) {
    h.FinishStartup();
    h.host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(sim_->Port())));
    h.host.AnswerOpenArchive(ChooseDates("Studio", 1, 2));
    h.doc->OnFileConnect();
    ASSERT_TRUE(h.RunUntilSettled());
    ASSERT_EQ(h.doc->GetSegmentCount(), 4u);
    for (size_t i : {0u, 2u, 3u}) h.doc->GetCueList().Add(*h.doc->GetEntry(i));
    ASSERT_TRUE(h.doc->IsModified());
  }
  // After the failure: idle, the three lines still there and unsaved, and a save to a real
  // file goes through.
  void ExpectNothingLost(DocHarness& h, size_t boxes) {
    EXPECT_EQ(h.doc->GetMachineState(), PlaySave::IDLE);
    EXPECT_TRUE(h.doc->IsIdle());
    EXPECT_EQ(h.doc->GetCueList().GetCount(), 3u);
    EXPECT_TRUE(h.doc->IsModified());
    const std::string good = archives_.Scratch().Path("after.ap3");
    ASSERT_TRUE(h.doc->SaveCueListTo(good));
    ASSERT_TRUE(h.RunUntil([&] { return h.doc->GetMachineState() == PlaySave::IDLE && !h.doc->HasWriter(); }));
    EXPECT_EQ(h.host.Count(HostCall::kBox), boxes) << h.host.Texts(HostCall::kBox).back();
    EXPECT_FALSE(h.doc->IsModified());
    // Three whole six-second segments of 128 kbit/s: an entry cut short by the end of the
    // stream the failure stopped would leave about a third of this.
    EXPECT_GT(std::filesystem::file_size(good), 3 * 96000u);
  }

  SimArchives archives_;
  std::unique_ptr<simtest::SimProcess> sim_ = archives_.Start();
};

TEST_F(FullDiskTest, SavingBeyondTheFileSizeLimit) {
  DocHarness h;
  ASSERT_NO_FATAL_FAILURE(Open(h));
  const std::string path = archives_.Scratch().Path("full.ap3");
  {
    FileSizeLimit limit(8192);
    ASSERT_TRUE(h.doc->SaveCueListTo(path));
    ASSERT_TRUE(h.RunUntil([&] { return h.host.Count(HostCall::kBox) == 1; }));
    ASSERT_TRUE(h.RunUntil([&] { return h.doc->GetMachineState() == PlaySave::IDLE && !h.doc->HasWriter(); }));
  }
  EXPECT_EQ(h.Boxes(), (std::vector<std::string>{"Unable to write file " + path + "! File too large"}));
  ExpectNothingLost(h, 1);
}

TEST_F(FullDiskTest, PreparingAMailBeyondTheFileSizeLimit) {
  emailtest::RefusingPort smtp;  // a mail that got as far as sending would fail with another text
  const std::string temp = archives_.Scratch().Path("mail-temp");
  DocHarness h([&](MemorySettings& s) {
    EXPECT_TRUE(s.WriteString("Email", "SmtpServer", "127.0.0.1"));
    EXPECT_TRUE(s.WriteInt("Email", "SmtpPort", smtp.Port()));
    EXPECT_TRUE(s.WriteString("Email", "FromEmail", "player@example.com"));
    EXPECT_TRUE(s.WriteString("Email", "TempFolder", temp));
  });
  ASSERT_NO_FATAL_FAILURE(Open(h));
  std::filesystem::create_directories(temp);
  h.host.AnswerEmailSend(HeadlessHost::EmailSend("listener@example.com", "s", 0));
  {
    FileSizeLimit limit(8192);
    h.doc->OnEmailCueListAudio();
    ASSERT_TRUE(h.RunUntil([&] { return h.host.Count(HostCall::kBox) == 1; }));
    ASSERT_TRUE(h.RunUntil([&] { return h.doc->GetMachineState() == PlaySave::IDLE && !h.doc->HasWriter(); }));
  }
  const std::string attachment = h.doc->GetEmailJob().attachmentPath;
  EXPECT_EQ(std::filesystem::path(attachment).parent_path(), std::filesystem::path(temp));
  EXPECT_EQ(h.Boxes(), (std::vector<std::string>{"Unable to write file " + attachment + "! File too large"}));
  EXPECT_FALSE(std::filesystem::exists(attachment)) << "half an attachment is of no use";
  EXPECT_EQ(h.host.GetStatusText(), CKestrunePlay5Doc::kEmailNotSent);
  ExpectNothingLost(h, 1);
}

}  // namespace
