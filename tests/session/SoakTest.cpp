// Long use of one document: many connect / index / disconnect cycles and many play / stop
// cycles against the simulator. The threads and file descriptors of the process are the same
// after them as before (the leak checker of the AddressSanitizer build finds what memory is
// lost). KESTRUNE_SOAK_CYCLES sets the number of cycles (500 by default; `./run soak` runs
// 1,000 under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cuelist/PlaySave.h"
#include "tests/session/DocumentHarness.h"

using namespace kestrune;

namespace {

using documenttest::Address;
using documenttest::ChooseDates;
using documenttest::DocHarness;
using documenttest::SimArchives;

constexpr int kDefaultCycles = 500;

int SoakCycles() {
  const char* text = std::getenv("KESTRUNE_SOAK_CYCLES");
  if (text == nullptr || *text == '\0') return kDefaultCycles;
  const int cycles = std::atoi(text);
  EXPECT_GT(cycles, 0) << "KESTRUNE_SOAK_CYCLES=" << text;
  return cycles > 0 ? cycles : 1;
}

size_t Entries(const char* folder) {
  size_t count = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::end(it);
       it.increment(error)) {
    ++count;
  }
  return count;
}

struct Resources {
  size_t threads;
  size_t descriptors;
};

// The document ends its workers and closes its source and player first, so that only what
// lives as long as the document is counted.
Resources Settled(CKestrunePlay5Doc& doc) {
  doc.OnCloseDocument();
  return {Entries("/proc/self/task"), Entries("/proc/self/fd")};
}

class SoakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KESTRUNE_SOUND", "null", 1);
    sim_ = archives_.Start();
    ASSERT_NE(sim_->Port(), 0);
    h_ = std::make_unique<DocHarness>();
    // Thousands of cycles: only the last calls are kept.
    h_->host.SetRecordLimit(64);
    h_->host.SetObserver([this](const HostCall& call) {
      if (call.kind == HostCall::kStatusText && call.text == "Ready (6 of 6 segments)") ++ready_;
      if (call.kind == HostCall::kBox) boxes_.push_back(call.text);
    });
    h_->FinishStartup();
  }
  void TearDown() override {
    h_.reset();
    ::unsetenv("KESTRUNE_SOUND");
  }

  // Connects, reads the index of "Studio" (six segments) and waits for it.
  void ConnectAndIndex() {
    h_->host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(sim_->Port())));
    h_->host.AnswerOpenArchive(ChooseDates("Studio", 1, 6));
    const int before = ready_;
    h_->doc->OnFileConnect();
    ASSERT_TRUE(h_->RunUntil([&] { return ready_ > before || !boxes_.empty(); }));
    ASSERT_EQ(boxes_, std::vector<std::string>{});
    ASSERT_EQ(h_->doc->GetSegmentCount(), 6u);
  }

  void Report(const char* what, int cycles, const Resources& before, const Resources& after) {
    std::printf("%s: %d cycles; threads %zu -> %zu, file descriptors %zu -> %zu\n", what, cycles, before.threads,
                after.threads, before.descriptors, after.descriptors);
    EXPECT_EQ(after.threads, before.threads);
    EXPECT_EQ(after.descriptors, before.descriptors);
  }

  SimArchives archives_;
  std::unique_ptr<simtest::SimProcess> sim_;
  std::unique_ptr<DocHarness> h_;
  int ready_ = 0;
  std::vector<std::string> boxes_;
};

TEST_F(SoakTest, ConnectIndexDisconnectCycles) {
  const int cycles = SoakCycles();
  // The first cycle starts what then lives as long as the document (the connection thread).
  ASSERT_NO_FATAL_FAILURE(ConnectAndIndex());
  h_->doc->Disconnect();
  const Resources before = Settled(*h_->doc);
  for (int i = 0; i < cycles; ++i) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndIndex()) << "cycle " << i;
    h_->doc->Disconnect();
    ASSERT_FALSE(h_->doc->HasSource());
  }
  Report("connect / index / disconnect", cycles, before, Settled(*h_->doc));
}

TEST_F(SoakTest, PlayStopCycles) {
  const int cycles = SoakCycles();
  ASSERT_NO_FATAL_FAILURE(ConnectAndIndex());
  CKestrunePlay5Doc& doc = *h_->doc;
  const auto playOnce = [&] {
    doc.SelectSegmentEntry(doc.GetEntry(0));
    ASSERT_TRUE(doc.OnCommand(CKestrunePlay5Doc::kCmdPlay));
    // Playing: the audio was announced, the player started and the audio released to it.
    ASSERT_TRUE(h_->RunUntil([&] { return doc.GetMachineState() == PlaySave::PLAYING; }));
    ASSERT_TRUE(doc.OnCommand(CKestrunePlay5Doc::kCmdStop));
    ASSERT_TRUE(doc.IsIdle());
  };
  ASSERT_NO_FATAL_FAILURE(playOnce());
  const Resources before = Settled(doc);
  ASSERT_NO_FATAL_FAILURE(ConnectAndIndex());
  for (int i = 0; i < cycles; ++i) ASSERT_NO_FATAL_FAILURE(playOnce()) << "cycle " << i;
  EXPECT_EQ(boxes_, std::vector<std::string>{});
  Report("play / stop", cycles, before, Settled(doc));
}

}  // namespace
