// The Layer III decoder core behind MpegAudioDecoder: input ring, frame synchronisation, bit
// reservoir and the per-granule chain of decoding stages. Created by CreateMpegAudioDecoder.
// One thread at a time; no allocation after construction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/Mp3BitReader.h"
#include "decoder/Mp3FrameHeader.h"
#include "decoder/Mp3Imdct.h"
#include "decoder/Mp3ScaleFactors.h"
#include "decoder/Mp3SideInfo.h"
#include "decoder/Mp3Synthesis.h"
#include "decoder/MpegAudioDecoder.h"

namespace kestrune {

class Layer3Decoder final : public MpegAudioDecoder {
 public:
  Layer3Decoder();

  void Release() override;
  void Reset() override;
  uint32_t DecodeFrame(void* out, size_t outSize, size_t& produced) override;
  const MpegStreamInfo* GetStreamInfo() const override;
  size_t Feed(const void* data, size_t size) override;
  size_t GetFreeInput() const override;
  size_t GetBufferedInput() const override;
  void SetEndOfInput() override;
  bool IsEnded() const override;

 private:
  // Largest frame accepted, header included (free format included).
  static constexpr size_t kMaxFrameBytes = 4096;
  // Bit reservoir kept from earlier frames: the largest main_data_begin.
  static constexpr size_t kMaxReservoir = 511;

  void Consume(size_t n);
  void LoseSync();
  // Bytes of a stream tag (ID3v2, ID3v1, APE) starting at p, 0 if none; needMore is set when
  // more bytes are needed to tell.
  size_t TagBytes(const uint8_t* p, size_t avail, bool& needMore) const;
  uint32_t DecodeOneFrame(const uint8_t* p, size_t frameBytes, const mpa::Mp3FrameHeader& h,
                          int16_t* pcm, size_t& produced);
  void DecodeGranule(const mpa::Mp3FrameHeader& h, int gr, size_t& bitPos, size_t limitBits,
                     bool mute, int16_t* pcm);

  // The ring is kept linear for parsing; twice its size lets the held bytes move to the front
  // only once per ring's worth of input.
  uint8_t input_[2 * kMpegInputRingBytes];
  size_t inStart_ = 0;
  size_t inEnd_ = 0;
  size_t tagSkip_ = 0;
  bool endOfInput_ = false;
  bool ended_ = false;

  bool locked_ = false;
  mpa::Mp3FrameHeader lockedHeader_;
  int freeFormatSlots_ = 0;
  bool resynced_ = false;
  int lastChannels_ = 0;

  uint8_t mainData_[kMaxReservoir + kMaxFrameBytes + mpa::kMp3BitReaderPad];
  size_t reservoir_ = 0;

  mpa::Mp3SideInfo sideInfo_;
  mpa::Mp3ScaleFactors scaleFactors_[2];
  int32_t values_[576];
  float lines_[2][576];
  float slots_[18][32];
  mpa::Mp3OverlapState overlap_[2];
  mpa::Mp3SynthesisState synthesis_[2];

  MpegStreamInfo info_{};
  bool haveInfo_ = false;
};

}  // namespace kestrune
