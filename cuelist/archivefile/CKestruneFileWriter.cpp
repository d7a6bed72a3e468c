/*
 * Writes an archive in two phases: audio bytes are appended in order as they arrive, while each
 * segment's header (data offset, start time, format, notes) waits in memory. BeginSegment seals
 * the previous segment with its byte count and opens a new one at the current end of the data.
 * Write appends bytes to the open file. Close seals the last segment, appends the index block
 * (file header plus every segment header), a trailer holding the index size, then syncs and
 * closes. The first error text is kept and failed_ latches after a write failure, so Close reports
 * failure even when the index itself was written.
 */
#include "cuelist/archivefile/CKestruneFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "cuelist/archivefile/ArchiveNumbers.h"
#include "foundation/TickCount.h"

// The result of Close is dropped here, so a caller that needs to know whether the file is complete
// must call Close itself.
CKestruneFileWriter::~CKestruneFileWriter() { (void)Close(); }

bool CKestruneFileWriter::Open(const std::string& path, std::string_view serverAddress) {
  // Replaces any existing file; the mode is still filtered by the process umask.
  return OpenFile(path, serverAddress, O_CREAT | O_TRUNC, 0666);
}

bool CKestruneFileWriter::OpenNew(const std::string& path, std::string_view serverAddress) {
  // Fails if the path already exists or is a symbolic link, so an existing file is never
  // overwritten or followed.
  return OpenFile(path, serverAddress, O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
}

bool CKestruneFileWriter::OpenFile(const std::string& path, std::string_view serverAddress,
                                   int flags, unsigned mode) {
  (void)Close();
  throughputBytes_.store(0, std::memory_order_relaxed);
  running_ = true;
  startTick_ = lastTick_ = GetTickCountMs();
  // The address is cut to the width the file header can hold.
  serverAddress_ = std::string(CutText(serverAddress, kServerAddressChars));
  runningOffset_ = 0;
  segmentBytes_ = 0;
  failed_ = false;
  error_.clear();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, mode);
  if (fd_ < 0) SetError(std::strerror(errno));
  return fd_ >= 0;
}

void CKestruneFileWriter::SetError(std::string text) {
  // The first failure is the one that explains the rest.
  if (error_.empty()) error_ = std::move(text);
}

bool CKestruneFileWriter::BeginSegment(const CLoggerSegmentEntry& entry,
                                       const AudioSegmentInfo& info) {
  // Any open segment is sealed first, so segments never overlap and each one's length is what was
  // written since its BeginSegment.
  EndSegment();
  segmentBytes_ = 0;
  SegmentHeader header;
  // The new segment starts where the next Write will land.
  header.dataOffset = runningOffset_;
  RelativeTime start;
  (void)start.SetTicks(info.startTicks);
  header.startPacked = start.GetPacked();
  header.selectionLengthMs = entry.GetLength();
  header.bitrateCode = info.format.bitrateCode;
  header.sampleRate = info.format.sampleRate;
  header.formatByte = info.format.formatByte;
  header.skimByte = entry.IsSkim() ? '1' : '0';
  header.notes = std::string(CutText(entry.GetNotes(), kNotesChars));
  current_ = std::move(header);
  return true;
}

bool CKestruneFileWriter::WriteAll(const uint8_t* data, size_t size, size_t& written) {
  written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd_, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns zero sets no errno, so the message names the absolute file offset
      // where writing stopped.
      SetError(n < 0 ? std::strerror(errno) : "nothing written at byte " + std::to_string(runningOffset_ + written));
      return false;
    }
    written += size_t(n);
  }
  return true;
}

bool CKestruneFileWriter::Write(const void* data, uint32_t size) {
  if (fd_ < 0) {
    SetError("no file is open");
    return false;
  }
  // Counted before the checks, so GetRate includes bytes that were then refused.
  throughputBytes_.fetch_add(size, std::memory_order_relaxed);
  // Offsets and lengths are 32-bit numbers in the index; data beyond that cannot be described.
  if (size > std::numeric_limits<uint32_t>::max() - runningOffset_) {
    SetError("more than 4 GiB of audio cannot be described in the index");
    failed_ = true;
    return false;
  }
  size_t written = 0;
  if (!WriteAll(static_cast<const uint8_t*>(data), size, written)) {
    failed_ = true;
    // Drop the partial bytes so later segments still start where the index will say they do.
    if (written > 0) (void)::lseek(fd_, off_t(runningOffset_), SEEK_SET);
    return false;
  }
  // Both counters move only after a full write, so a failed block is left out of the segment
  // length and out of later offsets.
  segmentBytes_ += size;
  runningOffset_ += size;
  return true;
}

void CKestruneFileWriter::EndSegment() {
  if (!current_) return;
  current_->dataLength = segmentBytes_;
  headers_.push_back(std::move(*current_));
  current_.reset();
}

bool CKestruneFileWriter::Close() {
  if (fd_ < 0) return false;
  running_ = false;
  lastTick_ = GetTickCountMs();
  EndSegment();

  // The block is assembled in memory and written at once; S counts only the records that were
  // written in full, so a short write still leaves a trailer that describes what is there.
  const size_t count = headers_.size();
  // Example: with three segments the block is kFileHeaderBytes + 3 * kSegmentHeaderBytes bytes.
  std::vector<uint8_t> block(kFileHeaderBytes + count * kSegmentHeaderBytes);
  ByteWriter blockOut(block.data(), block.size());
  EncodeFileHeader(blockOut, uint32_t(count), serverAddress_);
  for (const SegmentHeader& header : headers_) header.Encode(blockOut);
  headers_.clear();
  size_t written = 0;
  bool ok = WriteAll(block.data(), block.size(), written);
  uint64_t indexBytes = kTrailerBytes;
  // Example: if the header and 2.5 records landed, indexBytes is kTrailerBytes + kFileHeaderBytes
  // + 2 * kSegmentHeaderBytes; the half record is not counted.
  if (written >= kFileHeaderBytes) {
    indexBytes += kFileHeaderBytes +
                  (written - kFileHeaderBytes) / kSegmentHeaderBytes * kSegmentHeaderBytes;
  }
  uint8_t trailer[kTrailerBytes];
  ByteWriter trailerOut(trailer, sizeof trailer);
  EncodeTrailer(trailerOut, uint32_t(indexBytes));
  // The trailer is written even after a failed block, so the file still ends with a size that
  // covers only whole records.
  ok = WriteAll(trailer, sizeof trailer, written) && ok;

  // A full disk may only show when the data is flushed; special files cannot be synced.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    SetError(std::strerror(errno));
    ok = false;
  }
  if (::close(fd_) != 0) {
    SetError(std::strerror(errno));
    ok = false;
  }
  // The descriptor is given up even when close fails, so a second Close returns false at once.
  fd_ = -1;
  return ok && !failed_;
}

double CKestruneFileWriter::GetRate() {
  const uint64_t bytes = throughputBytes_.load(std::memory_order_relaxed);
  if (bytes == 0) return 0.0;
  // After Close the end tick stays frozen, so the rate stops changing.
  if (running_) lastTick_ = GetTickCountMs();
  const uint32_t elapsed = lastTick_ - startTick_;
  // Bits per millisecond, which equals kilobits per second; the +1 keeps a zero elapsed time from
  // dividing by zero. Example: 16000 bytes over 999 ms gives 128000 / 1000 = 128.
  return double(bytes) * 8.0 / (double(elapsed) + 1.0);
}
