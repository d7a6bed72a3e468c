/*
 * Decodes an MPEG audio Layer III byte stream into interleaved 16-bit PCM, one frame per
 * DecodeFrame call. Feed copies caller bytes into a linear input buffer. DecodeFrame skips ID3 and
 * APE tags, finds a frame header and, until the stream is locked, accepts it only when the next
 * header or a tag confirms it, then hands the frame to DecodeOneFrame. DecodeOneFrame checks the
 * CRC, reads the side info and joins the main data to the bit reservoir kept from earlier frames.
 * DecodeGranule then runs each channel through scale factors, Huffman spectrum, requantisation,
 * stereo processing, reordering, alias reduction, hybrid transform and synthesis, carrying overlap
 * and filter state from frame to frame. SetEndOfInput lets trailing partial data be dropped and
 * the decoder reach its ended state.
 */
#include "decoder/Layer3Decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "decoder/Mp3Antialias.h"
#include "decoder/Mp3BandTables.h"
#include "decoder/Mp3Huffman.h"
#include "decoder/Mp3Reorder.h"
#include "decoder/Mp3Requantize.h"
#include "decoder/Mp3Stereo.h"

namespace kestrune {

using namespace mpa;

namespace {

// Bitwise CRC-16 with polynomial 0x8005, most significant bit first; the running value is passed
// in, so several byte ranges can be chained.
uint16_t Crc16(uint16_t crc, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint16_t>(p[i] << 8);
    for (int b = 0; b < 8; ++b) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x8005)
                           : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

// A frame whose main data starts with a VBR tag carries no audio.
bool IsVbrTagFrame(const uint8_t* p, size_t frameBytes, const Mp3FrameHeader& h) {
  // Xing and Info tags sit right after the side info; a VBRI tag sits at a fixed offset of 36
  // bytes.
  const size_t at = static_cast<size_t>(Mp3HeaderBytes(h) + h.sideInfoBytes);
  if (at + 4 <= frameBytes &&
      (std::memcmp(p + at, "Xing", 4) == 0 || std::memcmp(p + at, "Info", 4) == 0)) {
    return true;
  }
  return frameBytes >= 40 && std::memcmp(p + 36, "VBRI", 4) == 0;
}

}  // namespace

Layer3Decoder::Layer3Decoder() { Reset(); }

void Layer3Decoder::Release() { delete this; }

void Layer3Decoder::Reset() {
  inStart_ = inEnd_ = 0;
  tagSkip_ = 0;
  endOfInput_ = false;
  ended_ = false;
  locked_ = false;
  freeFormatSlots_ = 0;
  resynced_ = false;
  lastChannels_ = 0;
  reservoir_ = 0;
  sideInfo_ = Mp3SideInfo{};
  for (auto& sf : scaleFactors_) sf = Mp3ScaleFactors{};
  for (auto& o : overlap_) o = Mp3OverlapState{};
  for (auto& s : synthesis_) s = Mp3SynthesisState{};
  info_ = MpegStreamInfo{};
  haveInfo_ = false;
}

size_t Layer3Decoder::Feed(const void* data, size_t size) {
  // Returns the number of bytes taken, which may be fewer than size; nothing is accepted once the
  // stream has ended.
  if (data == nullptr || ended_) return 0;
  const size_t held = inEnd_ - inStart_;
  const size_t take = std::min(size, kMpegInputRingBytes - held);
  if (take == 0) return 0;
  // held never exceeds one ring, so after the move at least one ring of space is free at the back.
  // Example: with held = R - 10 and inStart_ = R + 5, a 10-byte take would reach 2R + 5, so the
  // bytes move first.
  if (inEnd_ + take > sizeof(input_)) {
    std::memmove(input_, input_ + inStart_, held);
    inStart_ = 0;
    inEnd_ = held;
  }
  std::memcpy(input_ + inEnd_, data, take);
  inEnd_ += take;
  return take;
}

size_t Layer3Decoder::GetFreeInput() const { return kMpegInputRingBytes - (inEnd_ - inStart_); }

size_t Layer3Decoder::GetBufferedInput() const { return inEnd_ - inStart_; }

void Layer3Decoder::SetEndOfInput() { endOfInput_ = true; }

bool Layer3Decoder::IsEnded() const { return ended_; }

const MpegStreamInfo* Layer3Decoder::GetStreamInfo() const { return haveInfo_ ? &info_ : nullptr; }

void Layer3Decoder::Consume(size_t n) {
  inStart_ += n;
  // Resetting to the front when empty keeps the next Feed from needing a move.
  if (inStart_ == inEnd_) inStart_ = inEnd_ = 0;
}

void Layer3Decoder::LoseSync() {
  locked_ = false;
  // Reservoir bytes from before a gap belong to frames that are no longer contiguous, so they are
  // dropped; resynced_ marks the next decoded frame.
  reservoir_ = 0;
  resynced_ = true;
}

size_t Layer3Decoder::TagBytes(const uint8_t* p, size_t avail, bool& needMore) const {
  needMore = false;
  auto starts = [&](const char* tag, size_t n) {
    // Only the available prefix is compared, so a buffer shorter than the tag name still counts as
    // a possible tag and the size checks below then ask for more bytes.
    return std::memcmp(p, tag, std::min(n, avail)) == 0;
  };
  if (starts("ID3", 3)) {
    if (avail < 10) {
      needMore = !endOfInput_;
      return 0;
    }
    // ID3v2 sizes use 7 bits per byte; a set top bit means this is not a valid tag, so it is not
    // skipped.
    if ((p[6] | p[7] | p[8] | p[9]) & 0x80) return 0;
    // Example: size bytes 00 00 02 01 give 2 << 7 | 1 = 257, so the tag spans 267 bytes, or 277
    // with the footer flag in byte 5.
    const size_t size = (size_t(p[6]) << 21) | (size_t(p[7]) << 14) | (size_t(p[8]) << 7) | p[9];
    return 10 + size + ((p[5] & 0x10) ? 10 : 0);
  }
  if (starts("TAG", 3)) {
    if (avail < 3) {
      needMore = !endOfInput_;
      return 0;
    }
    return 128;
  }
  if (starts("APETAGEX", 8)) {
    if (avail < 32) {
      needMore = !endOfInput_;
      return 0;
    }
    const size_t size =
        size_t(p[12]) | (size_t(p[13]) << 8) | (size_t(p[14]) << 16) | (size_t(p[15]) << 24);
    const bool isHeader = (p[23] & 0x20) != 0;
    // A header-flagged APE tag is skipped with the size read from bytes 12 to 15; any other match
    // skips only its 32 bytes.
    return isHeader ? 32 + size : 32;
  }
  return 0;
}

uint32_t Layer3Decoder::DecodeFrame(void* out, size_t outSize, size_t& produced) {
  produced = 0;
  if (ended_) return kMpegEnded;
  // Tags are skipped in the same call; everything else that is not a frame costs one call per
  // run of skipped bytes, so a call never does more than a bounded amount of work.
  for (int pass = 0; pass < 4; ++pass) {
    const size_t avail = inEnd_ - inStart_;
    const uint8_t* p = input_ + inStart_;
    // A tag longer than the buffered input is skipped across several calls.
    if (tagSkip_ > 0) {
      const size_t n = std::min(tagSkip_, avail);
      Consume(n);
      tagSkip_ -= n;
      if (tagSkip_ > 0) {
        if (!endOfInput_) return kMpegNeedHeader;
        ended_ = true;
        Consume(inEnd_ - inStart_);
        return kMpegEnded;
      }
      continue;
    }
    if (avail < 4) {
      if (!endOfInput_) return kMpegNeedHeader;
      Consume(avail);
      ended_ = true;
      return kMpegEnded;
    }
    Mp3FrameHeader h;
    if (!ParseMp3FrameHeader(p, h)) {
      bool needMore = false;
      const size_t tag = TagBytes(p, avail, needMore);
      if (needMore) return kMpegNeedHeader;
      if (tag > 0) {
        tagSkip_ = tag;
        LoseSync();
        continue;
      }
      size_t n = 1;
      while (n < avail && p[n] != 0xFF) ++n;
      Consume(n);
      LoseSync();
      return kMpegSyncLost;
    }

    size_t frameBytes = static_cast<size_t>(h.frameBytes);
    if (frameBytes == 0) {
      // Once a free-format stream is locked, the slot count measured from its first frame sizes
      // each later frame without searching.
      if (freeFormatSlots_ > 0 && locked_ && SameMp3Stream(h, lockedHeader_)) {
        frameBytes = static_cast<size_t>(FreeFormatFrameBytes(h, freeFormatSlots_));
      } else {
        // Free format: the frame ends where the next header of the same stream begins.
        const size_t from = static_cast<size_t>(Mp3HeaderBytes(h) + h.sideInfoBytes);
        const size_t limit = std::min(avail, kMaxFrameBytes + 4);
        size_t found = 0;
        for (size_t at = from; at + 4 <= limit; ++at) {
          Mp3FrameHeader next;
          if (p[at] == 0xFF && ParseMp3FrameHeader(p + at, next) && SameMp3Stream(h, next) &&
              next.bitrateIndex == 0) {
            found = at;
            break;
          }
        }
        if (found != 0) {
          frameBytes = found;
          // The measured length minus this frame's padding byte, so later frames can add their own
          // padding back.
          freeFormatSlots_ = static_cast<int>(found) - h.padding;
        } else if (!endOfInput_ && avail < kMaxFrameBytes + 4) {
          return kMpegNeedFrame;
        } else if (endOfInput_ && locked_ && avail <= kMaxFrameBytes) {
          // At the end of a locked free-format stream, the remaining bytes are taken as the last
          // frame.
          frameBytes = avail;  // the last frame of a free-format stream
        } else {
          Consume(1);
          LoseSync();
          return kMpegSyncLost;
        }
      }
    }
    if (frameBytes < static_cast<size_t>(Mp3HeaderBytes(h) + h.sideInfoBytes) ||
        frameBytes > kMaxFrameBytes) {
      Consume(1);
      LoseSync();
      return kMpegSyncLost;
    }
    if (avail < frameBytes) {
      if (!endOfInput_) return kMpegNeedFrame;
      // A truncated last frame cannot be decoded.
      Consume(avail);
      ended_ = true;
      return kMpegEnded;
    }
    if (!(locked_ && SameMp3Stream(h, lockedHeader_))) {
      // Without synchronisation a header only counts when the next frame confirms it, or the
      // stream ends (or a tag starts) right after it.
      const size_t rest = avail - frameBytes;
      const uint8_t* next = p + frameBytes;
      Mp3FrameHeader nh;
      bool needMore = false;
      bool confirmed;
      if (rest >= 4) {
        confirmed = (ParseMp3FrameHeader(next, nh) && SameMp3Stream(h, nh)) ||
                    TagBytes(next, rest, needMore) > 0;
        // Only when neither a header nor a tag can be told yet is a decision put off for more
        // input.
        if (!confirmed && needMore) return kMpegNeedFrame;
      } else if (!endOfInput_) {
        return kMpegNeedFrame;
      } else {
        confirmed = rest == 0 || TagBytes(next, rest, needMore) > 0;
      }
      if (!confirmed) {
        Consume(1);
        LoseSync();
        return kMpegSyncLost;
      }
    }
    // Example: an MPEG-1 stereo frame has two granules and yields 576 * 2 * 2 * 2 = 4608 bytes.
    const size_t pcmBytes = size_t(576) * h.granules * h.channels * sizeof(int16_t);
    // Nothing is consumed, so the caller can retry the same frame with a larger buffer.
    if (out == nullptr || outSize < pcmBytes) return kMpegOutputTooSmall;
    const bool wasLocked = locked_;
    locked_ = true;
    lockedHeader_ = h;
    uint32_t status;
    // Only the first frame after locking is checked for a VBR tag; that frame holds no audio, so
    // the reservoir is cleared and no PCM is produced.
    if (!wasLocked && IsVbrTagFrame(p, frameBytes, h)) {
      reservoir_ = 0;
      status = kMpegFrameSkipped;
    } else {
      status = DecodeOneFrame(p, frameBytes, h, static_cast<int16_t*>(out), produced);
    }
    Consume(frameBytes);
    return status;
  }
  // Reached only when four passes in a row skip tags; the caller calls again to go on.
  return kMpegSyncLost;
}

uint32_t Layer3Decoder::DecodeOneFrame(const uint8_t* p, size_t frameBytes, const Mp3FrameHeader& h,
                                       int16_t* pcm, size_t& produced) {
  const size_t headerBytes = static_cast<size_t>(Mp3HeaderBytes(h));
  const size_t sideBytes = static_cast<size_t>(h.sideInfoBytes);
  const uint8_t* side = p + headerBytes;

  bool crcOk = true;
  if (h.crc) {
    uint16_t crc = Crc16(0xFFFF, p + 2, 2);
    crc = Crc16(crc, side, sideBytes);
    // The CRC covers header bytes 2 and 3 plus the side info and is compared with the big-endian
    // value in bytes 4 and 5.
    crcOk = crc == ((uint16_t(p[4]) << 8) | p[5]);
  }
  // The copy gives the bit reader zeroed padding past the side info, which is at most 32 bytes.
  uint8_t sideCopy[32 + kMp3BitReaderPad] = {};
  std::memcpy(sideCopy, side, sideBytes);
  ReadMp3SideInfo(sideCopy, h, sideInfo_);

  // Append this frame's main data to the reservoir; the frame's audio starts main_data_begin
  // bytes before it.
  const size_t mainBytes = frameBytes - headerBytes - sideBytes;
  std::memcpy(mainData_ + reservoir_, side + sideBytes, mainBytes);
  const size_t total = reservoir_ + mainBytes;
  // The zero padding past the data lets the bit reader read ahead safely at the end.
  std::memset(mainData_ + total, 0, kMp3BitReaderPad);
  const bool complete = sideInfo_.mainDataBegin <= reservoir_;
  // Example: with 300 bytes in the reservoir and mainDataBegin 120, this frame's audio starts at
  // byte 180.
  const size_t startByte = complete ? reservoir_ - sideInfo_.mainDataBegin : 0;

  uint32_t status = kMpegOk;
  if (!complete) {
    // The stream was cut: this frame's data began in frames we never saw. Play nothing rather
    // than noise.
    status = kMpegFrameSkipped;
  } else {
    if (h.channels != lastChannels_) {
      // A channel that comes back after mono frames starts from silence.
      for (int ch = lastChannels_; ch < h.channels; ++ch) {
        if (ch > 0) {
          overlap_[ch] = Mp3OverlapState{};
          synthesis_[ch] = Mp3SynthesisState{};
        }
      }
      lastChannels_ = h.channels;
    }
    size_t bitPos = startByte * 8;
    for (int gr = 0; gr < h.granules; ++gr) {
      // bitPos carries over between granules, so granule 1 starts where granule 0's bits ended.
      DecodeGranule(h, gr, bitPos, total * 8, !crcOk, pcm + size_t(gr) * 576 * h.channels);
    }
    produced = size_t(576) * h.granules * h.channels * sizeof(int16_t);
    // A CRC mismatch outranks a resync; a resync is only reported when an earlier frame has been
    // decoded, and it stays pending while frames are skipped.
    status = !crcOk ? kMpegInfoCrcMismatch : (resynced_ && haveInfo_ ? kMpegInfoResynced : kMpegOk);
    resynced_ = false;

    // Header version 0 is MPEG-1, 1 is MPEG-2, and anything else is reported as 25 for MPEG-2.5.
    info_.version = h.version == 0 ? 1 : (h.version == 1 ? 2 : 25);
    info_.layer = 3;
    info_.bitrateKbps = static_cast<uint32_t>(h.bitrateKbps);
    info_.mode = static_cast<uint32_t>(h.mode);
    info_.channels = static_cast<uint32_t>(h.channels);
    info_.sampleRate = static_cast<uint32_t>(h.sampleRate);
    info_.outChannels = info_.channels;
    info_.outSampleRate = info_.sampleRate;
    info_.bitsPerSample = 16;
    info_.frameBytes = static_cast<uint32_t>(frameBytes);
    info_.crcMismatch = status == kMpegInfoCrcMismatch;
    info_.resynced = status == kMpegInfoResynced;
    haveInfo_ = true;
  }

  const size_t keep = std::min(total, kMaxReservoir);
  // Only the last bytes, up to the largest main_data_begin, can be referenced by a later frame.
  // Example: with 900 bytes in total, the last 511 move to the front.
  std::memmove(mainData_, mainData_ + total - keep, keep);
  reservoir_ = keep;
  return status;
}

void Layer3Decoder::DecodeGranule(const Mp3FrameHeader& h, int gr, size_t& bitPos, size_t limitBits,
                                  bool mute, int16_t* pcm) {
  const Mp3BandTable& bands = kMp3BandTables[h.rateIndex];
  const int nch = h.channels;
  // Intensity stereo needs joint-stereo mode with bit 0 of the mode extension set.
  const bool intensity = h.mode == 1 && (h.modeExtension & 1) != 0;
  for (int ch = 0; ch < nch; ++ch) {
    Mp3GranuleChannel& g = sideInfo_.gr[gr][ch];
    const size_t start = std::min(bitPos, limitBits);
    // Bounds are clamped to the data actually present, while bitPos still advances by the full
    // length, so a short reservoir reads nothing instead of reading past the end.
    const size_t end = std::min(bitPos + g.part23Length, limitBits);
    bitPos += g.part23Length;
    Mp3BitReader br(mainData_, start);
    ReadMp3ScaleFactors(br, end, h, g, sideInfo_.scfsi[ch], gr, h.lsf && ch == 1 && intensity,
                        scaleFactors_[ch]);
    int count = 0;
    // A muted channel keeps count at 0, but the later stages still run so that its overlap and
    // synthesis state stay in step.
    if (!mute && !g.badTable && br.Position() < end) {
      count = DecodeMp3Spectrum(br, end, g, bands, values_);
    }
    RequantizeMp3(values_, count, g, scaleFactors_[ch], bands, lines_[ch]);
  }
  if (nch == 2) {
    ApplyMp3Stereo(h, sideInfo_.gr[gr][0], sideInfo_.gr[gr][1], scaleFactors_[1], bands, lines_);
  }
  for (int ch = 0; ch < nch; ++ch) {
    const Mp3GranuleChannel& g = sideInfo_.gr[gr][ch];
    float* xr = lines_[ch];
    ReorderMp3ShortBlocks(g, bands, xr);
    int last = 576;
    while (last > 0 && xr[last - 1] == 0.0f) --last;
    // Covers the subband holding the last nonzero line plus the next one, capped at 32. Example:
    // last = 40 gives 39 / 18 + 2 = 4.
    const int sbLimit = last == 0 ? 0 : std::min(32, (last - 1) / 18 + 2);
    AntialiasMp3(g, sbLimit, xr);
    HybridMp3(g, xr, sbLimit, overlap_[ch], slots_);
    // Output is interleaved: each channel writes from its own offset with a stride equal to the
    // channel count.
    SynthesizeMp3(synthesis_[ch], slots_, pcm + ch, nch);
  }
}

uint32_t CreateMpegAudioDecoder(MpegAudioDecoder** outCore, int halvingSteps, int eightBit,
                                int mono) {
  if (outCore == nullptr) return kMpegCreateNoTarget;
  *outCore = nullptr;
  // Only the default output is built; any request to halve the rate, use 8 bits or mix to mono is
  // refused.
  if (halvingSteps != 0 || eightBit != 0 || mono != 0) return kMpegCreateBadOption;
  Layer3Decoder* core = new (std::nothrow) Layer3Decoder();
  if (core == nullptr) return kMpegCreateNoMemory;
  *outCore = core;
  return 0;
}

}  // namespace kestrune
