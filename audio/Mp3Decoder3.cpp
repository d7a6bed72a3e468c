#include "audio/Mp3Decoder3.h"

#include <algorithm>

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
  m_core = core;
  const uint32_t inputBytes = static_cast<uint32_t>(m_core->GetFreeInput() / 2);
  if (m_input.Allocate(inputBytes) != inputBytes ||
      m_output.Allocate(kOutputBytes) != kOutputBytes) {
    m_core->Release();
    m_core = nullptr;
  }
}

Mp3Decoder3::~Mp3Decoder3() {
  if (m_core != nullptr) m_core->Release();
}

bool Mp3Decoder3::Open(IMp3Reader* reader) {
  if (m_core == nullptr) return false;
  m_reader = reader;
  m_format = 0;
  m_chunkSize = 0;
  m_input.Clear();
  m_output.Clear();
  m_endOfInput = false;
  m_core->Reset();
  m_open = true;
  return true;
}

void Mp3Decoder3::Close() { m_open = false; }

uint32_t Mp3Decoder3::Read(void* buffer, uint32_t size, uint32_t& format) {
  if (m_core == nullptr || m_reader == nullptr || !m_open) return 0;
  format = m_format;
  auto* dst = static_cast<uint8_t*>(buffer);
  uint32_t copied = 0;
  while (m_open && size > 0) {
    if (m_output.GetLength() > 0) {
      const uint32_t n = m_output.Read(dst + copied, std::min(m_output.GetLength(), size));
      copied += n;
      size -= n;
      continue;
    }
    uint32_t word = 0;
    if (!DecodeNextFrame(word)) break;
    if (!IsValidPcmFormatWord(m_format)) {
      m_format = word;
      format = word;
    } else if (word != m_format) {
      m_format = word;
      if (copied != 0) return copied;  // the new format starts with the next call
      format = word;
    }
  }
  return m_open ? copied : 0;
}

bool Mp3Decoder3::DecodeNextFrame(uint32_t& word) {
  if (!m_open || m_output.GetFreeSpace() < kOutputBytes) return false;
  while (m_open) {
    if (m_input.GetLength() > 0) {
      const size_t taken = m_core->Feed(m_input.GetReadPointer(), m_input.GetLength());
      m_input.Consume(static_cast<uint32_t>(taken));
    } else if (!m_endOfInput) {
      const uint32_t n =
          std::min(m_chunkSize == 0 ? kFirstChunk : m_chunkSize, m_input.GetFreeSpace());
      if (n > 0) {
        uint8_t* at = m_input.GetWritePointer();
        const uint32_t got = at != nullptr ? m_reader->Read(at, n) : 0;
        if (got > 0) {
          m_input.Commit(std::min(got, n));
          continue;
        }
      }
      m_endOfInput = true;
      m_core->SetEndOfInput();
    }

    const size_t noted = m_core->GetBufferedInput();
    size_t produced = 0;
    const uint32_t status =
        m_core->DecodeFrame(m_output.GetWritePointer(), m_output.GetFreeSpace(), produced);
    if (status == kMpegNeedHeader || status == kMpegNeedFrame) {
      const uint32_t grown = std::max(m_chunkSize, kFirstChunk) * 2;
      m_chunkSize = std::min(grown, m_input.GetCapacity());
      continue;
    }
    if (status == kMpegEnded) return false;
    // An error fails the step whether or not it produced bytes: the core made no progress we
    // could build on, and repeating could spin for good.
    if (MpegSeverity(status) == 3) return false;
    if (produced == 0) continue;  // lost sync, a skipped frame, any other warning
    const size_t used = noted - m_core->GetBufferedInput();
    m_chunkSize = static_cast<uint32_t>(std::clamp<size_t>(used, 1, m_input.GetCapacity()));
    m_output.Commit(static_cast<uint32_t>(produced));
    const MpegStreamInfo* info = m_core->GetStreamInfo();
    word = info != nullptr ? MakePcmFormatWord(info->sampleRate, info->channels) : 0;
    return true;
  }
  return false;
}
