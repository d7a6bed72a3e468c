#include "audio/Mp3Decoder3.h"

#include <algorithm>

namespace kestrune {

namespace {

// Read size from the source before the first frame has shown its size.
constexpr uint32_t kFirstChunk = 72;

}  // namespace

Mp3Decoder3::Mp3Decoder3() {
  MpegAudioDecoder* core = nullptr;
  const uint32_t status = CreateMpegAudioDecoder(&core, 0, 0, 0);
  if (MpegSeverity(status) >= 2) {
    if (core != nullptr) core->Release();
    return;
  }
  core_ = core;
  const uint32_t inputBytes = static_cast<uint32_t>(core_->GetFreeInput() / 2);
  if (input_.Allocate(inputBytes) != inputBytes ||
      output_.Allocate(kOutputBytes) != kOutputBytes) {
    core_->Release();
    core_ = nullptr;
  }
}

Mp3Decoder3::~Mp3Decoder3() {
  if (core_ != nullptr) core_->Release();
}

bool Mp3Decoder3::Open(IMp3Reader* reader) {
  if (core_ == nullptr) return false;
  reader_ = reader;
  format_ = 0;
  chunkSize_ = 0;
  input_.Clear();
  output_.Clear();
  endOfInput_ = false;
  skippedFrames_ = 0;
  core_->Reset();
  open_ = true;
  return true;
}

void Mp3Decoder3::Close() { open_ = false; }

uint32_t Mp3Decoder3::Read(void* buffer, uint32_t size, uint32_t& format) {
  if (core_ == nullptr || reader_ == nullptr || !open_) return 0;
  format = format_;
  auto* dst = static_cast<uint8_t*>(buffer);
  uint32_t copied = 0;
  while (open_ && size > 0) {
    if (output_.GetLength() > 0) {
      const uint32_t n = output_.Read(dst + copied, std::min(output_.GetLength(), size));
      copied += n;
      size -= n;
      continue;
    }
    uint32_t word = 0;
    if (!DecodeNextFrame(word)) break;
    if (!IsValidPcmFormatWord(format_)) {
      format_ = word;
      format = word;
    } else if (word != format_) {
      format_ = word;
      if (copied != 0) return copied;  // the new format starts with the next call
      format = word;
    }
  }
  return open_ ? copied : 0;
}

bool Mp3Decoder3::DecodeNextFrame(uint32_t& word) {
  if (!open_ || output_.GetFreeSpace() < kOutputBytes) return false;
  while (open_) {
    if (input_.GetLength() > 0) {
      const size_t taken = core_->Feed(input_.GetReadPointer(), input_.GetLength());
      input_.Consume(static_cast<uint32_t>(taken));
    } else if (!endOfInput_) {
      const uint32_t n =
          std::min(chunkSize_ == 0 ? kFirstChunk : chunkSize_, input_.GetFreeSpace());
      if (n > 0) {
        uint8_t* at = input_.GetWritePointer();
        const uint32_t got = at != nullptr ? reader_->Read(at, n) : 0;
        if (got > 0) {
          input_.Commit(std::min(got, n));
          continue;
        }
      }
      endOfInput_ = true;
      core_->SetEndOfInput();
    }

    const size_t noted = core_->GetBufferedInput();
    size_t produced = 0;
    const uint32_t status =
        core_->DecodeFrame(output_.GetWritePointer(), output_.GetFreeSpace(), produced);
    if (status == kMpegNeedHeader || status == kMpegNeedFrame) {
      const uint32_t grown = std::max(chunkSize_, kFirstChunk) * 2;
      chunkSize_ = std::min(grown, input_.GetCapacity());
      continue;
    }
    if (status == kMpegEnded) return false;
    // An error fails the step whether or not it produced bytes: the core made no progress we
    // could build on, and repeating could spin for good.
    if (MpegSeverity(status) == 3) return false;
    if (status == kMpegFrameSkipped) ++skippedFrames_;
    if (produced == 0) continue;  // lost sync, a skipped frame, any other warning
    const size_t used = noted - core_->GetBufferedInput();
    chunkSize_ = static_cast<uint32_t>(std::clamp<size_t>(used, 1, input_.GetCapacity()));
    output_.Commit(static_cast<uint32_t>(produced));
    const MpegStreamInfo* info = core_->GetStreamInfo();
    word = info != nullptr ? MakePcmFormatWord(info->sampleRate, info->channels) : 0;
    return true;
  }
  return false;
}

}  // namespace kestrune
