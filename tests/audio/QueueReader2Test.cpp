/*
 * Tests QueueReader2 as a pipe between a writer thread and a reader thread. In these tests, Write
 * blocks while no block is free and fails once the pipe is closed, Read blocks until bytes arrive,
 * Close releases both, and Open restores every block and drops old data. After Close, Read still
 * hands out what was queued and then returns 0. The readers here take that 0 as the end of the
 * stream.
 */
#include "audio/QueueReader2.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

using namespace kestrune;

namespace {

using namespace std::chrono_literals;

// Each byte depends on its index and the seed. Since i * 7 alone repeats every 256 bytes, the
// added i >> 8 shifts each 256-byte run by one (seed 1: byte 0 is 1, byte 256 is 2), so bytes
// taken from the wrong offset or block fail the comparisons.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return v;
}

TEST(QueueReader2Test, ReadsSpanBlocksInOrderAndEndWithTheDataOfAClosedPipe) {
  QueueReader2 pipe;
  ASSERT_TRUE(pipe.Open());
  const auto data = Pattern(2500, 1);  // blocks of 1024, 1024 and 452 bytes
  ASSERT_TRUE(pipe.Write(data.data(), 2500));
  std::vector<uint8_t> out(4000, 0);
  // A read of zero bytes returns 0 at once and takes none of the queued data.
  EXPECT_EQ(pipe.Read(out.data(), 0), 0U);
  EXPECT_EQ(pipe.Read(out.data(), 1500), 1500U);  // a whole block and part of the next
  pipe.Close();
  EXPECT_FALSE(pipe.Write(data.data(), 1));
  // 2500 written minus 1500 read leaves 1000, and Read returns them without waiting for the full
  // 2500 because the pipe is closed.
  EXPECT_EQ(pipe.Read(out.data() + 1500, 2500), 1000U);  // what was queued, then the end
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
  // Once drained, a closed pipe answers every Read with 0.
  EXPECT_EQ(pipe.Read(out.data(), 10), 0U);
}

TEST(QueueReader2Test, CloseReleasesAWriterWaitingForAFreeBlock) {
  QueueReader2 pipe;
  ASSERT_TRUE(pipe.Open());
  const auto data = Pattern(9 * 1024, 2);  // more than the eight blocks hold
  auto writer = std::async(std::launch::async, [&] { return pipe.Write(data.data(), 9 * 1024); });
  // Still pending after 50 ms: with no reader, Write has filled every block and waits for one to
  // come back.
  EXPECT_EQ(writer.wait_for(50ms), std::future_status::timeout);
  pipe.Close();
  ASSERT_EQ(writer.wait_for(10s), std::future_status::ready);
  // The released Write reports failure, since not all of its bytes went in.
  EXPECT_FALSE(writer.get());
}

TEST(QueueReader2Test, CloseReleasesAReaderWaitingForData) {
  QueueReader2 pipe;
  ASSERT_TRUE(pipe.Open());
  std::vector<uint8_t> out(100);
  auto reader = std::async(std::launch::async, [&] { return pipe.Read(out.data(), 100); });
  EXPECT_EQ(reader.wait_for(50ms), std::future_status::timeout);
  pipe.Close();
  ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
  // A Read woken by Close with nothing queued returns 0, the same end the other readers here stop
  // on.
  EXPECT_EQ(reader.get(), 0U);
}

TEST(QueueReader2Test, OpenAgainRestoresAllBlocksAndForgetsOldData) {
  QueueReader2 pipe;
  ASSERT_TRUE(pipe.Open());
  const auto old = Pattern(5000, 3);
  ASSERT_TRUE(pipe.Write(old.data(), 5000));
  std::vector<uint8_t> out(7 * 1024);
  ASSERT_EQ(pipe.Read(out.data(), 10), 10U);  // the reader holds a block
  pipe.Close();
  ASSERT_TRUE(pipe.Open());
  // Seven full blocks fit without a reader only if all eight blocks came back.
  const auto fresh = Pattern(7 * 1024, 4);
  auto writer = std::async(std::launch::async, [&] { return pipe.Write(fresh.data(), 7 * 1024); });
  ASSERT_EQ(writer.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(writer.get());
  pipe.Close();
  // Closing first lets this Read return all 7168 bytes and stop instead of waiting for more, and
  // the comparison shows none of the 5000 old bytes survived the reopen.
  EXPECT_EQ(pipe.Read(out.data(), 7 * 1024), 7U * 1024);
  EXPECT_EQ(out, fresh);
}

TEST(QueueReader2Test, CarriesAStreamBetweenThreadsIntact) {
  QueueReader2 pipe;
  ASSERT_TRUE(pipe.Open());
  const auto data = Pattern(200000, 5);
  std::thread writer([&] {
    // Fixed seeds keep the piece sizes the same on every run. Writes of 1 to 3000 bytes and reads
    // of 1 to 5000 bytes seldom match the 1024-byte blocks, so reads cross block edges and partial
    // blocks.
    std::mt19937 random(1);
    for (size_t at = 0; at < data.size();) {
      const size_t n = std::min<size_t>(random() % 3000 + 1, data.size() - at);
      if (!pipe.Write(data.data() + at, static_cast<uint32_t>(n))) return;
      at += n;
    }
    // Closing after the last write is what ends the reader's loop below.
    pipe.Close();
  });
  std::vector<uint8_t> out;
  std::mt19937 random(2);
  std::vector<uint8_t> piece(5000);
  for (;;) {
    const uint32_t got = pipe.Read(piece.data(), random() % 5000 + 1);
    // 0 comes only after Close once the queue is empty, so by then every written byte has been
    // collected.
    if (got == 0) break;
    out.insert(out.end(), piece.begin(), piece.begin() + got);
  }
  writer.join();
  EXPECT_EQ(out, data);
}

}  // namespace
