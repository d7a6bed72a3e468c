// The dispatcher without a connection: every IClient2 call through the pooled queue and back,
// texts cut to their limits, index items in batches, calls and segments that find no window,
// and the audio sink's hand-over between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "RpcTestSupport.h"
#include "protocol/ClientDispatcher.h"
#include "segments/CLoggerSegment.h"

using namespace kestrune;

using namespace protocoltest;

namespace {

// A segment that counts how many of its kind were destroyed, so the tests see which
// undelivered segments the queue disposed of.
class CountedSegment : public CLoggerSegment {
 public:
  using CLoggerSegment::CLoggerSegment;
  ~CountedSegment() override { deleted.fetch_add(1); }
  static inline std::atomic<int> deleted{0};
};

class CountingNotify : public IClientNotify {
 public:
  void PostClientNotification() override { posts.fetch_add(1); }
  std::atomic<int> posts{0};
};

class ClientDispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CountedSegment::deleted.store(0);
    (void)queue_.Open();
    dispatcher_.RegisterWindow(&queue_, &notify_);
  }
  void TearDown() override {
    dispatcher_.RegisterWindow(nullptr, nullptr);
    (void)ClientDispatcher::DiscardQueue(queue_);
  }
  ILoggerSegment* Segment(uint32_t durationMs, bool skim) { return new CountedSegment(0, durationMs, skim); }

  CountingNotify notify_;
  Client2MsgQueue queue_;
  ClientDispatcher dispatcher_;
  RecordingClient2 target_;
};

TEST_F(ClientDispatcherTest, EveryCallComesBackInOrderWithItsArguments) {
  const std::string longText(300, 't');
  const std::string longName(40, 'n');
  ClientDispatcher& d = dispatcher_;
  EXPECT_FALSE(d.OnArrayOverflowError("szMessage", 257, 256));  // never queued
  EXPECT_TRUE(d.ArchiveIndexBegin(7, "bad range"));
  EXPECT_TRUE(d.ArchiveIndexEnd());
  EXPECT_TRUE(d.ArchiveIndexItem(Segment(1000, false)));
  EXPECT_TRUE(d.ArchiveIndexNewItem(Segment(2000, true)));
  EXPECT_TRUE(d.ArchiveListBegin(0, ""));
  EXPECT_TRUE(d.ArchiveListEnd());
  EXPECT_TRUE(d.ArchiveListItem(longName.c_str()));
  EXPECT_TRUE(d.ArchiveStatus(0xFFFF'FFFF'FFFF'FFFFull, 2, 3, 0xFFFF, 5));
  EXPECT_TRUE(d.ArchiveStatusError(9, longText.c_str()));
  EXPECT_TRUE(d.AttachToArchiveResult(0, "OK"));
  EXPECT_TRUE(d.AudioBegin(-5, 9, 44100, 3, 1152, 417, true, false));
  EXPECT_TRUE(d.AudioEnd());
  EXPECT_TRUE(d.AudioError(4, nullptr));
  EXPECT_TRUE(d.ConnectResult(1, "Access denied"));
  EXPECT_TRUE(d.OnConnect());
  EXPECT_TRUE(d.OnConnectFailed());
  EXPECT_TRUE(d.OnConnectInit());
  EXPECT_TRUE(d.OnConnectionLost());
  EXPECT_TRUE(d.OnConnectionRefused());
  EXPECT_TRUE(d.ServerVersionResult(1, 2, 3, 0xFFFFFFFFu));
  EXPECT_EQ(notify_.posts.load(), 20);
  EXPECT_EQ(dispatcher_.Encoder().GetFreeCount(), Client2MsgEnc::kPoolSize - 20);

  EXPECT_EQ(ClientDispatcher::DrainQueue(queue_, target_), 20u);
  const std::vector<std::string> expected = {
      "ArchiveIndexBegin 7 bad range",
      "ArchiveIndexEnd",
      "ArchiveIndexItem 1000 0",
      "ArchiveIndexNewItem 2000 1",
      "ArchiveListBegin 0 (null)",
      "ArchiveListEnd",
      "ArchiveListItem " + std::string(31, 'n'),
      "ArchiveStatus 18446744073709551615 2 3 65535 5",
      "ArchiveStatusError 9 " + std::string(256, 't'),
      "AttachToArchiveResult 0 OK",
      "AudioBegin -5 9 44100 3 1152 417 1 0",
      "AudioEnd",
      "AudioError 4 (null)",
      "ConnectResult 1 Access denied",
      "OnConnect",
      "OnConnectFailed",
      "OnConnectInit",
      "OnConnectionLost",
      "OnConnectionRefused",
      "ServerVersionResult 1 2 3 4294967295",
  };
  EXPECT_EQ(target_.Lines(), expected);
  EXPECT_EQ(dispatcher_.Encoder().GetFreeCount(), Client2MsgEnc::kPoolSize);
  EXPECT_EQ(CountedSegment::deleted.load(), 2);  // the receiver took both segments and let them go
}

// Without a window side the call is lost, its message goes back to the pool and its segment
// is destroyed; the same for messages discarded from the queue and for an unknown identifier.
TEST_F(ClientDispatcherTest, CallsThatReachNoReceiverLoseNothingButThemselves) {
  dispatcher_.RegisterWindow(nullptr, nullptr);
  EXPECT_FALSE(dispatcher_.ArchiveIndexItem(Segment(1, false)));
  EXPECT_FALSE(dispatcher_.ConnectResult(0, "x"));
  EXPECT_EQ(CountedSegment::deleted.load(), 1);
  EXPECT_EQ(dispatcher_.Encoder().GetFreeCount(), Client2MsgEnc::kPoolSize);

  dispatcher_.RegisterWindow(&queue_, &notify_);
  EXPECT_TRUE(dispatcher_.ArchiveIndexNewItem(Segment(2, false)));
  EXPECT_TRUE(dispatcher_.ArchiveIndexEnd());
  EXPECT_EQ(ClientDispatcher::DiscardQueue(queue_), 2u);
  EXPECT_EQ(CountedSegment::deleted.load(), 2);

  Client2Msg* odd = nullptr;
  EXPECT_TRUE(dispatcher_.ArchiveListEnd());
  bool timedOut = false;
  ASSERT_TRUE(queue_.Get(odd, 0, timedOut));
  odd->id = static_cast<Client2MsgId>(20);
  EXPECT_FALSE(ClientDispatcher::Dispatch(odd, target_));
  EXPECT_TRUE(target_.Lines().empty());
  EXPECT_EQ(dispatcher_.Encoder().GetFreeCount(), Client2MsgEnc::kPoolSize);
}

std::vector<std::string> ItemLines(uint32_t first, uint32_t count) {
  std::vector<std::string> lines;
  for (uint32_t i = first; i < first + count; ++i) lines.push_back("ArchiveIndexItem " + std::to_string(i) + " 0");
  return lines;
}

// Items join the batch queued last until the receiver takes it; a taken batch, a full one or
// any other call starts a new one, and the receiver sees every call in the order it was made.
TEST_F(ClientDispatcherTest, IndexItemsTravelInBatchesInOrder) {
  for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(dispatcher_.ArchiveIndexItem(Segment(i, false)));
  EXPECT_EQ(queue_.GetCount(), 1u);
  EXPECT_EQ(notify_.posts.load(), 1);
  EXPECT_EQ(ClientDispatcher::DrainQueue(queue_, target_), 1u);
  EXPECT_EQ(target_.Lines(), ItemLines(0, 3));

  // The batch was taken: the next item starts another; End closes it and an item after End
  // starts a third.
  EXPECT_TRUE(dispatcher_.ArchiveIndexItem(Segment(3, false)));
  EXPECT_TRUE(dispatcher_.ArchiveIndexEnd());
  EXPECT_TRUE(dispatcher_.ArchiveIndexItem(Segment(4, false)));
  EXPECT_EQ(queue_.GetCount(), 3u);
  EXPECT_EQ(ClientDispatcher::DrainQueue(queue_, target_), 3u);
  std::vector<std::string> expected = ItemLines(0, 4);
  expected.push_back("ArchiveIndexEnd");
  expected.push_back("ArchiveIndexItem 4 0");
  EXPECT_EQ(target_.Lines(), expected);

  // A full batch: the item after it goes into a new one.
  for (uint32_t i = 0; i <= Client2Msg::kBatchLimit; ++i) EXPECT_TRUE(dispatcher_.ArchiveIndexItem(Segment(i, false)));
  EXPECT_EQ(queue_.GetCount(), 2u);
  // Discarded unrun, every segment of both batches is destroyed.
  const int before = CountedSegment::deleted.load();
  EXPECT_EQ(ClientDispatcher::DiscardQueue(queue_), 2u);
  EXPECT_EQ(CountedSegment::deleted.load(), before + static_cast<int>(Client2Msg::kBatchLimit) + 1);
  EXPECT_EQ(dispatcher_.Encoder().GetFreeCount(), Client2MsgEnc::kPoolSize);
  // A batch discarded is closed too: nothing joins a message that went back to the pool.
  EXPECT_TRUE(dispatcher_.ArchiveIndexItem(Segment(9, false)));
  EXPECT_EQ(queue_.GetCount(), 1u);
}

// A producer adding to a batch while the receiver takes it: every item arrives exactly once,
// in order, whether it joined the batch just before it was sealed or started the next one.
TEST_F(ClientDispatcherTest, ItemsAddedWhileTheReceiverDrainsArriveOnceInOrder) {
  constexpr uint32_t kItems = 200'000;
  std::thread producer([this] {
    for (uint32_t i = 0; i < kItems; ++i) (void)dispatcher_.ArchiveIndexItem(Segment(i, false));
    (void)dispatcher_.ArchiveIndexEnd();
  });
  bool ended = false;
  target_.On("ArchiveIndexEnd", [&ended](const std::string&) { ended = true; });
  while (!ended) (void)ClientDispatcher::DrainQueue(queue_, target_);
  producer.join();
  std::vector<std::string> expected = ItemLines(0, kItems);
  expected.push_back("ArchiveIndexEnd");
  EXPECT_EQ(target_.Lines(), expected);
  EXPECT_EQ(CountedSegment::deleted.load(), static_cast<int>(kItems));
  EXPECT_EQ(dispatcher_.Encoder().GetFreeCount(), Client2MsgEnc::kPoolSize);
}

class BlockingSink : public IWrite1 {
 public:
  bool Write(const void*, uint32_t size) override {
    entered.set_value();
    release.get_future().wait();
    bytes += size;
    return true;
  }
  std::promise<void> entered;
  std::promise<void> release;
  uint32_t bytes = 0;
};

// Replacing the sink waits for a write in progress, so the old sink may be destroyed at once.
TEST_F(ClientDispatcherTest, SetAudioSinkWaitsForTheWriteInProgress) {
  BlockingSink sink;
  dispatcher_.SetAudioSink(&sink);
  const uint8_t data[7] = {};
  std::thread producer([&] { EXPECT_TRUE(dispatcher_.WriteAudio(data, sizeof data)); });
  sink.entered.get_future().wait();
  auto replaced = std::async(std::launch::async, [&] { dispatcher_.SetAudioSink(nullptr); });
  EXPECT_EQ(replaced.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  sink.release.set_value();
  replaced.wait();
  producer.join();
  EXPECT_EQ(sink.bytes, 7u);
  EXPECT_EQ(dispatcher_.GetAudioSink(), nullptr);
  EXPECT_TRUE(dispatcher_.WriteAudio(data, sizeof data));  // no sink: dropped, still a success
}

}  // namespace
