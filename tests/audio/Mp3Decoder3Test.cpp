// Mp3Decoder3 over an in-memory source: the PCM equals the core's, formats are reported per call
// and never mixed, the source is read about a frame at a time, and Close stops a running Read.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "audio/Mp3Decoder3.h"
#include "tests/audio/DecoderTestUtil.h"

using namespace kestrune;

using namespace decodertest;

namespace {

struct Piece {
  uint32_t format;
  std::vector<int16_t> pcm;
};

// Reads to the end with calls of `size` bytes; each call becomes one piece.
std::vector<Piece> ReadAll(Mp3Decoder3& decoder, uint32_t size) {
  std::vector<Piece> pieces;
  std::vector<uint8_t> buf(size);
  for (int guard = 0; guard < 1000000; ++guard) {
    uint32_t format = 0xDEAD;
    const uint32_t n = decoder.Read(buf.data(), size, format);
    if (n == 0) break;
    Piece p{format, std::vector<int16_t>(n / 2)};
    std::memcpy(p.pcm.data(), buf.data(), n);
    pieces.push_back(std::move(p));
  }
  return pieces;
}

std::vector<int16_t> Join(const std::vector<Piece>& pieces) {
  std::vector<int16_t> all;
  for (const Piece& p : pieces) all.insert(all.end(), p.pcm.begin(), p.pcm.end());
  return all;
}

TEST(Mp3Decoder3Test, DeliversTheCoresPcmWhateverTheCallSize) {
  KESTRUNE_REQUIRE_CONFORMANCE_STREAMS();
  const std::vector<uint8_t> stream = ReadFile(SharedFile("iso11172-4/l3-hecommon.bit"));
  const DecodeResult core = DecodeAll(stream);
  for (uint32_t callSize : {2u, 1000u, 18432u}) {
    for (uint32_t piece : {1u, 300u, 100000u}) {
      SCOPED_TRACE(testing::Message() << "call " << callSize << ", source piece " << piece);
      MemoryReader reader(stream, piece);
      Mp3Decoder3 decoder;
      ASSERT_TRUE(decoder.Open(&reader));
      const std::vector<Piece> pieces = ReadAll(decoder, callSize);
      ASSERT_FALSE(pieces.empty());
      for (const Piece& p : pieces) EXPECT_EQ(p.format, 44100u * 256 + 2);
      EXPECT_EQ(Join(pieces), core.pcm);
      uint32_t format = 0;
      int16_t more[4];
      EXPECT_EQ(decoder.Read(more, sizeof more, format), 0u);  // the end stays the end
    }
  }
}

TEST(Mp3Decoder3Test, GarbageBeforeTheFirstFrameIsSkipped) {
  KESTRUNE_REQUIRE_CONFORMANCE_STREAMS();
  std::vector<uint8_t> stream(3000);
  std::mt19937 rng(3);
  for (uint8_t& b : stream) b = uint8_t(rng() & 0x7F);  // no sync byte in the garbage
  const std::vector<uint8_t> body = ReadFile(SharedFile("mpeg2-lsf/M2L3_compl24.bit"));
  stream.insert(stream.end(), body.begin(), body.end());
  MemoryReader reader(stream);
  Mp3Decoder3 decoder;
  ASSERT_TRUE(decoder.Open(&reader));
  const std::vector<Piece> pieces = ReadAll(decoder, 18432);
  ASSERT_FALSE(pieces.empty());
  EXPECT_EQ(pieces.front().format, 24000u * 256 + 1);
  EXPECT_EQ(Join(pieces), DecodeAll(body).pcm);
}

TEST(Mp3Decoder3Test, FormatChangeEndsTheCallAndTheNextCallReportsIt) {
  KESTRUNE_REQUIRE_CONFORMANCE_STREAMS();
  // 24 kHz mono, then 44.1 kHz stereo.
  const std::vector<uint8_t> first = ReadFile(SharedFile("mpeg2-lsf/M2L3_compl24.bit"));
  const std::vector<uint8_t> second = ReadFile(SharedFile("iso11172-4/l3-hecommon.bit"));
  std::vector<uint8_t> stream = first;
  stream.insert(stream.end(), second.begin(), second.end());
  MemoryReader reader(stream);
  Mp3Decoder3 decoder;
  ASSERT_TRUE(decoder.Open(&reader));
  const std::vector<Piece> pieces = ReadAll(decoder, 18432);
  size_t monoValues = 0;
  size_t stereoValues = 0;
  size_t switches = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const uint32_t f = pieces[i].format;
    ASSERT_TRUE(f == 24000u * 256 + 1 || f == 44100u * 256 + 2) << f;
    (f & 0xFF) == 1 ? monoValues += pieces[i].pcm.size() : stereoValues += pieces[i].pcm.size();
    if (i > 0 && f != pieces[i - 1].format) ++switches;
  }
  EXPECT_EQ(switches, 1u);
  EXPECT_EQ(pieces.front().format, 24000u * 256 + 1);
  // Every frame of each part arrives under its own format (the second part's first frame may
  // lean on the first part's bytes as its reservoir, which the decoder then has to skip).
  EXPECT_EQ(monoValues, DecodeAll(first).pcm.size());
  EXPECT_GE(stereoValues + 2304, DecodeAll(second).pcm.size());
}

TEST(Mp3Decoder3Test, ChannelCountChangesAreReportedPerCall) {
  KESTRUNE_REQUIRE_CONFORMANCE_STREAMS();
  const std::vector<uint8_t> stream = ReadFile(SharedFile("iso11172-4/l3-he_mode.bit"));
  MemoryReader reader(stream);
  Mp3Decoder3 decoder;
  ASSERT_TRUE(decoder.Open(&reader));
  const std::vector<Piece> pieces = ReadAll(decoder, 18432);
  std::vector<uint32_t> formats;
  for (const Piece& p : pieces) {
    if (formats.empty() || formats.back() != p.format) formats.push_back(p.format);
  }
  EXPECT_EQ(formats, (std::vector<uint32_t>{44100u * 256 + 1, 44100u * 256 + 2, 44100u * 256 + 1}));
  EXPECT_EQ(Join(pieces), DecodeAll(stream).pcm);
}

TEST(Mp3Decoder3Test, ReadsAboutOneFrameFromTheSourceAtATime) {
  KESTRUNE_REQUIRE_CONFORMANCE_STREAMS();
  MemoryReader reader(ReadFile(SharedFile("iso11172-4/l3-compl.bit")));
  Mp3Decoder3 decoder;
  ASSERT_TRUE(decoder.Open(&reader));
  ReadAll(decoder, 4608);
  ASSERT_GT(reader.requests.size(), 100u);
  EXPECT_EQ(reader.requests.front(), 72u);
  // l3-compl is 48 kHz at 64 kbit/s: 192-byte frames, asked for one at a time.
  for (size_t i = 20; i < 100; ++i) EXPECT_EQ(reader.requests[i], 192u) << "request " << i;
}

TEST(Mp3Decoder3Test, CloseStopsARunningRead) {
  KESTRUNE_REQUIRE_CONFORMANCE_STREAMS();
  MemoryReader reader(ReadFile(SharedFile("iso11172-4/l3-compl.bit")));
  Mp3Decoder3 decoder;
  ASSERT_TRUE(decoder.Open(&reader));
  reader.onRead = [&](size_t call) {
    if (call == 40) decoder.Close();
  };
  std::vector<uint8_t> buf(1u << 20);
  uint32_t format = 0;
  EXPECT_EQ(decoder.Read(buf.data(), uint32_t(buf.size()), format), 0u);
  EXPECT_EQ(decoder.Read(buf.data(), uint32_t(buf.size()), format), 0u);
  // Open starts over.
  MemoryReader again(ReadFile(SharedFile("iso11172-4/l3-compl.bit")));
  ASSERT_TRUE(decoder.Open(&again));
  EXPECT_EQ(Join(ReadAll(decoder, 4608)),
            DecodeAll(ReadFile(SharedFile("iso11172-4/l3-compl.bit"))).pcm);
}

TEST(Mp3Decoder3Test, NothingWithoutReaderOrBeforeOpen) {
  Mp3Decoder3 decoder;
  uint32_t format = 7;
  int16_t buf[8];
  EXPECT_EQ(decoder.Read(buf, sizeof buf, format), 0u);
  ASSERT_TRUE(decoder.Open(nullptr));
  EXPECT_EQ(decoder.Read(buf, sizeof buf, format), 0u);
  MemoryReader empty({});
  ASSERT_TRUE(decoder.Open(&empty));
  EXPECT_EQ(decoder.Read(buf, sizeof buf, format), 0u);
  EXPECT_EQ(format, 0u);
}

}  // namespace

namespace {

// A source that blocks like the block pipe until it is released, as the network thread's pipe
// does while no audio arrives.
class BlockingReader : public IMp3Reader {
 public:
  uint32_t Read(void*, uint32_t) override {
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    return 0;
  }
  void WaitUntilBlocked() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiting_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;
  bool released_ = false;
};

TEST(Mp3Decoder3Threads, CloseFromAnotherThreadEndsABlockedRead) {
  BlockingReader reader;
  Mp3Decoder3 decoder;
  ASSERT_TRUE(decoder.Open(&reader));
  uint32_t result = 99;
  std::thread decoding([&] {
    std::vector<uint8_t> buf(18432);
    uint32_t format = 0;
    result = decoder.Read(buf.data(), uint32_t(buf.size()), format);
  });
  reader.WaitUntilBlocked();
  decoder.Close();   // the window thread stops playback...
  reader.Release();  // ...and closing the pipe wakes the reader
  decoding.join();
  EXPECT_EQ(result, 0u);
}

}  // namespace
