// The archive audio file reader on arbitrary files: the input is the whole file (kept in memory
// through a memfd, opened by path as the player opens a file). Once Open accepts it, every
// segment is read whole and in stretches. Beyond crashes and sanitizer reports, a finding is a
// refusal without a reason, or a stretch that delivers bytes other than the segment's own.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archivefile/CKestruneFileReader.h"
#include "tests/support/FuzzTarget.h"
#include "tests/support/MemoryFile.h"

using namespace kestrune;

namespace {

using testsupport::MemoryFile;

// Reads the current stretch to its end; the bytes must be the file's own, from `at` on.
uint64_t ReadStretch(CKestruneFileReader& reader, const uint8_t* file, size_t fileSize, uint64_t at) {
  std::vector<uint8_t> buffer(997);  // an odd size, so that stretches end inside a buffer
  uint64_t total = 0;
  for (;;) {
    const uint32_t n = reader.Read(buffer.data(), uint32_t(buffer.size()));
    if (n == 0) break;
    FUZZ_CHECK(at + total + n <= fileSize);
    if (at + total + n > fileSize) break;
    for (uint32_t i = 0; i < n; ++i) FUZZ_CHECK(buffer[i] == file[at + total + i]);
    total += n;
  }
  return total;
}

}  // namespace

KESTRUNE_FUZZ_TARGET(ReadArchiveFile) {
  MemoryFile file(data, size);
  if (!file.Ok()) return 0;
  CKestruneFileReader reader;
  if (!reader.Open(file.Path())) {
    FUZZ_CHECK(!reader.ErrorString().empty());
    FUZZ_CHECK(reader.GetCount() == 0);
    return 0;
  }
  for (int i = 0; i < reader.GetCount(); ++i) {
    const CFileSegment* segment = reader.GetSegment(i);
    FUZZ_CHECK(segment != nullptr);
    if (segment == nullptr) return 0;
    FUZZ_CHECK(segment->GetFileIndex() == i);
    FUZZ_CHECK(segment->GetNotes().size() <= CKestruneFile::kNotesChars + 1);  // the whole field
    (void)segment->GetStartTime().GetTicks();
    const uint64_t at = segment->GetDataOffset();
    const uint32_t length = segment->GetDataLength();
    FUZZ_CHECK(at + length <= size);

    FUZZ_CHECK(reader.OpenSegmentData(i));
    FUZZ_CHECK(ReadStretch(reader, data, size, at) == length);

    const uint32_t duration = segment->GetDuration();
    for (const uint32_t offsetMs : {0u, duration / 2, duration, duration + 1}) {
      for (const uint32_t lengthMs : {0u, 500u, duration, 0xFFFFFFFFu}) {
        uint32_t groupBytes = 0;
        if (!reader.OpenSegment(i, offsetMs, lengthMs, &groupBytes)) {
          FUZZ_CHECK(!reader.ErrorString().empty());
          continue;
        }
        FUZZ_CHECK(groupBytes == segment->GetFormat().GetGroupBytes());
        // A stretch starts on a frame group of the segment and stays inside it.
        const uint64_t skip = std::min<uint64_t>(segment->GetFormat().GetBytesForMs(offsetMs, false), length);
        FUZZ_CHECK(ReadStretch(reader, data, size, at + skip) <= length - skip);
      }
    }
  }
  FUZZ_CHECK(reader.GetSegment(reader.GetCount()) == nullptr);
  FUZZ_CHECK(!reader.OpenSegmentData(reader.GetCount()));
  return 0;
}
