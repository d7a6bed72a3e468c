/*
 * Checks that the adapter forwards each write to its player and returns the player's answer, and
 * that its rate counts bits per elapsed millisecond only between StartCounting and StopCounting,
 * even when the injected tick clock wraps. RecordingPlayer stands in for the device: it sums every
 * byte it is handed and answers with its accept flag.
 */
#include "audio/AdapterIWrite1ToPlayer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kestrune;

namespace {

// Records what reaches the player; everything else is inert.
class RecordingPlayer : public IMp3Player3 {
 public:
  void Release() override {}
  void SetVolume(uint16_t) override {}
  bool StartThread(int) override { return true; }
  void StopThread() override {}
  bool Start(int) override { return true; }
  void Stop() override {}
  // Refused writes are counted too, so the total in the first test shows that the refused piece
  // still reached the player.
  bool Write(const void*, uint32_t size) override {
    bytes += size;
    return accept;
  }
  void GetMeterRange(int16_t& low, int16_t& high) override { low = 0, high = 32767; }
  bool GetLevels(uint16_t& left, uint16_t& right) override {
    left = right = 0;
    return true;
  }
  uint32_t GetBufferMs() override { return 0; }
  uint32_t GetPlayedTime() override { return 0; }
  void Finish() override {}
  bool IsPlaying() override { return false; }
  void SetFailureHandler(std::function<void()>) override {}
  bool TakeDeviceFailure(std::string&) override { return false; }

  uint64_t bytes = 0;
  bool accept = true;
};

TEST(AdapterIWrite1ToPlayerTest, ForwardsToThePlayerAndReportsItsRefusal) {
  const char data[10] = {};
  AdapterIWrite1ToPlayer adapter;
  // With no player set, Write fails.
  EXPECT_FALSE(adapter.Write(data, 10));
  RecordingPlayer player;
  adapter.SetPlayer(&player);
  EXPECT_TRUE(adapter.Write(data, 10));
  player.accept = false;
  EXPECT_FALSE(adapter.Write(data, 4));
  // 10 accepted plus 4 refused: the adapter hands refused bytes on and passes the player's refusal
  // back.
  EXPECT_EQ(player.bytes, 14U);
}

TEST(AdapterIWrite1ToPlayerTest, RateCountsOnlyBetweenStartAndStop) {
  const std::vector<char> data(1000);
  RecordingPlayer player;
  uint32_t now = 0xFFFFFFF0u;  // the tick counter wraps while counting
  // The lambda is the adapter's clock, so the test moves time by hand.
  AdapterIWrite1ToPlayer adapter(&player, [&] { return now; });
  ASSERT_TRUE(adapter.Write(data.data(), 1000));
  EXPECT_EQ(adapter.GetRate(), 0.0);  // not counting

  adapter.StartCounting();
  EXPECT_EQ(adapter.GetRate(), 0.0);  // no bytes yet
  ASSERT_TRUE(adapter.Write(data.data(), 1000));
  // No millisecond has passed, so the rate stays 0.
  EXPECT_EQ(adapter.GetRate(), 0.0);  // not a millisecond yet
  now += 20;
  // Bits per millisecond: 1000 bytes are 8000 bits over 20 ms, which is 400. The clock went from
  // 0xFFFFFFF0 past zero to 4, so the elapsed time comes out as 20 only when it is taken modulo
  // 2^32.
  EXPECT_EQ(adapter.GetRate(), 8000.0 / 20);  // 8000 bits in 20 ms
  ASSERT_TRUE(adapter.Write(data.data(), 1000));
  now += 20;
  EXPECT_EQ(adapter.GetRate(), 16000.0 / 40);

  adapter.StopCounting();
  EXPECT_EQ(adapter.GetRate(), 0.0);
  // Restarting drops the earlier bytes and time: 500 bytes are 4000 bits over 10 ms, which is 400.
  adapter.StartCounting();  // from 0 again
  ASSERT_TRUE(adapter.Write(data.data(), 500));
  now += 10;
  EXPECT_EQ(adapter.GetRate(), 4000.0 / 10);
}

}  // namespace
