/*
 * Copies the values read from a segment header and keeps them unchanged; the notes are moved in.
 * The duration is not stored but worked out from the format on each call.
 */
#include "segments/CFileSegment.h"

#include <utility>

namespace kestrune {

CFileSegment::CFileSegment(int index, uint32_t dataLength, const Mp3StreamFormat& format,
                           uint32_t reserved1, uint32_t reserved2, bool skim,
                           const RelativeTime& start, uint32_t dataOffset, std::string notes)
    : index_(index),
      dataLength_(dataLength),
      format_(format),
      reserved1_(reserved1),
      reserved2_(reserved2),
      skim_(skim),
      start_(start),
      dataOffset_(dataOffset),
      notes_(std::move(notes)) {}

}  // namespace kestrune
