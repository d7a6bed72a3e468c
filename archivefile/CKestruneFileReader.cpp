/*
 * Reads an archive audio file through one descriptor. Open checks the trailer and the index block
 * with positioned reads (ReadAt) and turns each record into a CFileSegment held in segments_.
 * OpenSegment or OpenSegmentData then set position_ and remaining_ to a stretch of one segment's
 * bytes, which Read hands out in pieces. Every failure goes through Failed, which stores the text
 * for ErrorString() and returns false. Close, run at the start of Open, after a failed Open and by
 * the destructor, drops the descriptor, the segments and the current stretch but keeps the error
 * text.
 */
#include "archivefile/CKestruneFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestrune {

namespace {

// Headers are read in batches so a large index costs few system calls and little memory.
constexpr size_t kHeadersPerBatch = 512;

}  // namespace

CKestruneFileReader::~CKestruneFileReader() { Close(); }

void CKestruneFileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  segments_.clear();
  // Frees the capacity too, so the memory of a large index is not kept after Close.
  segments_.shrink_to_fit();
  // Pointers returned by GetSegment point into segments_ and are no longer valid after this.
  current_ = nullptr;
  position_ = remaining_ = 0;
}

bool CKestruneFileReader::Failed(std::string text) {
  error_ = std::move(text);
  return false;
}

bool CKestruneFileReader::Open(const std::string& path) {
  Close();
  // Close keeps the error text, so it is cleared here instead.
  error_.clear();
  // O_NONBLOCK keeps open from waiting on a FIFO; anything but a regular file is then refused
  // after fstat.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return Failed(std::strerror(errno));
  struct stat st {};
  bool ok = false;
  if (::fstat(fd_, &st) != 0) {
    (void)Failed(std::strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    (void)Failed("not a regular file");
  } else {
    ok = ReadIndex(uint64_t(st.st_size));
  }
  if (!ok) {
    Close();
    return false;
  }
  return true;
}

bool CKestruneFileReader::ReadAt(uint64_t offset, uint8_t* out, size_t size, const char* what) {
  size_t done = 0;
  while (done < size) {
    // pread leaves the file offset alone. A short read continues from where it stopped, EINTR
    // retries, and 0 means the file ended before size bytes.
    const ssize_t n = ::pread(fd_, out + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(std::string("cannot read the ") + what + ": " + std::strerror(errno));
    if (n == 0) return Failed("truncated " + std::string(what) + " at byte " + std::to_string(offset + done));
    done += size_t(n);
  }
  return true;
}

bool CKestruneFileReader::ReadIndex(uint64_t fileSize) {
  if (fileSize < kTrailerBytes) {
    return Failed("too short for an archive index (" + std::to_string(fileSize) + " bytes)");
  }
  uint8_t trailer[kTrailerBytes];
  if (!ReadAt(fileSize - kTrailerBytes, trailer, kTrailerBytes, "trailer")) return false;
  ByteReader trailerIn(trailer, sizeof trailer);
  uint32_t indexBytes = 0;
  if (!DecodeTrailer(trailerIn, indexBytes)) return Failed("no archive index trailer at its end");
  // The count in the file header is trusted only when it fills the index block exactly, and the
  // block must lie inside the file; a damaged or hostile count is refused before any allocation.
  constexpr uint32_t kFixedBytes = kFileHeaderBytes + kTrailerBytes;
  // For two segments a valid indexBytes is 43 + 2*184 + 10 = 421. That is at least 53 and no
  // larger than the file, and 421 - 53 = 368 is a whole number of 184-byte records.
  if (indexBytes < kFixedBytes || indexBytes > fileSize) {
    return Failed("an index block of " + std::to_string(indexBytes) + " bytes cannot lie in a file of " +
                  std::to_string(fileSize) + " bytes");
  }
  if ((indexBytes - kFixedBytes) % kSegmentHeaderBytes != 0) {
    return Failed("an index block of " + std::to_string(indexBytes) + " bytes does not hold whole segment records");
  }
  // The index block is the last indexBytes bytes of the file; the data part is everything in front
  // of it.
  const uint64_t indexAt = fileSize - indexBytes;
  uint8_t fileHeader[kFileHeaderBytes];
  if (!ReadAt(indexAt, fileHeader, kFileHeaderBytes, "index")) return false;
  ByteReader headerIn(fileHeader, sizeof fileHeader);
  const uint32_t count = DecodeFileHeaderCount(headerIn);
  const uint32_t room = (indexBytes - kFixedBytes) / kSegmentHeaderBytes;
  // With room for 2, a header claiming 3 segments is refused here, before reserve allocates
  // anything.
  if (count != room) {
    return Failed("a segment count of " + std::to_string(count) + " in an index block with room for " +
                  std::to_string(room));
  }

  segments_.reserve(count);
  // One buffer, sized for the first batch, is reused for every batch. For 1000 segments the loop
  // reads 512 and then 488 records; for 0 the buffer is empty and the loop does not run.
  std::vector<uint8_t> batch(std::min<size_t>(count, kHeadersPerBatch) * kSegmentHeaderBytes);
  for (uint32_t first = 0; first < count; first += kHeadersPerBatch) {
    const uint32_t n = std::min<uint32_t>(count - first, kHeadersPerBatch);
    const uint64_t batchAt = indexAt + kFileHeaderBytes + uint64_t(first) * kSegmentHeaderBytes;
    if (!ReadAt(batchAt, batch.data(), size_t(n) * kSegmentHeaderBytes, "index")) return false;
    ByteReader in(batch.data(), size_t(n) * kSegmentHeaderBytes);
    for (uint32_t i = 0; i < n; ++i) {
      SegmentHeader h = SegmentHeader::Decode(in);
      // FailedAt() counts from the start of this batch, so batchAt turns it into a file offset.
      if (!in.Ok()) return Failed("truncated index at byte " + std::to_string(batchAt + in.FailedAt()));
      // Every segment's bytes must lie in the data part, in front of the index block.
      if (uint64_t(h.dataOffset) + h.dataLength > indexAt) {
        return Failed("segment " + std::to_string(first + i) + " (bytes " + std::to_string(h.dataOffset) +
                      " to " + std::to_string(uint64_t(h.dataOffset) + h.dataLength) +
                      ") reaches into the index at byte " + std::to_string(indexAt));
      }
      Mp3StreamFormat format;
      format.bitrateCode = uint16_t(h.bitrateCode);
      format.sampleRate = uint16_t(h.sampleRate);
      format.formatByte = uint8_t(h.formatByte);
      RelativeTime start;
      // A start the time value refuses reads as the zero time; the audio stays playable.
      (void)start.SetPacked(h.startPacked);
      // A segment's index is its place in the file; only the byte '1' marks it as skim.
      segments_.emplace_back(int(first + i), h.dataLength, format, h.reserved1, h.reserved2,
                             h.skimByte == '1', start, h.dataOffset, std::move(h.notes));
    }
  }
  return true;
}

const CFileSegment* CKestruneFileReader::GetSegment(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &segments_[size_t(index)];
}

bool CKestruneFileReader::OpenSegment(int index, uint32_t offsetMs, uint32_t lengthMs,
                                      uint32_t* groupBytesOut) {
  error_.clear();
  current_ = GetSegment(index);
  // remaining_ is zeroed before the checks, so after a refusal Read delivers nothing.
  remaining_ = 0;
  if (!current_ || fd_ < 0) return Failed("no segment " + std::to_string(index));
  const Mp3StreamFormat& format = current_->GetFormat();
  const uint32_t groupBytes = format.GetGroupBytes();
  // Without a format there is no frame layout to position on (and the arithmetic would divide
  // by zero).
  if (groupBytes == 0) return Failed("segment " + std::to_string(index) + " has no usable stream format");
  if (offsetMs > current_->GetDuration()) {
    return Failed("an offset of " + std::to_string(offsetMs) + " ms lies beyond the segment's end");
  }
  const uint32_t minimumMs = uint32_t(format.GetGroupDurationMs()) * (4 / format.GetFramesPerGroup());
  if (lengthMs < minimumMs) {
    return Failed("a length of " + std::to_string(lengthMs) + " ms is shorter than " + std::to_string(minimumMs) +
                  " ms");
  }
  // The skip is capped at the data length, so the subtraction two lines down cannot go below zero.
  const uint64_t skip = std::min<uint64_t>(format.GetBytesForMs(offsetMs, false), current_->GetDataLength());
  position_ = current_->GetDataOffset() + skip;
  remaining_ = std::min<uint64_t>(format.GetBytesForMs(lengthMs, true), current_->GetDataLength() - skip);
  if (groupBytesOut) *groupBytesOut = groupBytes;
  return true;
}

bool CKestruneFileReader::OpenSegmentData(int index) {
  error_.clear();
  current_ = GetSegment(index);
  remaining_ = 0;
  if (!current_ || fd_ < 0) return Failed("no segment " + std::to_string(index));
  position_ = current_->GetDataOffset();
  remaining_ = current_->GetDataLength();
  return true;
}

uint32_t CKestruneFileReader::Read(void* buffer, uint32_t size) {
  if (!current_ || fd_ < 0 || remaining_ == 0 || size == 0) return 0;
  const size_t want = size_t(std::min<uint64_t>(size, remaining_));
  ssize_t n;
  do {
    n = ::pread(fd_, buffer, want, off_t(position_));
  } while (n < 0 && errno == EINTR);
  // An error and an early end of file both end the stretch: remaining_ becomes 0, so later calls
  // return 0 at once.
  if (n <= 0) {
    (void)Failed(n < 0 ? std::string(std::strerror(errno)) : "truncated segment data at byte " + std::to_string(position_));
    remaining_ = 0;
    return 0;
  }
  // Fewer bytes than asked may come back; position_ and remaining_ move by exactly that many.
  position_ += uint64_t(n);
  remaining_ -= uint64_t(n);
  return uint32_t(n);
}

}  // namespace kestrune
