/*
 * Tests CBuffer2, a byte buffer over one block that holds a run of bytes at a read position and is
 * filled through GetWritePointer and Commit and drained through Read, Peek and Consume. A table of
 * cases builds a buffer by allocating, appending and consuming, runs one operation, and then
 * checks its result, the held bytes, free space against capacity minus length, and where the held
 * bytes sat in the block. Separate tests cover a fresh buffer, borrowed blocks swapped in and out,
 * a null block, and a long stream pushed through a seven-byte block.
 */
#include "foundation/CBuffer2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace kestrune;

namespace {

// Appends `text` through the writer protocol; returns the count committed.
uint32_t Append(CBuffer2& buf, const std::string& text) {
  uint8_t* p = buf.GetWritePointer();
  // With no write pointer, Commit is still called, so the cases can check that commit without
  // storage takes nothing.
  if (p == nullptr) return buf.Commit(static_cast<uint32_t>(text.size()));
  // At most the free space is copied, but the full text size is committed, so the returned count
  // shows how much the buffer accepted: "xyz" with 2 bytes free commits 2.
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(text.size()), buf.GetFreeSpace());
  std::memcpy(p, text.data(), n);
  return buf.Commit(static_cast<uint32_t>(text.size()));
}

std::string Content(const CBuffer2& buf) {
  return std::string(reinterpret_cast<const char*>(buf.GetReadPointer()), buf.GetLength());
}

struct BufferCase {
  const char* name;
  uint32_t capacity;  // 0: no storage at all
  const char* initial;
  uint32_t preConsume;
  std::function<uint32_t(CBuffer2&)> op;
  uint32_t expectResult;
  const char* expectContent;
  // Read pointer minus block start, where the start is found as the write pointer minus the
  // length.
  long expectReadOffset;  // from the start of the block after the op; -1: no storage
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class CBuffer2Cases : public testing::TestWithParam<BufferCase> {};

TEST_P(CBuffer2Cases, StateAfterOperation) {
  const BufferCase& c = GetParam();
  CBuffer2 buf;
  if (c.capacity > 0) {
    ASSERT_EQ(buf.Allocate(c.capacity), c.capacity);
    Append(buf, c.initial);
    buf.Consume(c.preConsume);
  }
  EXPECT_EQ(c.op(buf), c.expectResult);
  EXPECT_EQ(Content(buf), c.expectContent);
  // This invariant is checked after every operation, including those on a buffer with no storage.
  EXPECT_EQ(buf.GetFreeSpace(), buf.GetCapacity() - buf.GetLength());
  if (c.expectReadOffset < 0) {
    EXPECT_EQ(buf.GetReadPointer(), nullptr);
  } else {
    // The block may have been replaced by the op; the write pointer tells where it starts.
    uint8_t* read = buf.GetReadPointer();
    const uint32_t len = buf.GetLength();
    uint8_t* start = buf.GetWritePointer() - len;  // compacts: the read pointer moves to start
    EXPECT_EQ(read - start, c.expectReadOffset);
    // Held bytes never run past the block.
    EXPECT_LE(c.expectReadOffset + static_cast<long>(len), static_cast<long>(buf.GetCapacity()));
  }
}

// Example: an 8-byte block holding "abcdef" with 4 consumed keeps "ef" at offset 4; appending
// "123456" needs all 6 free bytes, which only fit once "ef" moves to the front, giving "ef123456"
// at offset 0. By contrast, "abcdefgh" with 4 consumed has 4 bytes free but none past its end, and
// a bare Commit(4) takes 0.
const BufferCase kBufferCases[] = {
    {"ShrinkBelowLengthKeepsHead", 8, "abcdef", 1,
     [](CBuffer2& b) { return b.Allocate(3); }, 3, "bcd", 0},
    {"GrowKeepsAllAtNewStart", 8, "abcdef", 2,
     [](CBuffer2& b) { return b.Allocate(64); }, 64, "cdef", 0},
    {"ConsumeMoreThanLengthEmptiesAndRewinds", 8, "abcdef", 2,
     [](CBuffer2& b) { return b.Consume(100); }, 0, "", 0},
    {"ConsumePartAdvances", 8, "abcdef", 0,
     [](CBuffer2& b) { return b.Consume(2); }, 4, "cdef", 2},
    {"WritePointerWithoutStorageIsNull", 0, "", 0,
     [](CBuffer2& b) { return b.GetWritePointer() == nullptr ? 1u : 0u; }, 1, "", -1},
    {"CommitWithoutStorageTakesNothing", 0, "", 0,
     [](CBuffer2& b) { return b.Commit(5); }, 0, "", -1},
    {"CommitBeyondFreeSpaceTakesFreeSpace", 8, "abcdef", 0,
     [](CBuffer2& b) { return Append(b, "xyz"); }, 2, "abcdefxy", 0},
    {"WriteAfterConsumeCompactsFirst", 8, "abcdef", 4,
     [](CBuffer2& b) { return Append(b, "123456"); }, 6, "ef123456", 0},
    {"CommitWithoutWritePointerStaysInsideBlock", 8, "abcdefgh", 4,
     [](CBuffer2& b) { return b.Commit(4); }, 0, "efgh", 4},
    {"PeekCopiesWithoutConsuming", 8, "abcdef", 1,
     [](CBuffer2& b) { char d[3]; return b.Peek(d, 3) == 3 && std::memcmp(d, "bcd", 3) == 0 ? 1u : 0u; },
     1, "bcdef", 1},
    {"ReadConsumesWhatWasCopied", 8, "abcdef", 0,
     [](CBuffer2& b) { char d[4]; return b.Read(d, 4); }, 4, "ef", 4},
    {"ReadOfEmptyReadsNothing", 8, "", 0,
     [](CBuffer2& b) { char d[4]; return b.Read(d, 4); }, 0, "", 0},
    {"ClearKeepsReadPosUntilNextWrite", 8, "abcdef", 3,
     [](CBuffer2& b) { b.Clear(); return b.GetFreeSpace(); }, 8, "", 3},
};

// Each instance is named after its case, and PrintTo above prints that name on failure.
INSTANTIATE_TEST_SUITE_P(Edges, CBuffer2Cases, testing::ValuesIn(kBufferCases),
                         [](const testing::TestParamInfo<BufferCase>& i) { return i.param.name; });

TEST(CBuffer2, NewBufferIsEmptyWithoutStorage) {
  CBuffer2 buf;
  EXPECT_EQ(buf.GetLength(), 0u);
  EXPECT_EQ(buf.GetFreeSpace(), 0u);
  EXPECT_EQ(buf.GetReadPointer(), nullptr);
}

TEST(CBuffer2, BorrowedStorageIsNeitherFreedNorLostOnSwap) {
  uint8_t first[8];
  uint8_t second[4];
  {
    CBuffer2 buf;
    // Every SetStorage call here passes false for its third argument; the held bytes are copied
    // into the new block and cut to its size, so "hello" in a 4-byte block becomes "hell".
    EXPECT_EQ(buf.SetStorage(first, sizeof first, false), 8u);
    EXPECT_EQ(buf.GetReadPointer(), first);
    EXPECT_EQ(Append(buf, "hello"), 5u);
    EXPECT_EQ(buf.SetStorage(second, sizeof second, false), 4u);
    EXPECT_EQ(Content(buf), "hell");
    EXPECT_EQ(buf.GetReadPointer(), second);
    // Re-installing the current block keeps its bytes (no self-copy damage, no free).
    EXPECT_EQ(buf.SetStorage(second, sizeof second, false), 4u);
    EXPECT_EQ(Content(buf), "hell");
    // Swapping borrowed for owned and back exercises both free paths under ASan.
    EXPECT_EQ(buf.Allocate(16), 16u);
    EXPECT_EQ(Content(buf), "hell");
    EXPECT_EQ(buf.SetStorage(first, sizeof first, false), 8u);
    EXPECT_EQ(Content(buf), "hell");
  }
  // This reads first after the buffer has gone out of scope and still finds the bytes copied in at
  // the last SetStorage.
  EXPECT_EQ(std::memcmp(first, "hell", 4), 0);
}

TEST(CBuffer2, NullBlockCountsAsNoRoom) {
  CBuffer2 buf;
  ASSERT_EQ(buf.Allocate(4), 4u);
  Append(buf, "abcd");
  // A null block gives 0 and drops the held bytes even though a size of 100 was passed.
  EXPECT_EQ(buf.SetStorage(nullptr, 100, false), 0u);
  EXPECT_EQ(buf.GetLength(), 0u);
  EXPECT_EQ(buf.GetFreeSpace(), 0u);
  EXPECT_EQ(buf.Commit(10), 0u);
}

TEST(CBuffer2, StreamingThroughSmallBlockKeepsOrder) {
  CBuffer2 buf;
  ASSERT_EQ(buf.Allocate(7), 7u);
  std::string in, out;
  for (int i = 0; i < 200; ++i) in += static_cast<char>('a' + i % 26);
  size_t next = 0;
  while (out.size() < in.size()) {
    // Append's return value advances next, so any bytes the full buffer did not take are offered
    // again on the following pass; writes of up to 5 and reads of up to 3 keep the 7-byte block
    // cycling through partly full states.
    next += Append(buf, in.substr(next, 5));
    char chunk[3];
    out.append(chunk, buf.Read(chunk, 3));
  }
  EXPECT_EQ(out, in);
}

}  // namespace
