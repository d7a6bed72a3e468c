#include "audio/LevelScan.h"

#include <array>
#include <vector>

#include "archivefile/CKestruneFileReader.h"
#include "audio/Mp3Decoder3.h"
#include "segments/CLoggerSegmentEntry.h"

namespace kestrune {

namespace {

// The file's bytes in large reads: the decoder asks for about a frame at a time.
class BufferedArchiveReader final : public IMp3Reader {
 public:
  explicit BufferedArchiveReader(CKestruneFileReader& file) : file_(file), buffer_(64 * 1024) {}

  uint32_t Read(void* out, uint32_t size) override {
    if (at_ == filled_) {
      at_ = 0;
      filled_ = file_.Read(buffer_.data(), static_cast<uint32_t>(buffer_.size()));
      if (filled_ == 0) return 0;
    }
    const uint32_t n = std::min(size, filled_ - at_);
    std::copy_n(buffer_.data() + at_, n, static_cast<uint8_t*>(out));
    at_ += n;
    return n;
  }

 private:
  CKestruneFileReader& file_;
  std::vector<uint8_t> buffer_;
  uint32_t at_ = 0;
  uint32_t filled_ = 0;
};

}  // namespace

uint64_t StretchStartUs(const Mp3StreamFormat& format, uint32_t offsetMs) {
  const uint32_t groupBytes = format.GetGroupBytes();
  if (groupBytes == 0 || format.sampleRate == 0) return 0;
  const uint64_t groups = format.GetBytesForMs(offsetMs, false) / groupBytes;
  const uint64_t samples = groups * format.GetFramesPerGroup() * format.GetSamplesPerFrame();
  return samples * 1000000 / format.sampleRate;
}

void SetLevelTimeScale(StepLevelMeter& meter, const Mp3StreamFormat& format) {
  const uint64_t groupBytes = format.GetGroupBytes();
  if (groupBytes == 0 || format.sampleRate == 0) return;
  // The code is the group's average bit rate in kbit/s, also for the alternating-rate codes.
  const uint64_t groupSamples = uint64_t(format.GetSamplesPerFrame()) * format.GetFramesPerGroup();
  meter.SetTimeScale(uint64_t(format.bitrateCode) * 1000 * groupSamples, groupBytes * 8 * format.sampleRate);
}

LevelScanEnd ScanMp3Levels(IMp3Reader& reader, const Mp3StreamFormat& format, uint64_t startUs, StepLevelMeter& meter,
                           const std::atomic<bool>* cancel) {
  Mp3Decoder3 decoder;
  if (!decoder.Open(&reader)) return LevelScanEnd::kNothing;
  meter.Begin(startUs);
  SetLevelTimeScale(meter, format);
  // One decoded frame per read, so that a frame passed over is counted where it happened.
  std::array<int16_t, Mp3Decoder3::kOutputBytes / 2> pcm{};
  bool decoded = false;
  for (;;) {
    if (meter.Done()) return LevelScanEnd::kMeterDone;
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return LevelScanEnd::kCancelled;
    uint32_t word = 0;
    const uint32_t n = decoder.Read(pcm.data(), Mp3Decoder3::kOutputBytes, word);
    meter.SkipFrames(decoder.TakeSkippedFrames() * format.GetSamplesPerFrame(), format.sampleRate);
    if (n == 0) return decoded ? LevelScanEnd::kEndOfBytes : LevelScanEnd::kNothing;
    decoded = true;
    const uint32_t channels = (word & 0xFF) == 2 ? 2 : 1;
    meter.Feed(pcm.data(), n / (2 * channels), word);
  }
}

Result<> ScanArchiveLevels(CKestruneFileReader& reader, int index, uint32_t offsetMs, StepLevelMeter& meter,
                           const std::atomic<bool>* cancel) {
  const CFileSegment* segment = reader.GetSegment(index);
  const uint32_t from = offsetMs > kLevelPreRollMs ? offsetMs - kLevelPreRollMs : 0;
  // To the segment's last byte: a length in whole groups falls short of frames with padding.
  if (segment == nullptr || !reader.OpenSegment(index, from, CLoggerSegmentEntry::kToEnd, nullptr)) {
    return Failure{reader.ErrorString()};
  }
  BufferedArchiveReader bytes(reader);
  const Mp3StreamFormat& format = segment->GetFormat();
  const LevelScanEnd end = ScanMp3Levels(bytes, format, StretchStartUs(format, from), meter, cancel);
  meter.End(end == LevelScanEnd::kEndOfBytes);
  switch (end) {
    case LevelScanEnd::kNothing:
      return Failure{reader.ErrorString().empty() ? "no audio could be decoded" : reader.ErrorString()};
    case LevelScanEnd::kCancelled: return Failure{"cancelled"};
    default: return {};
  }
}

}  // namespace kestrune
