// The announcement of one stream of segment audio: built by the session from the server's (or
// the file source's) audio announcement and handed by the play/save machine to the file writer.
// A plain value, copied between threads by its owners.
#pragma once

#include <cstdint>

#include "segments/Mp3StreamFormat.h"

namespace kestrune {

struct AudioSegmentInfo {
  int64_t startTicks = 0;  // start of the audio, ticks in local standard time
  Mp3StreamFormat format;
  uint32_t groupBytes = 0;  // bytes per frame group as announced
  bool skim = false;
  bool endFlag = false;  // the announcement's second flag, carried unchanged
};

}  // namespace kestrune
