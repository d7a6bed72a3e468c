// Layout of the archive audio file (.ap3, and .mp3 files written by the player): the MP3 bytes
// of every segment back to back from offset 0, then the index block: a 43-byte file header, one
// 184-byte SegmentHeader per segment and a 10-byte trailer whose two numbers are the block size
// S and S ^ 0x0A5A5A5A. The shared base of the writer and the reader; plain functions on byte
// cursors, usable from any thread. Each Encode writes and each Decode reads exactly its record's
// size; a cursor without room for it fails (and stays failed), which the caller checks once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/ByteReader.h"
#include "foundation/ByteWriter.h"

namespace kestrune {

class CKestruneFile {
 public:
  static constexpr uint32_t kFileHeaderBytes = 43;
  static constexpr uint32_t kSegmentHeaderBytes = 184;
  static constexpr uint32_t kTrailerBytes = 10;
  static constexpr uint32_t kTrailerKey = 0x0A5A5A5A;
  static constexpr size_t kServerAddressChars = 32;
  static constexpr size_t kNotesChars = 127;

  // One segment's record in the index. A new record is all zero, as on disk.
  struct SegmentHeader {
    uint32_t dataOffset = 0;         // file position of the segment's first MP3 byte
    uint32_t dataLength = 0;         // bytes
    uint64_t startPacked = 0;        // packed local start time of the audio
    uint32_t selectionLengthMs = 0;  // length of the cue entry that produced it
    uint32_t bitrateCode = 0;
    uint32_t sampleRate = 0;
    uint32_t formatByte = 0;
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
    uint8_t skimByte = 0;  // '1' marks a skim segment; anything else reads as not skim
    std::string notes;     // at most kNotesChars bytes are stored

    void Encode(ByteWriter& out) const;  // kSegmentHeaderBytes bytes
    static SegmentHeader Decode(ByteReader& in);
  };

  // File header: number 1, the segment count and the server address (kServerAddressChars at most).
  static void EncodeFileHeader(ByteWriter& out, uint32_t count, std::string_view serverAddress);
  static uint32_t DecodeFileHeaderCount(ByteReader& in);

  static void EncodeTrailer(ByteWriter& out, uint32_t indexBytes);
  // False when the two numbers do not match (the file is not an archive audio file) or the
  // cursor has failed.
  [[nodiscard]] static bool DecodeTrailer(ByteReader& in, uint32_t& indexBytes);

  // The first `maxBytes` bytes of `text`, up to any NUL, never splitting a UTF-8 sequence.
  static std::string_view CutText(std::string_view text, size_t maxBytes);
};

}  // namespace kestrune
