// Levels of MPEG audio as the player hears it: the bytes are decoded with the player's decoder
// (Mp3Decoder3) and measured with a StepLevelMeter. One scan reads one stream (a stretch of a
// segment) from wherever its bytes come from; ScanArchiveLevels reads a stretch of a segment of
// an archive audio file.
//
// The stream is placed on the segment's time line: a stretch starts on a whole frame group (the
// server and the file source position on groups, rounding the offset down), and frames the
// decoder has to pass over without sound count as time gone by, so a step's time is the same
// whether the stretch or the whole segment was decoded.
//
// Runs on the calling thread; `cancel` (when given) is looked at after every decoded frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "audio/IMp3Reader.h"
#include "audio/StepLevelMeter.h"
#include "foundation/Result.h"
#include "segments/Mp3StreamFormat.h"

namespace kestrune {

class CKestruneFileReader;

// The first frames of a stream cut from the middle of a segment do not sound as they do inside
// the whole segment: the first may give no sound (its data began before the cut) and the next
// lack the tail of the frame before them. A scan that must measure a stretch as the whole
// segment would decodes from this much earlier and leaves that part unmeasured.
inline constexpr uint32_t kLevelPreRollMs = 200;

// Microseconds into the segment at which a stretch starting `offsetMs` into it begins: the
// start of the frame group that holds the offset. 0 for a format without groups.
[[nodiscard]] uint64_t StretchStartUs(const Mp3StreamFormat& format, uint32_t offsetMs);

// How a scan ended.
enum class LevelScanEnd {
  kNothing,     // nothing could be decoded
  kEndOfBytes,  // the reader ran out
  kMeterDone,   // every step the meter was to measure is measured
  kCancelled,
};

// The meter's time scale for a stream in `format`: the bytes a frame group really holds on
// average over the bytes the format's arithmetic counts for it (1/1 when they agree).
void SetLevelTimeScale(StepLevelMeter& meter, const Mp3StreamFormat& format);

// Decodes `reader` until its bytes end, the meter is done or `cancel` holds; the stream's first
// byte begins `startUs` into the segment, `format` gives the length of a frame passed over. The
// step under way at the end is left to the caller (StepLevelMeter::End).
LevelScanEnd ScanMp3Levels(IMp3Reader& reader, const Mp3StreamFormat& format, uint64_t startUs, StepLevelMeter& meter,
                           const std::atomic<bool>* cancel = nullptr);

// Decodes segment `index` of the open `reader` from kLevelPreRollMs before `offsetMs` to the
// segment's end (or until the meter is done or `cancel` holds); the last step is measured on
// what the segment holds of it. The reason when the segment cannot be positioned on or holds no
// audio, or when cancelled.
Result<> ScanArchiveLevels(CKestruneFileReader& reader, int index, uint32_t offsetMs, StepLevelMeter& meter,
                           const std::atomic<bool>* cancel = nullptr);

}  // namespace kestrune
