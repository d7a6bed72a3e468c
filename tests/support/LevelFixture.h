// A fixture whose loud and silent stretches are known, for the level envelope's tests: one
// second of silence, two of a 440 Hz tone at half scale, one of silence, one of the tone at a
// tenth of full scale, one of silence. Made with sox and lame (no dither: the silence is exactly
// 0) in two formats the logger uses, and packed as the one segment of an archive audio file.
//
// Steps within kEdgeMs of a change are not judged: the encoder and the decoder each delay the
// sound by a few dozen milliseconds, and a transient spreads over a frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archivefile/CKestruneFileWriter.h"
#include "archivefile/Mp3CbrStream.h"
#include "foundation/AbsoluteTime.h"
#include "segments/CLoggerSegment.h"
#include "tests/support/Mp3Fixture.h"

using namespace kestrune;

namespace levelfixture {

inline const std::vector<mp3fixture::Stretch> kStretches = {{1, 0}, {2, 0.5}, {1, 0}, {1, 0.1}, {1, 0}};
inline constexpr uint32_t kEdgeMs = 150;

enum class Sound { kSilent, kLoud, kQuiet, kEdge };

// What the step [startMs, startMs + lengthMs) holds.
inline Sound Expected(uint32_t startMs, uint32_t lengthMs) {
  uint32_t at = 0;
  for (const mp3fixture::Stretch& s : kStretches) {
    const auto end = static_cast<uint32_t>(at + s.seconds * 1000);
    const uint32_t from = at == 0 ? 0 : at + kEdgeMs;
    if (startMs >= from && startMs + lengthMs + kEdgeMs <= end) {
      return s.volume == 0 ? Sound::kSilent : (s.volume > 0.3 ? Sound::kLoud : Sound::kQuiet);
    }
    at = end;
  }
  return Sound::kEdge;
}

// Whether a peak is what the step should hold (half scale is about 16,000 after the codec, a
// tenth about 3,100).
inline bool PeakFits(Sound sound, uint16_t peak) {
  switch (sound) {
    case Sound::kSilent: return peak <= 8;
    case Sound::kLoud: return peak >= 14500 && peak <= 17500;
    case Sound::kQuiet: return peak >= 2800 && peak <= 3500;
    default: return true;
  }
}

struct Format {
  const char* name;
  int rateHz;
  int channels;
  const char* lameArgs;
};

// 44.1 kHz stereo at 128 kbit/s (frames with padding: the archive's arithmetic and the frames
// differ), and the 16 kHz mono at 16 kbit/s of the demo's speech.
inline const Format kFormats[] = {
    {"levels-44k-stereo-128", 44100, 2, "--cbr -b 128 -m j"},
    {"levels-16k-mono-16", 16000, 1, "--cbr -b 16 -m m"},
};

inline std::string Mp3(const Format& format) {
  return mp3fixture::MakeStretches(format.name, format.rateHz, format.channels, kStretches, format.lameArgs);
}

// The fixture as the one segment of an archive audio file at `path` (starting 2012-07-18
// 14:00:00 local time), as kestrune-cli ap3 pack writes it. False on failure.
inline bool WriteArchive(const Format& format, const std::string& path) {
  const std::vector<uint8_t> bytes = mp3fixture::ReadAll(Mp3(format));
  if (bytes.empty()) return false;
  const Result<Mp3CbrStream> scan = ScanMp3CbrStream(bytes);
  if (!scan) return false;
  const Mp3CbrStream& stream = *scan;
  const Mp3StreamFormat streamFormat{uint16_t(stream.first.bitrateKbps), uint16_t(stream.first.sampleRate),
                                     stream.first.channelMode};
  AbsoluteTime start;
  if (!start.SetPacked(0x07DC'07'12'0E'00'00'00ull)) return false;
  const CLoggerSegment segment(start.GetTicks(), streamFormat.GetMsForBytes(stream.dataBytes), false);
  const CLoggerSegmentEntry entry(&segment, 0, CLoggerSegmentEntry::kToEnd, nullptr);
  CKestruneFileWriter writer;
  if (!writer.Open(path, "levels")) return false;
  writer.BeginSegment(entry,
                      AudioSegmentInfo{start.GetTicks(), streamFormat, streamFormat.GetGroupBytes(), false, false});
  const bool written = writer.Write(bytes.data() + stream.dataOffset, static_cast<uint32_t>(stream.dataBytes));
  return writer.Close() && written;
}

}  // namespace levelfixture
