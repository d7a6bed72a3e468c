/*
 * Lays out the archive file's fixed-size records: segment headers, the file header and the
 * trailer. Each is built from five- and ten-byte numbers at fixed offsets in a zeroed buffer. Text
 * fields are cut to their byte limit at a UTF-8 boundary and end at the zero fill, not at a stored
 * terminator.
 */
#include "cuelist/archivefile/CKestruneFile.h"

#include <cstring>

#include "cuelist/archivefile/ArchiveNumbers.h"

namespace {

// Field positions inside a SegmentHeader.
constexpr size_t kDataOffsetAt = 0;
constexpr size_t kDataLengthAt = 5;
// Each field follows the previous one. start is a ten-byte field, so 10 + 10 places selection at
// 20.
constexpr size_t kStartAt = 10;
constexpr size_t kSelectionAt = 20;
constexpr size_t kBitrateAt = 25;
constexpr size_t kSampleRateAt = 30;
constexpr size_t kFormatAt = 35;
constexpr size_t kReserved1At = 45;
constexpr size_t kReserved2At = 50;
constexpr size_t kSkimAt = 55;
// skim is one raw byte at 55, so the notes begin at 56.
constexpr size_t kNotesAt = 56;
constexpr size_t kNotesField = 128;

constexpr size_t kCountAt = 5;
constexpr size_t kServerAt = 10;

}  // namespace

std::string_view CKestruneFile::CutText(std::string_view text, size_t maxBytes) {
  // Text past an embedded zero is dropped first, since a stored field ends at its first zero
  // anyway.
  text = text.substr(0, text.find('\0'));
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  // Step back over UTF-8 continuation bytes so the stored text stays valid.
  while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void CKestruneFile::SegmentHeader::Encode(uint8_t* out) const {
  // Zeroing first leaves the unused notes bytes zero, which ends the notes when Decode reads them.
  std::memset(out, 0, kSegmentHeaderBytes);
  PutNumber5(out + kDataOffsetAt, dataOffset);
  PutNumber5(out + kDataLengthAt, dataLength);
  PutNumber10(out + kStartAt, startPacked);
  PutNumber5(out + kSelectionAt, selectionLengthMs);
  PutNumber5(out + kBitrateAt, bitrateCode);
  PutNumber5(out + kSampleRateAt, sampleRate);
  PutNumber5(out + kFormatAt, formatByte);
  PutNumber5(out + kReserved1At, reserved1);
  PutNumber5(out + kReserved2At, reserved2);
  out[kSkimAt] = skimByte;
  const std::string_view text = CutText(notes, kNotesChars);
  std::memcpy(out + kNotesAt, text.data(), text.size());
}

CKestruneFile::SegmentHeader CKestruneFile::SegmentHeader::Decode(const uint8_t* in) {
  SegmentHeader h;
  h.dataOffset = GetNumber5(in + kDataOffsetAt);
  h.dataLength = GetNumber5(in + kDataLengthAt);
  h.startPacked = GetNumber10(in + kStartAt);
  h.selectionLengthMs = GetNumber5(in + kSelectionAt);
  h.bitrateCode = GetNumber5(in + kBitrateAt);
  h.sampleRate = GetNumber5(in + kSampleRateAt);
  h.formatByte = GetNumber5(in + kFormatAt);
  h.reserved1 = GetNumber5(in + kReserved1At);
  h.reserved2 = GetNumber5(in + kReserved2At);
  h.skimByte = in[kSkimAt];
  const char* notes = reinterpret_cast<const char*>(in + kNotesAt);
  h.notes.assign(notes, strnlen(notes, kNotesField));
  return h;
}

void CKestruneFile::EncodeFileHeader(uint8_t* out, uint32_t count, std::string_view serverAddress) {
  std::memset(out, 0, kFileHeaderBytes);
  PutNumber5(out, 1);
  PutNumber5(out + kCountAt, count);
  const std::string_view text = CutText(serverAddress, kServerAddressChars);
  std::memcpy(out + kServerAt, text.data(), text.size());
}

uint32_t CKestruneFile::DecodeFileHeaderCount(const uint8_t* in) { return GetNumber5(in + kCountAt); }

void CKestruneFile::EncodeTrailer(uint8_t* out, uint32_t indexBytes) {
  PutNumber5(out, indexBytes);
  // The index byte count is stored twice, the second copy XORed with kTrailerKey, so DecodeTrailer
  // can tell a trailer from other bytes.
  PutNumber5(out + 5, indexBytes ^ kTrailerKey);
}

bool CKestruneFile::DecodeTrailer(const uint8_t* in, uint32_t& indexBytes) {
  indexBytes = GetNumber5(in);
  return (indexBytes ^ kTrailerKey) == GetNumber5(in + 5);
}
