#include "audio/CFileSourceThread.h"

#include <vector>

#include "foundation/RelativeTime.h"
#include "foundation/TickCount.h"

CFileSourceThread::CFileSourceThread(IAudioSourceCallback* target)
    : CAppThread("CFileSourceThread"), target_(target) {}

CFileSourceThread::~CFileSourceThread() { Close(); }

bool CFileSourceThread::Open(const std::string& path) {
  if (!reader_.Open(path)) return false;
  (void)requests_.Open();
  if (!Start()) {
    requests_.Close();
    reader_.Close();
    return false;
  }
  return true;
}

void CFileSourceThread::Close() {
  requests_.Close();
  // A send waiting for its go would otherwise keep Stop waiting for ever.
  cancel_.store(true);
  go_.Set();
  Stop(0);
  reader_.Close();
}

bool CFileSourceThread::RequestArchiveList() {
  (void)StopAudio();
  return false;
}

bool CFileSourceThread::RequestIndex(int64_t from, int64_t to, int32_t a, int32_t b, int32_t) {
  QueueItem item;
  item.kind = 0;
  item.from = from;
  item.to = to;
  item.a = a;
  item.b = b;
  return requests_.Put(item);
}

bool CFileSourceThread::RequestAudio(const CLoggerSegmentEntry& entry) {
  (void)StopAudio();
  QueueItem item;
  item.kind = 1;
  item.entry = entry;
  return requests_.Put(item);
}

bool CFileSourceThread::StopAudio() {
  cancel_.store(true);
  go_.Set();
  return true;
}

void CFileSourceThread::Run() {
  while (IsRunning()) {
    QueueItem item;
    bool timedOut = false;
    if (!requests_.Get(item, kInfiniteMs, timedOut)) return;
    if (item.kind == 0) {
      SendIndex();
    } else {
      SendAudio(item.entry);
    }
  }
}

void CFileSourceThread::SendIndex() {
  target_->ArchiveIndexBegin(0, "OK");
  for (int i = 0; i < reader_.GetCount(); ++i) {
    target_->ArchiveIndexItem(std::make_unique<CFileSegment>(*reader_.GetSegment(i)));
  }
  target_->ArchiveIndexEnd();
}

void CFileSourceThread::SendAudio(const CLoggerSegmentEntry& entry) {
  const ILoggerSegment* segment = entry.GetSegment();
  if (segment == nullptr || segment->GetFileIndex() == -1) return;
  const int index = segment->GetFileIndex();
  const CFileSegment* fileSegment = reader_.GetSegment(index);
  uint32_t groupBytes = 0;
  if (fileSegment == nullptr ||
      !reader_.OpenSegment(index, entry.GetOffset(), entry.GetLength(), &groupBytes) ||
      groupBytes == 0) {
    return;
  }
  cancel_.store(false);
  go_.Reset();

  RelativeTime start;
  int64_t startTicks = 0;
  if (start.SetPacked(entry.GetStartTime().GetPacked()) &&
      start.AddSeconds((static_cast<int64_t>(entry.GetOffset()) + 500) / 1000)) {
    startTicks = start.GetTicks();
  }
  const Mp3StreamFormat& format = fileSegment->GetFormat();
  const uint32_t samplesPerFrame = format.sampleRate >= 32000 ? 1152 : 576;
  target_->AudioBegin(startTicks, format.bitrateCode, format.sampleRate, format.formatByte,
                      samplesPerFrame * format.GetFramesPerGroup(), groupBytes,
                      fileSegment->IsSkim(), false);
  (void)go_.Wait(kInfiniteMs);
  if (cancel_.load()) {
    target_->AudioError(0, "Audio send was canceled");
    return;
  }
  std::vector<uint8_t> piece(groupBytes);
  while (!cancel_.load() && IsRunning()) {
    const uint32_t n = reader_.Read(piece.data(), groupBytes);
    if (n == 0) break;
    target_->WriteAudio(piece.data(), n);
  }
  target_->AudioEnd();
}
