/*
 * Builds a three-segment archive with the writer before each test and reads it back through
 * CKestruneFileReader: records, data, durations and millisecond stretches positioned on whole
 * frame groups. Damage is applied to a byte copy by helpers that find the index from the trailer's
 * first number and each 184-byte record after the 43-byte index header. Each damaged copy must be
 * refused with a given reason. A replacement global operator new records the largest allocation
 * made during Open. This shows a forged segment count or block size is refused before anything is
 * sized by it.
 */
#include "archivefile/CKestruneFileReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "archivefile/ArchiveNumbers.h"
#include "archivefile/CKestruneFileWriter.h"
#include "segments/CLoggerSegment.h"
#include "tests/archivefile/ArchiveTestFiles.h"
#include "tests/support/Files.h"

using namespace kestrune;

// Records the largest single allocation while a test asks for it, to show that a hostile
// segment count is refused before anything is allocated for it. The replacement only forwards to
// malloc and free; GCC cannot see that the pair matches once both are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Off except around the Open call under test, so only its allocations are measured.
std::atomic<bool> gTrackAllocations{false};
std::atomic<size_t> gLargestAllocation{0};
}  // namespace

void* operator new(size_t size) {
  if (gTrackAllocations.load(std::memory_order_relaxed)) {
    // compare_exchange_weak reloads `seen` when it fails, so the loop repeats until the stored
    // maximum is at least `size`.
    size_t seen = gLargestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size)) {
    }
  }
  // A zero-size new must still return a non-null pointer, which malloc(0) need not give, so it
  // asks for one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both delete forms release what the malloc above returned.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using ap3test::Pattern;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

struct SegmentInput {
  Mp3StreamFormat format;
  uint32_t groupBytes;  // what the format's frames come to, worked out by hand
  size_t bytes;
  bool skim;
  std::string notes;
  uint64_t packed;
};

// 100 groups of 417 bytes (2612 ms), 10 pattern groups of 182 bytes (1044 ms), and a segment
// without a known format.
const std::vector<SegmentInput> kSegments = {
    {{128, 44100, 1}, 417, 417 * 100, false, "first", ap3test::PackedTime(15, 14)},
    {{14, 22050, 3}, 182, 182 * 10, true, "second", ap3test::PackedTime(16, 9)},
    {{0, 0, 0}, 0, 300, false, "", ap3test::PackedTime(17, 23)},
};

class ReaderTest : public testing::Test {
 protected:
  // Each segment gets its own CLoggerSegment spanning 0xFFFFFFFF ms and pattern data seeded with
  // its index, so a mix-up between segments shows in the bytes.
  void SetUp() override {
    CKestruneFileWriter writer;
    ASSERT_TRUE(writer.Open(path_, "logger:9020"));
    for (size_t i = 0; i < kSegments.size(); ++i) {
      const SegmentInput& s = kSegments[i];
      const int64_t ticks = ap3test::TicksOf(s.packed);
      segments_.emplace_back(ticks, 0xFFFFFFFF, s.skim);
      // The entry holds a pointer to the segment just emplaced; a deque never moves existing
      // elements when it grows.
      CLoggerSegmentEntry entry(&segments_.back(), 0, 0xFFFFFFFF, nullptr);
      entry.SetNotes(s.notes);
      writer.BeginSegment(entry, AudioSegmentInfo{ticks, s.format, s.groupBytes});
      data_.push_back(Pattern(s.bytes, uint8_t(i)));
      ASSERT_TRUE(writer.Write(data_.back().data(), uint32_t(s.bytes)));
    }
    ASSERT_TRUE(writer.Close());
  }

  // Read returns 0 at the end of the opened stretch; reading in pieces of the group size also
  // checks that chunks join up.
  std::vector<uint8_t> ReadStretch(CKestruneFileReader& reader, uint32_t piece) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(piece);
    while (uint32_t n = reader.Read(buffer.data(), piece)) {
      out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
    return out;
  }

  // Member order matters: dir_ and path_ are built from scratch_ during initialisation.
  testsupport::ScratchDir scratch_{"ap3-reader"};
  std::string dir_ = scratch_.Dir().string();
  std::string path_ = dir_ + "/three.ap3";
  std::deque<CLoggerSegment> segments_;  // entries point at them: no reallocation
  std::vector<std::vector<uint8_t>> data_;
};

TEST_F(ReaderTest, ReadsBackWhatTheWriterWrote) {
  CKestruneFileReader reader;
  ASSERT_TRUE(reader.Open(path_));
  ASSERT_EQ(reader.GetCount(), 3);
  // Indices outside the three segments give null.
  EXPECT_EQ(reader.GetSegment(3), nullptr);
  EXPECT_EQ(reader.GetSegment(-1), nullptr);
  uint32_t offset = 0;
  for (int i = 0; i < 3; ++i) {
    const CFileSegment* s = reader.GetSegment(i);
    ASSERT_NE(s, nullptr);
    const SegmentInput& want = kSegments[size_t(i)];
    EXPECT_EQ(s->GetFileIndex(), i);
    // Offsets accumulate: 0, then 41700, then 43520.
    EXPECT_EQ(s->GetDataOffset(), offset);
    EXPECT_EQ(s->GetDataLength(), want.bytes);
    EXPECT_EQ(s->GetFormat(), want.format);
    EXPECT_EQ(s->IsSkim(), want.skim);
    EXPECT_EQ(s->GetNotes(), want.notes);
    // The expected start goes through the same ticks round trip, with this machine's zone rules,
    // rather than the packed value written.
    EXPECT_EQ(s->GetStartTime().GetPacked(), ap3test::PackedOfTicks(ap3test::TicksOf(want.packed)));
    EXPECT_EQ(s->GetReserved1(), 0u);
    ASSERT_TRUE(reader.OpenSegmentData(i));
    EXPECT_EQ(ReadStretch(reader, 1000), data_[size_t(i)]);
    offset += uint32_t(want.bytes);
  }
  // 100 groups of 26.12 ms make 2612 ms and 10 groups of 104.49 ms make 1044 ms; the segment with
  // no format has no duration.
  EXPECT_EQ(reader.GetSegment(0)->GetDuration(), 2612u);
  EXPECT_EQ(reader.GetSegment(1)->GetDuration(), 1044u);
  EXPECT_EQ(reader.GetSegment(2)->GetDuration(), 0u);

  reader.Close();
  // After Close the reader has no segments and reads nothing.
  EXPECT_EQ(reader.GetCount(), 0);
  uint8_t byte;
  EXPECT_EQ(reader.Read(&byte, 1), 0u);
}

struct StretchCase {
  int index;
  uint32_t offsetMs, lengthMs;
  bool ok;
  // Where the expected stretch starts in the segment's data and how long it is; unused when
  // OpenSegment must refuse.
  size_t skipBytes, bytes;
};

void PrintTo(const StretchCase& c, std::ostream* os) {
  *os << "segment " << c.index << " offset " << c.offsetMs << " length " << c.lengthMs;
}

class ReaderStretch : public ReaderTest, public testing::WithParamInterface<StretchCase> {};

TEST_P(ReaderStretch, PositionsByArithmetic) {
  const StretchCase& c = GetParam();
  CKestruneFileReader reader;
  ASSERT_TRUE(reader.Open(path_));
  uint32_t groupBytes = 0;
  // The group size comes back too, so the stretch is read in whole groups.
  ASSERT_EQ(reader.OpenSegment(c.index, c.offsetMs, c.lengthMs, &groupBytes), c.ok);
  if (!c.ok) return;
  EXPECT_EQ(groupBytes, kSegments[size_t(c.index)].groupBytes);
  const std::vector<uint8_t>& data = data_[size_t(c.index)];
  const std::vector<uint8_t> want(data.begin() + long(c.skipBytes),
                                  data.begin() + long(c.skipBytes + c.bytes));
  EXPECT_EQ(ReadStretch(reader, groupBytes), want);
}

// Offsets round down and lengths round up to whole groups. For segment 0, 1000 ms is 38.3 groups
// of 26.12 ms: 38 are skipped or 39 read. An offset of 2000 ms starts at group 76, leaving 24 of
// 100. For segment 1, 500 ms is 4.8 groups of 104.49 ms: 4 are skipped, leaving 6 of 10. A length
// of 103 ms is refused for both segments, while 104 ms is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderStretch,
    testing::Values(
        StretchCase{0, 0, 1000, true, 0, 39 * 417},            // length rounds up
        StretchCase{0, 1000, 1000, true, 38 * 417, 39 * 417},  // offset rounds down
        StretchCase{0, 2000, 0xFFFFFFFF, true, 76 * 417, 24 * 417},  // capped at the data end
        StretchCase{0, 2612, 1000, true, 99 * 417, 417},  // offset at the duration: last group only
        StretchCase{0, 2613, 1000, false, 0, 0},          // past the end
        StretchCase{0, 0, 104, true, 0, 4 * 417},         // four frames of 26.1 ms
        StretchCase{0, 0, 103, false, 0, 0},              // shorter than four frames
        StretchCase{1, 0, 104, true, 0, 182},             // one group of four frames
        StretchCase{1, 0, 103, false, 0, 0},
        StretchCase{1, 500, 0xFFFFFFFF, true, 4 * 182, 6 * 182},
        StretchCase{2, 0, 1000, false, 0, 0},  // no stream format: nothing to position on
        StretchCase{3, 0, 1000, false, 0, 0}));

// A damaged copy of the three-segment file.
struct DamageCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
  const char* reason;  // what ErrorString() says
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// Rewrites the last ten bytes as a valid trailer for `indexBytes`, so the damage inside the index
// is what the reader meets.
void SetTrailer(std::vector<uint8_t>& f, uint32_t indexBytes) {
  ByteWriter out(f.data() + f.size() - 10, 10);
  CKestruneFile::EncodeTrailer(out, indexBytes);
}
// The trailer's first number is the index block size including the trailer: 43 + 3 * 184 + 10 =
// 605 here, so the index starts 605 bytes before the end.
size_t IndexAt(const std::vector<uint8_t>& f) { return f.size() - GetNumber5(f.data() + f.size() - 10); }
// Record `i` follows the 43-byte index header at 184 bytes per record.
uint8_t* Header(std::vector<uint8_t>& f, int i) { return f.data() + IndexAt(f) + 43 + 184 * i; }

class ReaderRefuses : public ReaderTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(ReaderRefuses, DamagedFile) {
  std::vector<uint8_t> file = ReadBytes(path_);
  GetParam().damage(file);
  const std::string damaged = path_ + ".damaged";
  ASSERT_TRUE(WriteBytes(damaged, file));
  CKestruneFileReader reader;
  // Staying under 1 MiB during Open shows that no buffer was sized from a forged count or block
  // size.
  gLargestAllocation = 0;
  gTrackAllocations = true;
  const bool opened = reader.Open(damaged);
  gTrackAllocations = false;
  EXPECT_FALSE(opened);
  EXPECT_EQ(reader.GetCount(), 0);
  EXPECT_LT(gLargestAllocation.load(), size_t(1) << 20);
  EXPECT_NE(reader.ErrorString().find(GetParam().reason), std::string::npos) << reader.ErrorString();
  // The reader stays usable.
  EXPECT_TRUE(reader.Open(path_));
  EXPECT_EQ(reader.ErrorString(), "");
}

// Byte 5 of the index holds the segment count. Bytes 0 and 5 of a record hold its data offset and
// length. A count must agree with the block size, and three records need 43 + 3 * 184 + 10 bytes.
const DamageCase kDamage[] = {
    {"Empty", [](auto& f) { f.clear(); }, "too short for an archive index (0 bytes)"},
    {"NineBytes", [](auto& f) { f.resize(9); }, "too short for an archive index (9 bytes)"},
    {"TruncatedByOneByte", [](auto& f) { f.pop_back(); }, "no archive index trailer"},
    {"IndexCutOff", [](auto& f) { f.resize(f.size() - 60); }, "no archive index trailer"},
    {"WrongTrailer", [](auto& f) { f[f.size() - 1] ^= 1; }, "no archive index trailer"},
    {"PlainMp3NoIndex", [](auto& f) { f.resize(IndexAt(f)); }, "no archive index trailer"},
    {"CountTooLarge", [](auto& f) { PutNumber5(f.data() + IndexAt(f) + 5, 0xFFFFFFFF); },
     "a segment count of 4294967295 in an index block with room for 3"},
    {"CountOneMore", [](auto& f) { PutNumber5(f.data() + IndexAt(f) + 5, 4); }, "a segment count of 4"},
    {"CountOneLess", [](auto& f) { PutNumber5(f.data() + IndexAt(f) + 5, 2); }, "a segment count of 2"},
    {"BlockLargerThanFile",
     [](auto& f) {
       // A consistent count and trailer for 20 million segments in a small file.
       const size_t at = IndexAt(f);
       PutNumber5(f.data() + at + 5, 20000000);
       // 43 + 184 * 20000000 + 10 = 3680000053 still fits in 32 bits, so count and trailer agree
       // and only the file size contradicts them.
       SetTrailer(f, 43 + 184u * 20000000 + 10);
     },
     "an index block of 3680000053 bytes cannot lie in a file of"},
    {"BlockSizeNotWholeRecords", [](auto& f) { SetTrailer(f, GetNumber5(f.data() + f.size() - 10) + 1); },
     "does not hold whole segment records"},
    {"BlockSmallerThanHeaders", [](auto& f) { SetTrailer(f, 52); }, "an index block of 52 bytes cannot lie"},
    {"SegmentPastDataEnd", [](auto& f) { PutNumber5(Header(f, 2) + 5, 301); }, "segment 2 (bytes"},
    {"SegmentOffsetInIndex", [](auto& f) { PutNumber5(Header(f, 0), uint32_t(IndexAt(f))); },
     "reaches into the index at byte"},
    {"SegmentLengthHuge", [](auto& f) { PutNumber5(Header(f, 1) + 5, 0xFFFFFFFF); }, "segment 1 (bytes"},
};

// Each test is named after its case.
INSTANTIATE_TEST_SUITE_P(Cases, ReaderRefuses, testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderTest, SkimIsOnlyAsciiOne) {
  std::vector<uint8_t> file = ReadBytes(path_);
  // Byte 55 of a record is the skim byte.
  Header(file, 0)[55] = 1;    // a binary one is not "1"
  Header(file, 1)[55] = 'Y';
  const std::string patched = path_ + ".skim";
  ASSERT_TRUE(WriteBytes(patched, file));
  CKestruneFileReader reader;
  ASSERT_TRUE(reader.Open(patched));
  EXPECT_FALSE(reader.GetSegment(0)->IsSkim());
  EXPECT_FALSE(reader.GetSegment(1)->IsSkim());
}

TEST_F(ReaderTest, RefusesWhatIsNotAReadableFile) {
  struct Case {
    std::string path;
    const char* reason;
  };
  const std::string fifo = dir_ + "/fifo.ap3";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A missing file reports the system's error text, while directories, devices and fifos are
  // refused by type.
  const Case cases[] = {
      {path_ + ".missing", "No such file or directory"},
      {dir_, "not a regular file"},
      {"/dev/zero", "not a regular file"},  // no size to find a trailer by
      {fifo, "not a regular file"},         // refused at once, not waiting for a writer
  };
  for (const Case& c : cases) {
    CKestruneFileReader reader;
    EXPECT_FALSE(reader.Open(c.path)) << c.path;
    EXPECT_NE(reader.ErrorString().find(c.reason), std::string::npos) << c.path << ": " << reader.ErrorString();
  }
  CKestruneFileReader reader;
  // A reader that never opened a file has no segment 0; no group-size pointer is passed.
  EXPECT_FALSE(reader.OpenSegment(0, 0, 1000, nullptr));
  EXPECT_EQ(reader.ErrorString(), "no segment 0");
}

}  // namespace
