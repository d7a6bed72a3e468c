/*
 * Encodes and decodes the three fixed-size records of the archive index through byte cursors, and
 * trims texts so that they fit their fields. The static_asserts tie each record size to the sum of
 * its fields.
 */
#include "archivefile/CKestruneFile.h"

#include "archivefile/ArchiveNumbers.h"

namespace kestrune {

namespace {

// Bytes of the SegmentHeader that no field uses (between the format byte and reserved1).
constexpr size_t kUnusedBytes = 5;
// The notes field holds up to kNotesChars bytes and their terminating NUL; the server address
// field likewise.
constexpr size_t kNotesField = CKestruneFile::kNotesChars + 1;
constexpr size_t kServerField = CKestruneFile::kServerAddressChars + 1;

// 8*5 + 10 + 5 + 1 + 128 = 184; the file header below is 2*5 + 33 = 43 bytes and the trailer 2*5 =
// 10.
static_assert(CKestruneFile::kSegmentHeaderBytes ==
              8 * kNumber5Bytes + kNumber10Bytes + kUnusedBytes + 1 + kNotesField);
static_assert(CKestruneFile::kFileHeaderBytes == 2 * kNumber5Bytes + kServerField);
static_assert(CKestruneFile::kTrailerBytes == 2 * kNumber5Bytes);

}  // namespace

std::string_view CKestruneFile::CutText(std::string_view text, size_t maxBytes) {
  // Everything from the first NUL on is dropped before the length is measured.
  text = text.substr(0, text.find('\0'));
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  // Step back over UTF-8 continuation bytes so the stored text stays valid.
  while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void CKestruneFile::SegmentHeader::Encode(ByteWriter& out) const {
  PutNumber5(out, dataOffset);
  PutNumber5(out, dataLength);
  PutNumber10(out, startPacked);
  PutNumber5(out, selectionLengthMs);
  PutNumber5(out, bitrateCode);
  PutNumber5(out, sampleRate);
  PutNumber5(out, formatByte);
  // The unused bytes are written as zeros and skipped on reading, so nothing they hold is ever
  // kept.
  out.Zeros(kUnusedBytes);
  PutNumber5(out, reserved1);
  PutNumber5(out, reserved2);
  // A single raw byte here, not a 5-byte number.
  out.U8(skimByte);
  out.Text(CutText(notes, kNotesChars), kNotesField);
}

CKestruneFile::SegmentHeader CKestruneFile::SegmentHeader::Decode(ByteReader& in) {
  SegmentHeader h;
  h.dataOffset = GetNumber5(in);
  h.dataLength = GetNumber5(in);
  h.startPacked = GetNumber10(in);
  h.selectionLengthMs = GetNumber5(in);
  h.bitrateCode = GetNumber5(in);
  h.sampleRate = GetNumber5(in);
  h.formatByte = GetNumber5(in);
  in.Skip(kUnusedBytes);
  h.reserved1 = GetNumber5(in);
  h.reserved2 = GetNumber5(in);
  h.skimByte = in.U8();
  h.notes = in.Text(kNotesField);
  return h;
}

void CKestruneFile::EncodeFileHeader(ByteWriter& out, uint32_t count, std::string_view serverAddress) {
  PutNumber5(out, 1);
  PutNumber5(out, count);
  out.Text(CutText(serverAddress, kServerAddressChars), kServerField);
}

uint32_t CKestruneFile::DecodeFileHeaderCount(ByteReader& in) {
  // The leading number is skipped without a check, and the server address is not read back.
  in.Skip(kNumber5Bytes);
  const uint32_t count = GetNumber5(in);
  in.Skip(kServerField);
  return count;
}

void CKestruneFile::EncodeTrailer(ByteWriter& out, uint32_t indexBytes) {
  PutNumber5(out, indexBytes);
  // The second number is the first XORed with kTrailerKey, which DecodeTrailer recomputes to
  // recognise the file.
  PutNumber5(out, indexBytes ^ kTrailerKey);
}

bool CKestruneFile::DecodeTrailer(ByteReader& in, uint32_t& indexBytes) {
  indexBytes = GetNumber5(in);
  const uint32_t check = GetNumber5(in);
  return in.Ok() && (indexBytes ^ kTrailerKey) == check;
}

}  // namespace kestrune
