#include "archivefile/CKestruneFileWriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <utility>
#include <filesystem>
#include <string>
#include <vector>

#include "archivefile/ArchiveNumbers.h"
#include "archivefile/CKestruneFileReader.h"
#include "segments/CLoggerSegment.h"
#include "tests/archivefile/ArchiveTestFiles.h"
#include "tests/support/Files.h"

using namespace kestrune;

namespace {

using ap3test::Pattern;
using testsupport::ReadBytes;

class WriterTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return scratch_.Path(name); }
  testsupport::ScratchDir scratch_{"ap3-writer"};
};

TEST_F(WriterTest, EmptyFileIsHeaderAndTrailerOnly) {
  CKestruneFileWriter writer;
  ASSERT_TRUE(writer.Open(Path("empty.ap3"), ""));
  EXPECT_TRUE(writer.Close());
  std::vector<uint8_t> want(53, 0);
  want[0] = 1;                                                            // always 1
  const uint8_t trailer[10] = {0x35, 0, 0, 0, 0, 0x6F, 0x34, 0x69, 0x52, 0};  // 53, 53 ^ key
  std::copy(std::begin(trailer), std::end(trailer), want.begin() + 43);
  EXPECT_EQ(ReadBytes(Path("empty.ap3")), want);
}

TEST_F(WriterTest, SegmentsAndIndexLayout) {
  const int64_t ticks0 = ap3test::TicksOf(ap3test::PackedTime(15, 14));
  const int64_t ticks1 = ap3test::TicksOf(ap3test::PackedTime(16, 9));
  const CLoggerSegment plain(ticks0, 60000, false);
  const CLoggerSegment skim(ticks1, 60000, true);
  CLoggerSegmentEntry first(&plain, 0, 5000, nullptr);
  first.SetNotes(std::string(130, 'n'));
  const CLoggerSegmentEntry second(&skim, 1000, 2000, nullptr);

  CKestruneFileWriter writer;
  ASSERT_TRUE(writer.Open(Path("two.ap3"), "a-server-address-longer-than-32-characters:9020"));
  EXPECT_EQ(writer.GetRate(), 0.0);
  EXPECT_TRUE(writer.BeginSegment(first, AudioSegmentInfo{ticks0, {128, 44100, 1}, 417, false}));
  const std::vector<uint8_t> a = Pattern(1000, 1);
  const std::vector<uint8_t> b = Pattern(2000, 2);
  ASSERT_TRUE(writer.Write(a.data(), 600));
  ASSERT_TRUE(writer.Write(a.data() + 600, 400));
  EXPECT_TRUE(writer.BeginSegment(second, AudioSegmentInfo{ticks1, {14, 22050, 3}, 182, true}));
  ASSERT_TRUE(writer.Write(b.data(), 2000));
  EXPECT_GT(writer.GetRate(), 0.0);
  ASSERT_TRUE(writer.Close());

  const std::vector<uint8_t> file = ReadBytes(Path("two.ap3"));
  ASSERT_EQ(file.size(), 3000u + 421u);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), file.begin()));
  EXPECT_TRUE(std::equal(b.begin(), b.end(), file.begin() + 1000));
  const uint8_t* index = file.data() + 3000;
  EXPECT_EQ(GetNumber5(index), 1u);
  EXPECT_EQ(GetNumber5(index + 5), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(index + 10)),
            "a-server-address-longer-than-32-");
  EXPECT_EQ(GetNumber5(file.data() + file.size() - 10), 421u);

  ByteReader headers(index + 43, 2 * 184);
  const auto h0 = CKestruneFile::SegmentHeader::Decode(headers);
  const auto h1 = CKestruneFile::SegmentHeader::Decode(headers);
  EXPECT_TRUE(headers.Ok());
  EXPECT_EQ(h0.dataOffset, 0u);
  EXPECT_EQ(h0.dataLength, 1000u);
  EXPECT_EQ(h0.startPacked, ap3test::PackedOfTicks(ticks0));
  EXPECT_EQ(h0.selectionLengthMs, 5000u);
  EXPECT_EQ(h0.bitrateCode, 128u);
  EXPECT_EQ(h0.sampleRate, 44100u);
  EXPECT_EQ(h0.formatByte, 1u);
  EXPECT_EQ(h0.skimByte, '0');
  EXPECT_EQ(h0.notes, std::string(127, 'n'));
  EXPECT_EQ(h1.dataOffset, 1000u);
  EXPECT_EQ(h1.dataLength, 2000u);
  EXPECT_EQ(h1.startPacked, ap3test::PackedOfTicks(ticks1));
  EXPECT_EQ(h1.selectionLengthMs, 2000u);
  EXPECT_EQ(h1.bitrateCode, 14u);
  EXPECT_EQ(h1.skimByte, '1');  // from the entry's segment, not from the announcement
  EXPECT_EQ(h1.notes, "");
}

TEST_F(WriterTest, MisuseAndUncreatableFilesFail) {
  CKestruneFileWriter writer;
  const uint8_t byte = 0;
  EXPECT_FALSE(writer.Write(&byte, 1));
  EXPECT_EQ(writer.ErrorString(), "no file is open");
  EXPECT_FALSE(writer.Close());
  EXPECT_FALSE(writer.Open(Path("no/such/dir/x.ap3"), "s"));
  EXPECT_EQ(writer.ErrorString(), "No such file or directory");
  EXPECT_FALSE(writer.IsOpen());
}

TEST_F(WriterTest, ReopeningAndDestructionFinishTheFile) {
  const std::vector<uint8_t> data = Pattern(100, 3);
  {
    CKestruneFileWriter writer;
    ASSERT_TRUE(writer.Open(Path("first.ap3"), "s"));
    writer.BeginSegment(CLoggerSegmentEntry(), AudioSegmentInfo{});
    ASSERT_TRUE(writer.Write(data.data(), 100));
    ASSERT_TRUE(writer.Open(Path("second.ap3"), "s"));
    writer.BeginSegment(CLoggerSegmentEntry(), AudioSegmentInfo{});
    ASSERT_TRUE(writer.Write(data.data(), 50));
  }
  EXPECT_EQ(ReadBytes(Path("first.ap3")).size(), 100u + 43 + 184 + 10);
  const std::vector<uint8_t> second = ReadBytes(Path("second.ap3"));
  ASSERT_EQ(second.size(), 50u + 43 + 184 + 10);
  // The second file's offsets start again at 0.
  ByteReader secondHeader(second.data() + 50 + 43, 184);
  EXPECT_EQ(CKestruneFile::SegmentHeader::Decode(secondHeader).dataOffset, 0u);
}

// A device is written only when asked for (ap3 pack may write one); a save takes regular files.
TEST_F(WriterTest, FullDiskIsNotAFinishedSave) {
  CKestruneFileWriter writer;
  EXPECT_FALSE(writer.Open("/dev/full", "s"));
  EXPECT_EQ(writer.ErrorString(), "Not a regular file");
  ASSERT_TRUE(writer.Open("/dev/full", "s", AtomicOutputFile::Options{}));
  writer.BeginSegment(CLoggerSegmentEntry(), AudioSegmentInfo{});
  const std::vector<uint8_t> data = Pattern(4096, 4);
  EXPECT_FALSE(writer.Write(data.data(), 4096));
  EXPECT_EQ(writer.ErrorString(), "No space left on device");
  EXPECT_FALSE(writer.Close());
  EXPECT_EQ(writer.ErrorString(), "No space left on device");  // the first failure stays
}

// Runs `body` in a child process whose files may grow to `limitBytes` (SIGXFSZ ignored, so a
// write past the limit fails with EFBIG); the child's exit code, or -1.
int WithFileSizeLimit(rlim_t limitBytes, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{limitBytes, limitBytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// 128 kbit/s at 44100 Hz: frame groups of 417 bytes.
const AudioSegmentInfo kInfo128{0, {128, 44100, 1}, 417, false};

// The segments of an archive audio file as (data offset, data length); empty when the file is
// not one.
std::vector<std::pair<uint32_t, uint32_t>> Segments(const std::string& path) {
  CKestruneFileReader reader;
  std::vector<std::pair<uint32_t, uint32_t>> segments;
  if (!reader.Open(path)) return segments;
  for (int i = 0; i < reader.GetCount(); ++i) {
    segments.emplace_back(reader.GetSegment(i)->GetDataOffset(), reader.GetSegment(i)->GetDataLength());
  }
  return segments;
}

// The audio fits under the file size limit but the index does not: audio is given up from the
// end, by whole frame groups, until the index fits; the file is an archive of what it keeps,
// and Close says the save did not reach the disk whole.
TEST_F(WriterTest, IndexWithoutRoomCutsTheAudioBack) {
  const std::string path = Path("limited.ap3");
  const std::vector<uint8_t> data = Pattern(4 * 417, 5);
  const int result = WithFileSizeLimit(1900, [&] {
    CKestruneFileWriter writer;
    if (!writer.Open(path, "s")) return 11;
    writer.BeginSegment(CLoggerSegmentEntry(), kInfo128);
    if (!writer.Write(data.data(), uint32_t(data.size()))) return 12;
    if (writer.Close()) return 13;
    return writer.ErrorString() == "File too large" ? 0 : 14;
  });
  ASSERT_EQ(result, 0) << "11-12: setup failed, 13: Close reported success, 14: not \"File too large\"";
  EXPECT_EQ(Segments(path), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3 * 417}}));
  const std::vector<uint8_t> file = ReadBytes(path);
  ASSERT_EQ(file.size(), 3u * 417 + 43 + 184 + 10);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 3 * 417, file.begin()));
}

// A write that fails half way (the limit is reached inside it): nothing after it is written,
// the piece written is cut off, and the file keeps a valid index of the whole groups before.
TEST_F(WriterTest, FailedWriteStillLeavesAValidArchive) {
  const std::string path = Path("failed.ap3");
  const std::vector<uint8_t> data = Pattern(5 * 417, 6);
  const int result = WithFileSizeLimit(1500, [&] {
    CKestruneFileWriter writer;
    if (!writer.Open(path, "s")) return 11;
    writer.BeginSegment(CLoggerSegmentEntry(), kInfo128);
    if (!writer.Write(data.data(), 3 * 417)) return 12;
    if (writer.Write(data.data() + 3 * 417, 417)) return 13;  // 249 bytes fit, then EFBIG
    if (writer.Write(data.data(), 1)) return 14;                // after a failure nothing goes in
    writer.BeginSegment(CLoggerSegmentEntry(), kInfo128);      // an entry that got no audio
    if (writer.Close()) return 15;
    return writer.ErrorString() == "File too large" ? 0 : 16;
  });
  ASSERT_EQ(result, 0);
  EXPECT_EQ(Segments(path), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3 * 417}}));
  EXPECT_EQ(ReadBytes(path).size(), 3u * 417 + 43 + 184 + 10);
}

// A save cut short by the user: the segment being written keeps its whole frame groups, the
// segments ended before it stay whole, and one begun without audio is left out.
TEST_F(WriterTest, CloseUnfinishedKeepsWholeGroups) {
  const std::vector<uint8_t> data = Pattern(3000, 7);
  for (const bool secondEnded : {false, true}) {
    SCOPED_TRACE(secondEnded ? "second ended, third begun" : "second being written");
    const std::string path = Path(secondEnded ? "ended.ap3" : "stopped.ap3");
    CKestruneFileWriter writer;
    ASSERT_TRUE(writer.Open(path, "s"));
    writer.BeginSegment(CLoggerSegmentEntry(), kInfo128);
    ASSERT_TRUE(writer.Write(data.data(), 1000));  // not whole groups: a finished segment keeps it all
    writer.BeginSegment(CLoggerSegmentEntry(), kInfo128);
    ASSERT_TRUE(writer.Write(data.data() + 1000, 1000));
    if (secondEnded) writer.BeginSegment(CLoggerSegmentEntry(), kInfo128);
    EXPECT_TRUE(writer.CloseUnfinished());
    const uint32_t second = secondEnded ? 1000 : 2 * 417;
    EXPECT_EQ(Segments(path), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1000}, {1000, second}}));
    EXPECT_EQ(ReadBytes(path).size(), 1000u + second + 43 + 2 * 184 + 10);
  }
}

}  // namespace
