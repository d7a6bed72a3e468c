// The file of a save or a mail's preparation through a headless host: what the status bar, the
// status dialog and the boxes say at its end, where a file cut short goes, and that a failed
// write reaches the window thread with the job's serial number and ends in the failure's box.
#include "session/FileJob.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archivefile/CKestruneFileReader.h"
#include "session/HeadlessHost.h"
#include "session/SaveProgressText.h"
#include "tests/session/FileSizeLimit.h"
#include "tests/support/Files.h"

using namespace kestrune;

namespace {

constexpr int kFailedEvent = 10;
// 128 kbit/s at 44100 Hz: frame groups of 417 bytes.
const AudioSegmentInfo kInfo128{0, {128, 44100, 1}, 417, false};

class FileJobTest : public testing::Test {
 protected:
  FileJobTest() {
    loop_.SetDocument(nullptr, [this](int code, intptr_t argument) { events_.emplace_back(code, argument); });
  }

  // A job opened at `path`, its sink on the connection, one entry with `bytes` of audio.
  void Write(const std::string& path, bool forEmail, size_t bytes) {
    ASSERT_TRUE(job_.Open(path, forEmail, "studio:9020"));
    job_.AttachSink();
    ASSERT_NE(installed_, nullptr);
    job_.BeginProgress("Saving...");
    job_.BeginSegment(CLoggerSegmentEntry(), kInfo128);
    const std::vector<uint8_t> audio(bytes, 0x5A);
    written_ = installed_->Write(audio.data(), static_cast<uint32_t>(audio.size()));
  }

  std::vector<std::string> Boxes() const { return host_.Texts(HostCall::kBox); }

  testsupport::ScratchDir scratch_{"file-job"};
  Client2MsgQueue queue_;
  HeadlessMainLoop loop_{queue_};
  HeadlessHost host_{loop_};
  IWrite1* installed_ = nullptr;
  std::vector<std::pair<int, intptr_t>> events_;
  bool written_ = false;
  FileJob job_{host_, kFailedEvent, [this](IWrite1* sink) { installed_ = sink; },
               [] {
                 return std::pair<size_t, size_t>{1, 2};
               }};
};

TEST_F(FileJobTest, AWholeSaveSaysWhatItWroteAndLeavesNothingToReport) {
  const std::string path = scratch_.Path("whole.ap3");
  Write(path, false, 3 * 417);
  ASSERT_TRUE(written_);
  EXPECT_EQ(host_.GetStatus(), "Saving...\n" + SaveProgressText(1, 2, 0)) << "shown as the entry begins";
  // The bytes are counted on the connection's side; the refresh shows them.
  const std::string refreshed = "Saving...\n" + SaveProgressText(1, 2, 3 * 417);
  EXPECT_TRUE(loop_.RunUntil([&] { return host_.GetStatus() == refreshed; }, 60000)) << host_.GetStatus();
  job_.EndSegment();
  EXPECT_TRUE(job_.Finish(false));
  EXPECT_EQ(installed_, nullptr) << "the sink stays on the connection after the file closed";
  EXPECT_FALSE(job_.IsOpen());
  EXPECT_FALSE(job_.Failed());
  const auto size = std::filesystem::file_size(path);
  EXPECT_EQ(host_.GetStatusText(), "Saved 1 entries, " + std::to_string(size) + " bytes to " + path);
  CKestruneFileReader reader;
  ASSERT_TRUE(reader.Open(path));
  EXPECT_EQ(reader.GetCount(), 1);
  bool ranBeforeFailure = false;
  job_.Report([&] { ranBeforeFailure = true; });
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  EXPECT_FALSE(ranBeforeFailure);
}

// Cut short: a new save keeps what it has at the target, one over a file that stood there keeps
// it beside the target and says so once, a mail's attachment goes.
TEST_F(FileJobTest, ACutShortFileIsKeptWhereItDestroysNothingOrRemovedForAMail) {
  struct Case {
    const char* name;
    bool targetExists;
    bool forEmail;
    const char* kept;  // the file that holds the audio afterwards; empty: none
    std::optional<std::string> notice;
  };
  const std::string existing = scratch_.Path("existing.ap3");
  const std::vector<Case> cases = {
      {"new.ap3", false, false, "new.ap3", std::nullopt},
      {"existing.ap3", true, false, "existing-partial.ap3",
       "The save was stopped. " + existing + " was left as it was; what was written is in " +
           scratch_.Path("existing-partial.ap3") + "."},
      {"mail.ap3", false, true, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.ClearCalls();
    const std::string path = scratch_.Path(c.name);
    if (c.targetExists) scratch_.Write(c.name, std::string("what stood there"));
    Write(path, c.forEmail, 2 * 417 + 100);
    EXPECT_TRUE(job_.Finish(true));
    if (c.forEmail) {
      EXPECT_EQ(host_.GetStatusText(), "The email was not sent.");
      EXPECT_FALSE(std::filesystem::exists(path));
    } else {
      const std::string kept = scratch_.Path(c.kept);
      EXPECT_EQ(host_.GetStatusText(), "Stopped: " + kept + " keeps 1 entries, " +
                                           std::to_string(std::filesystem::file_size(kept)) + " bytes");
      CKestruneFileReader reader;
      ASSERT_TRUE(reader.Open(kept));
      EXPECT_EQ(reader.GetSegment(0)->GetDataLength(), 2u * 417) << "only whole frame groups are kept";
    }
    if (c.targetExists) {
      EXPECT_EQ(testsupport::ReadText(path), "what stood there");
    }
    job_.Report([] {});
    job_.Report([] {});
    EXPECT_EQ(Boxes(), c.notice ? std::vector<std::string>{*c.notice} : std::vector<std::string>{});
  }
}

TEST_F(FileJobTest, AFileThatCannotBeOpenedGetsItsBox) {
  const std::string path = scratch_.Path("missing/folder.ap3");
  EXPECT_FALSE(job_.Open(path, false, "studio:9020"));
  EXPECT_FALSE(job_.IsOpen());
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Unable to open file " + path + "! ", 0), 0u) << boxes[0];
  EXPECT_GT(boxes[0].size(), ("Unable to open file " + path + "! ").size()) << "the reason is missing";
}

// A full disk: the first failed write posts the job's event with its serial (once), the file is
// finished as far as it got, and the failure is shown after the document has settled.
TEST_F(FileJobTest, AFailedWriteIsPostedOnceAndReportedAfterTheDocumentSettles) {
  const std::string path = scratch_.Path("full.ap3");
  {
    documenttest::FileSizeLimit limit(1000);
    Write(path, false, 3 * 417);
    EXPECT_FALSE(written_);
    const std::vector<uint8_t> more(417, 1);
    EXPECT_FALSE(installed_->Write(more.data(), static_cast<uint32_t>(more.size())));
    EXPECT_FALSE(job_.Finish(false));
  }
  EXPECT_TRUE(job_.Failed());
  EXPECT_EQ(loop_.RunPending(), 1u);
  EXPECT_EQ(events_, (std::vector<std::pair<int, intptr_t>>{{kFailedEvent, job_.Serial()}}));
  std::vector<std::string> order;
  host_.SetObserver([&](const HostCall& call) {
    if (call.kind == HostCall::kBox) order.push_back(call.text);
  });
  job_.Report([&] { order.emplace_back("settled"); });
  EXPECT_EQ(order, (std::vector<std::string>{"settled", "Unable to write file " + path + "! File too large"}));
  job_.ClearFailed();
  EXPECT_FALSE(job_.Failed());
}

}  // namespace
