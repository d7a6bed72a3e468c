#include "archivefile/CKestruneFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "archivefile/ArchiveNumbers.h"
#include "foundation/TickCount.h"
#include "segments/Mp3StreamFormat.h"

namespace kestrune {

CKestruneFileWriter::~CKestruneFileWriter() { (void)Close(); }

bool CKestruneFileWriter::Open(const std::string& path, std::string_view serverAddress,
                               const AtomicOutputFile::Options& options) {
  (void)Close();
  throughputBytes_.store(0, std::memory_order_relaxed);
  running_ = true;
  startTick_ = lastTick_ = GetTickCountMs();
  serverAddress_ = std::string(CutText(serverAddress, kServerAddressChars));
  runningOffset_ = 0;
  segmentBytes_ = 0;
  failed_ = false;
  error_.clear();
  kept_.clear();
  indexedSegments_ = 0;
  fileBytes_ = 0;
  if (const Result<> opened = file_.Open(path, options); !opened) {
    SetError(opened.Reason());
    return false;
  }
  fd_ = file_.Fd();
  return true;
}

bool CKestruneFileWriter::OpenNew(const std::string& path, std::string_view serverAddress) {
  return Open(path, serverAddress, kPrivateFile);
}

void CKestruneFileWriter::SetError(std::string text) {
  // The first failure is the one that explains the rest.
  if (error_.empty()) error_ = std::move(text);
}

bool CKestruneFileWriter::BeginSegment(const CLoggerSegmentEntry& entry,
                                       const AudioSegmentInfo& info) {
  EndSegment();
  segmentBytes_ = 0;
  SegmentHeader header;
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
  throughputBytes_.fetch_add(size, std::memory_order_relaxed);
  // After a failure nothing more is written: bytes after a dropped piece would no longer be
  // whole frames where the index says they are.
  if (failed_) return false;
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

bool CKestruneFileWriter::Close(Partial partial) { return Finish(false, partial); }

bool CKestruneFileWriter::CloseUnfinished(Partial partial) { return Finish(true, partial); }

void CKestruneFileWriter::Discard() {
  if (fd_ < 0) return;
  running_ = false;
  lastTick_ = GetTickCountMs();
  headers_.clear();
  current_.reset();
  file_.Abandon();
  fd_ = -1;
}

namespace {

// The bytes of whole frame groups in `bytes` of a segment; 0 when its format is unknown.
uint32_t WholeGroups(const CKestruneFile::SegmentHeader& header, uint64_t bytes) {
  const Mp3StreamFormat format{uint16_t(header.bitrateCode), uint16_t(header.sampleRate), uint8_t(header.formatByte)};
  const uint32_t group = format.GetGroupBytes();
  if (group == 0) return 0;
  return uint32_t(bytes / group * group);
}

}  // namespace

uint32_t CKestruneFileWriter::DataEnd() const {
  if (headers_.empty()) return 0;
  return headers_.back().dataOffset + headers_.back().dataLength;
}

void CKestruneFileWriter::CutBack(uint64_t bytes) {
  while (bytes > 0 && !headers_.empty()) {
    SegmentHeader& last = headers_.back();
    if (bytes < last.dataLength) {
      const uint32_t kept = WholeGroups(last, last.dataLength - bytes);
      if (kept > 0) {
        last.dataLength = kept;
        return;
      }
    }
    // The whole segment goes, and its record with it.
    bytes -= std::min<uint64_t>(bytes, uint64_t(last.dataLength) + kSegmentHeaderBytes);
    headers_.pop_back();
  }
}

bool CKestruneFileWriter::WriteIndex(uint32_t dataEnd, bool& indexWritten) {
  // The index goes right behind the data; whatever lies beyond (a piece of a failed write, an
  // index that did not fit) is cut off first. When the disk or the file size limit leaves no
  // room for the index, audio is given up from the end until it fits, so that the file stays
  // an archive audio file with an index of what it holds.
  bool ok = true;
  indexWritten = false;
  constexpr int kAttempts = 64;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    (void)::ftruncate(fd_, off_t(dataEnd));  // not possible on special files: no matter
    if (::lseek(fd_, off_t(dataEnd), SEEK_SET) < 0) {
      SetError(std::strerror(errno));
      ok = false;
      break;
    }
    const size_t count = headers_.size();
    const size_t blockBytes = kFileHeaderBytes + count * kSegmentHeaderBytes + kTrailerBytes;
    std::vector<uint8_t> block(blockBytes);
    ByteWriter out(block.data(), block.size());
    EncodeFileHeader(out, uint32_t(count), serverAddress_);
    for (const SegmentHeader& header : headers_) header.Encode(out);
    EncodeTrailer(out, uint32_t(blockBytes));
    size_t written = 0;
    if (WriteAll(block.data(), block.size(), written)) {
      indexWritten = true;
      indexedSegments_ = int(count);
      fileBytes_ = uint64_t(dataEnd) + blockBytes;
      break;
    }
    ok = false;
    if (headers_.empty()) break;  // no room even for an empty index
    CutBack(std::max<uint64_t>(blockBytes - written, 1));
    dataEnd = DataEnd();
  }
  headers_.clear();
  // Without an index the file is plain MP3, never something that looks like half an archive.
  if (!indexWritten) {
    (void)::ftruncate(fd_, off_t(dataEnd));
    fileBytes_ = dataEnd;
  }
  return ok;
}

bool CKestruneFileWriter::Finish(bool unfinished, Partial partial) {
  if (fd_ < 0) return false;
  running_ = false;
  lastTick_ = GetTickCountMs();
  // A segment still open was cut short; one ended before came whole.
  const size_t cut = current_ ? headers_.size() : SIZE_MAX;
  EndSegment();

  uint32_t dataEnd = runningOffset_;
  if (unfinished || failed_) {
    // Segments that got no audio say nothing, and one cut short (or by a failed write) keeps
    // its whole frame groups.
    while (!headers_.empty() && headers_.back().dataLength == 0) headers_.pop_back();
    if (!headers_.empty() && (failed_ || headers_.size() - 1 == cut)) {
      SegmentHeader& last = headers_.back();
      const uint32_t kept = WholeGroups(last, last.dataLength);
      if (kept > 0) last.dataLength = kept;
    }
    dataEnd = DataEnd();
  }
  if (partial == Partial::kRemove && (unfinished || failed_)) {
    Discard();
    return unfinished && !failed_;
  }

  bool indexWritten = false;
  bool ok = WriteIndex(dataEnd, indexWritten);
  // A full disk may only show when the data is flushed; special files cannot be synced.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    SetError(std::strerror(errno));
    ok = false;
  }
  fd_ = -1;
  const bool whole = ok && !failed_ && !unfinished;
  if (!whole && partial == Partial::kRemove) {
    file_.Abandon();
    return false;
  }
  if (const Result<> kept = whole ? file_.Commit() : file_.KeepPartial(); !kept) {
    SetError(kept.Reason());
    return false;
  }
  kept_ = file_.KeptPath();
  return ok && !failed_;
}

double CKestruneFileWriter::GetRate() {
  const uint64_t bytes = throughputBytes_.load(std::memory_order_relaxed);
  if (bytes == 0) return 0.0;
  if (running_) lastTick_ = GetTickCountMs();
  const uint32_t elapsed = lastTick_ - startTick_;
  return double(bytes) * 8.0 / (double(elapsed) + 1.0);
}

}  // namespace kestrune
