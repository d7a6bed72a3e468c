#include "cuelist/archivefile/CKestruneFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

bool ReadAt(int fd, uint64_t offset, uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Headers are read in batches so a large index costs few system calls and little memory.
constexpr size_t kHeadersPerBatch = 512;

}  // namespace

CKestruneFileReader::~CKestruneFileReader() { Close(); }

void CKestruneFileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  segments_.clear();
  segments_.shrink_to_fit();
  current_ = nullptr;
  position_ = remaining_ = 0;
}

bool CKestruneFileReader::Open(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || !ReadIndex(uint64_t(st.st_size))) {
    Close();
    return false;
  }
  return true;
}

bool CKestruneFileReader::ReadIndex(uint64_t fileSize) {
  uint8_t trailer[kTrailerBytes];
  uint32_t indexBytes = 0;
  if (fileSize < kTrailerBytes || !ReadAt(fd_, fileSize - kTrailerBytes, trailer, kTrailerBytes) ||
      !DecodeTrailer(trailer, indexBytes)) {
    return false;
  }
  // The count in the file header is trusted only when it fills the index block exactly, and the
  // block must lie inside the file; a damaged or hostile count is refused before any allocation.
  constexpr uint32_t kFixedBytes = kFileHeaderBytes + kTrailerBytes;
  if (indexBytes < kFixedBytes || indexBytes > fileSize ||
      (indexBytes - kFixedBytes) % kSegmentHeaderBytes != 0) {
    return false;
  }
  const uint64_t indexAt = fileSize - indexBytes;
  uint8_t fileHeader[kFileHeaderBytes];
  if (!ReadAt(fd_, indexAt, fileHeader, kFileHeaderBytes)) return false;
  const uint32_t count = DecodeFileHeaderCount(fileHeader);
  if (count != (indexBytes - kFixedBytes) / kSegmentHeaderBytes) return false;

  segments_.reserve(count);
  std::vector<uint8_t> batch(std::min<size_t>(count, kHeadersPerBatch) * kSegmentHeaderBytes);
  for (uint32_t first = 0; first < count; first += kHeadersPerBatch) {
    const uint32_t n = std::min<uint32_t>(count - first, kHeadersPerBatch);
    if (!ReadAt(fd_, indexAt + kFileHeaderBytes + uint64_t(first) * kSegmentHeaderBytes,
                batch.data(), size_t(n) * kSegmentHeaderBytes)) {
      return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
      SegmentHeader h = SegmentHeader::Decode(batch.data() + size_t(i) * kSegmentHeaderBytes);
      // Every segment's bytes must lie in the data part, in front of the index block.
      if (uint64_t(h.dataOffset) + h.dataLength > indexAt) return false;
      Mp3StreamFormat format;
      format.bitrateCode = uint16_t(h.bitrateCode);
      format.sampleRate = uint16_t(h.sampleRate);
      format.formatByte = uint8_t(h.formatByte);
      RelativeTime start;
      // A start the time value refuses reads as the zero time; the audio stays playable.
      (void)start.SetPacked(h.startPacked);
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
  current_ = GetSegment(index);
  remaining_ = 0;
  if (!current_ || fd_ < 0) return false;
  const Mp3StreamFormat& format = current_->GetFormat();
  const uint32_t groupBytes = format.GetGroupBytes();
  // Without a format there is no frame layout to position on (and the arithmetic would divide
  // by zero).
  if (groupBytes == 0) return false;
  if (offsetMs > current_->GetDuration()) return false;
  const uint32_t minimumMs =
      uint32_t(format.GetGroupDurationMs()) * (4 / format.GetFramesPerGroup());
  if (lengthMs < minimumMs) return false;
  const uint64_t skip = std::min<uint64_t>(format.GetBytesForMs(offsetMs, false),
                                           current_->GetDataLength());
  position_ = current_->GetDataOffset() + skip;
  remaining_ = std::min<uint64_t>(format.GetBytesForMs(lengthMs, true),
                                  current_->GetDataLength() - skip);
  if (groupBytesOut) *groupBytesOut = groupBytes;
  return true;
}

bool CKestruneFileReader::OpenSegmentData(int index) {
  current_ = GetSegment(index);
  remaining_ = 0;
  if (!current_ || fd_ < 0) return false;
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
  if (n <= 0) return 0;
  position_ += uint64_t(n);
  remaining_ -= uint64_t(n);
  return uint32_t(n);
}
