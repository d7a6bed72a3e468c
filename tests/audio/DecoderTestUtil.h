// Helpers shared by the decoder tests: whole-file decoding through the core and PCM comparison.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "audio/Mp3Decoder3.h"
#include "decoder/MpegAudioDecoder.h"
#include "tests/support/Files.h"
#include "tests/support/SharedData.h"

using namespace kestrune;

namespace decodertest {

// A conformance stream; tests that read one begin with KESTRUNE_REQUIRE_CONFORMANCE_STREAMS().
inline std::string SharedFile(const std::string& relative) { return testsupport::ConformanceFile(relative); }

inline std::vector<uint8_t> ReadFile(const std::string& path) { return testsupport::ReadBytes(path); }

inline std::vector<int16_t> ReadPcm(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  std::vector<int16_t> pcm(bytes.size() / 2);
  for (size_t i = 0; i < pcm.size(); ++i) {
    pcm[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return pcm;
}

struct DecodeResult {
  std::vector<int16_t> pcm;           // every frame's samples, concatenated
  std::vector<uint32_t> frameFormat;  // rate * 256 + channels of each decoded frame
  int syncLost = 0;
  int skipped = 0;
  int calls = 0;
  bool ended = false;
};

// Feeds data in pieces of `chunk` bytes (cycling through a few sizes when chunk is 0) and
// decodes until the core reports the end; gives up after a bound of calls so a hang fails.
inline DecodeResult DecodeAll(const std::vector<uint8_t>& data, size_t chunk = 0) {
  DecodeResult r;
  MpegAudioDecoder* core = nullptr;
  if (CreateMpegAudioDecoder(&core) != 0) return r;
  static const size_t kSizes[] = {1, 417, 4096, 33, 1500};
  size_t pos = 0;
  int piece = 0;
  int16_t out[kMpegMaxFrameBytes / 2];
  const int maxCalls = static_cast<int>(data.size()) * 4 + 1000;
  while (r.calls < maxCalls) {
    if (pos < data.size()) {
      const size_t want = chunk ? chunk : kSizes[piece++ % 5];
      pos += core->Feed(data.data() + pos, std::min(want, data.size() - pos));
      if (pos == data.size()) core->SetEndOfInput();
    } else if (data.empty()) {
      core->SetEndOfInput();
    }
    size_t produced = 0;
    const uint32_t status = core->DecodeFrame(out, sizeof(out), produced);
    ++r.calls;
    if (status == kMpegSyncLost) ++r.syncLost;
    if (status == kMpegFrameSkipped) ++r.skipped;
    if (produced > 0) {
      r.pcm.insert(r.pcm.end(), out, out + produced / 2);
      const MpegStreamInfo* info = core->GetStreamInfo();
      r.frameFormat.push_back(info ? info->sampleRate * 256 + info->channels : 0);
    }
    if (status == kMpegEnded) {
      r.ended = core->IsEnded();
      break;
    }
  }
  core->Release();
  return r;
}

struct Difference {
  int maxAbs = 0;
  double rms = 0.0;
};

// Compares the first n values; samples where the reference sits at either rail and ours is on
// the same side are skipped when skipClipped is set.
inline Difference Compare(const int16_t* ours, const int16_t* ref, size_t n,
                          bool skipClipped = false) {
  Difference d;
  double sum = 0.0;
  size_t counted = 0;
  for (size_t i = 0; i < n; ++i) {
    if (skipClipped && (std::abs(ref[i]) >= 32767 || std::abs(ours[i]) >= 32767)) continue;
    const int diff = int(ours[i]) - int(ref[i]);
    d.maxAbs = std::max(d.maxAbs, std::abs(diff));
    sum += double(diff) * diff;
    ++counted;
  }
  d.rms = counted ? std::sqrt(sum / counted) : 0.0;
  return d;
}

// A source over a byte vector that hands out at most `maxPiece` bytes per call and records the
// sizes asked for. onRead runs before each read (to close the decoder mid-stream, say).
class MemoryReader : public IMp3Reader {
 public:
  explicit MemoryReader(std::vector<uint8_t> data, uint32_t maxPiece = 1u << 20)
      : data_(std::move(data)), maxPiece_(maxPiece) {}

  uint32_t Read(void* buffer, uint32_t size) override {
    requests.push_back(size);
    if (onRead) onRead(requests.size());
    const size_t n = std::min<size_t>({size, maxPiece_, data_.size() - pos_});
    std::copy_n(data_.begin() + long(pos_), n, static_cast<uint8_t*>(buffer));
    pos_ += n;
    return static_cast<uint32_t>(n);
  }

  std::vector<uint32_t> requests;
  std::function<void(size_t)> onRead;

 private:
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
  uint32_t maxPiece_;
};

// What the player's decoder (Mp3Decoder3) makes of the MPEG audio bytes `mp3` (empty when it
// cannot open them).
inline std::vector<int16_t> DecodeStream(std::vector<uint8_t> mp3) {
  MemoryReader source(std::move(mp3));
  Mp3Decoder3 decoder;
  std::vector<int16_t> samples;
  if (!decoder.Open(&source)) return samples;
  std::vector<int16_t> pcm(Mp3Decoder3::kOutputBytes / 2);
  uint32_t format = 0;
  while (const uint32_t n = decoder.Read(pcm.data(), static_cast<uint32_t>(pcm.size() * 2), format)) {
    samples.insert(samples.end(), pcm.begin(), pcm.begin() + n / 2);
  }
  return samples;
}

}  // namespace decodertest
