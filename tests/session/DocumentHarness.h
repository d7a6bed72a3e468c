// The document as a program without windows runs it: its own dispatcher and RPC client, the
// client message queue drained by a HeadlessMainLoop on the test's thread, a scripted
// HeadlessHost, settings in memory; and the logger server simulator with a small fixed archive
// set on loopback.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MemorySettings.h"
#include "protocol/ClientDispatcher.h"
#include "protocol/KestruneRPCCli.h"
#include "session/CKestrunePlay5Doc.h"
#include "session/HeadlessHost.h"
#include "session/HeadlessMainLoop.h"
#include "session/OpenArchiveDlgModel.h"
#include "tests/support/Mp3Fixture.h"
#include "tests/support/ToolRun.h"
#include "tests/tools/SimTestSupport.h"

using namespace kestrune;

namespace documenttest {

constexpr uint32_t kIdleTimeoutMs = 20000;

inline const char* kConnectFailed = "Connect failed. Please check the server address and port.";
inline const char* kOpenFailed = "Connect failed! Check the connection parameters.";
inline const char* kConnectionLost = "The connection to the server was lost! Please reconnect.";
inline const char* kConnectionRefused =
    "The server refused the connection! The server connection limit was reached, please try again later.";
inline const char* kNoArchives =
    "No archives found! Archives may be inactive or you do not have access rights to the active archives.";

// The segments of the archive "Studio" (6 s each): local start times.
struct SegmentTime {
  int day, hour, minute;
};
inline const std::vector<SegmentTime> kStudio = {
    {1, 9, 0}, {1, 10, 30}, {1, 23, 0}, {2, 10, 15}, {5, 10, 45}, {6, 12, 0}};  // December 2026

// The simulator with the archives "Studio" (above) and "Newsroom" (one segment), and the users
// operator:secret (every archive), nobody:pw (none) and limited:pw (Newsroom only).
class SimArchives {
 public:
  SimArchives() : scratch_("session-doc") {
    const std::string mp3 = mp3fixture::Make("session-doc-44k-128", 44100, 2, 6.0, "--cbr -b 128");
    EXPECT_FALSE(mp3.empty()) << "sox or lame failed";
    std::filesystem::create_directories(scratch_.Path("archives/Studio"));
    std::filesystem::create_directories(scratch_.Path("archives/Newsroom"));
    char name[64];
    for (const SegmentTime& t : kStudio) {
      std::snprintf(name, sizeof name, "archives/Studio/2026-12-%02d_%02d-%02d-00.mp3", t.day, t.hour, t.minute);
      std::filesystem::copy_file(mp3, scratch_.Path(name));
    }
    std::filesystem::copy_file(mp3, scratch_.Path("archives/Newsroom/2026-12-03_08-00-00.mp3"));
    scratch_.Write("users.txt", "operator:secret\nnobody:pw:Missing\nlimited:pw:Newsroom\n");
  }

  std::unique_ptr<simtest::SimProcess> Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--archives", scratch_.Path("archives"), "--users", scratch_.Path("users.txt")};
    args.insert(args.end(), extra.begin(), extra.end());
    auto sim = std::make_unique<simtest::SimProcess>(scratch_.Path(""), args);
    EXPECT_NE(sim->Port(), 0);
    return sim;
  }

  const testsupport::ScratchDir& Scratch() const { return scratch_; }

 private:
  testsupport::ScratchDir scratch_;
};

inline std::string Address(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// The Open Archive dialog answered with `archive`, range code 0 over the December days
// `firstDay`..`lastDay`, day mask `mask` and window `from`..`to` (seconds).
inline HeadlessHost::OpenArchiveAnswer ChooseDates(std::string archive, int firstDay, int lastDay, uint32_t mask = 127,
                                                   uint32_t from = 0, uint32_t to = 86399) {
  return [=](OpenArchiveDlgModel& model) {
    EXPECT_TRUE(model.SelectArchive(archive));
    EXPECT_TRUE(model.ChooseRange(0));
    EXPECT_TRUE(model.SetFirstDate({2026, 12, firstDay}));
    EXPECT_TRUE(model.SetLastDate({2026, 12, lastDay}));
    for (int day = 1; day <= 7; ++day) model.SetDayChecked(day, (mask & (1u << (day - 1))) != 0);
    EXPECT_TRUE(model.SetFromTime(from));
    EXPECT_TRUE(model.SetToTime(to));
    return true;
  };
}

class DocHarness {
 public:
  // `prepare` fills the settings before the document reads them.
  explicit DocHarness(const std::function<void(MemorySettings&)>& prepare = {}) {
    if (prepare) prepare(settings);
    SetAppSettings(&settings);
    loop.Link(dispatcher);
    doc = std::make_unique<CKestrunePlay5Doc>(host, dispatcher, client);
    doc->SetClientQueue(&queue);
    loop.SetDocument(doc.get(), [this](int code, intptr_t argument) { doc->OnDocEvent(code, argument); });
    EXPECT_TRUE(doc->OnNewDocument());
    EXPECT_TRUE(doc->IsStartupPending());
  }

  ~DocHarness() {
    loop.SetDocument(nullptr, {});
    doc.reset();
    loop.Unlink();
    SetAppSettings(nullptr);
  }

  // Start-up over without any request (event 0 as the closing splash posts it).
  void FinishStartup() {
    host.PostDocEvent(CKestrunePlay5Doc::kEventStartup, 0);
    (void)loop.RunPending();
  }

  // Runs the loop until `done`; false after 20 s without anything to do.
  bool RunUntil(const std::function<bool()>& done) { return loop.RunUntil(done, kIdleTimeoutMs); }
  // Runs the loop until `done`, also when what it waits for posts nothing to the loop (bytes
  // reaching a file, the player playing out, a worker measuring): the condition is checked
  // every few milliseconds the loop has nothing to do. False after 30 s.
  bool Poll(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      if (loop.RunUntil(done, 10)) return true;
    }
    return false;
  }
  // Until the session settles: a box is shown or the index is ready.
  bool RunUntilSettled(size_t boxes = 1) {
    return RunUntil([&] {
      return host.Count(HostCall::kBox) >= boxes || host.GetStatusText().rfind("Ready", 0) == 0;
    });
  }
  std::vector<std::string> Boxes() const { return host.Texts(HostCall::kBox); }

  MemorySettings settings;
  ClientDispatcher dispatcher;
  KestruneRPCCli client{dispatcher};
  Client2MsgQueue queue{0, Client2MsgQueue::kNoLimit};
  HeadlessMainLoop loop{queue};
  HeadlessHost host{loop};
  std::unique_ptr<CKestrunePlay5Doc> doc;
};

}  // namespace documenttest
