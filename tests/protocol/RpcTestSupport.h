// A recording window-side receiver for RPC client tests: every IClient2 call becomes a line
// of text, checked to arrive on one thread; tests wait for lines and may act on them (as the
// document would) through hooks that run on the receiving thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/IWrite1.h"
#include "protocol/IClient2.h"
#include "segments/CLoggerSegment.h"

using namespace kestrune;

namespace protocoltest {

// Each override turns its arguments into one line of text, numbers as decimals, and passes it to
// Add. Add always returns true, so the sender never sees a refusal. Tests read the results through
// Lines, Count and WaitFor.
class RecordingClient2 : public IClient2 {
 public:
  using Hook = std::function<void(const std::string& line)>;

  // Runs `hook` on the receiving thread after each call whose line starts with the words of
  // `prefix`.
  void On(const std::string& prefix, Hook hook) {
    std::lock_guard hold(lock_);
    // Hooks are keyed by prefix, so a second hook for the same prefix replaces the first.
    hooks_[prefix] = std::move(hook);
  }

  // Waits until `count` lines start with the words of `prefix`; false after `seconds`.
  bool WaitFor(const std::string& prefix, size_t count = 1, int seconds = 10) {
    std::unique_lock hold(lock_);
    // The lambda is checked before any wait, so it returns true at once if enough lines are
    // already there. It is checked again after each notify from Add. The lock is released while
    // waiting.
    return changed_.wait_for(hold, std::chrono::seconds(seconds), [&] { return CountLocked(prefix) >= count; });
  }
  size_t Count(const std::string& prefix) const {
    std::lock_guard hold(lock_);
    return CountLocked(prefix);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard hold(lock_);
    return lines_;
  }
  // This is true before any call arrives. It turns false for good once Add sees a second thread.
  bool OneThread() const { return !manyThreads_.load(); }

  bool OnArrayOverflowError(const char*, uint32_t, uint32_t) override { return Add("OnArrayOverflowError"); }
  bool ArchiveIndexBegin(uint32_t c, const char* m) override { return Add("ArchiveIndexBegin " + CodeText(c, m)); }
  bool ArchiveIndexEnd() override { return Add("ArchiveIndexEnd"); }
  // Seg takes ownership of the segment and deletes it after formatting it.
  bool ArchiveIndexItem(ILoggerSegment* s) override { return Add("ArchiveIndexItem " + Seg(s)); }
  bool ArchiveIndexNewItem(ILoggerSegment* s) override { return Add("ArchiveIndexNewItem " + Seg(s)); }
  bool ArchiveListBegin(uint32_t c, const char* m) override { return Add("ArchiveListBegin " + CodeText(c, m)); }
  bool ArchiveListEnd() override { return Add("ArchiveListEnd"); }
  bool ArchiveListItem(const char* n) override { return Add(std::string("ArchiveListItem ") + Str(n)); }
  bool ArchiveStatus(uint64_t a, uint64_t b, uint32_t c, uint16_t d, uint16_t e) override {
    return Add("ArchiveStatus " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
               std::to_string(d) + " " + std::to_string(e));
  }
  bool ArchiveStatusError(uint32_t c, const char* m) override { return Add("ArchiveStatusError " + CodeText(c, m)); }
  bool AttachToArchiveResult(uint32_t c, const char* m) override {
    return Add("AttachToArchiveResult " + CodeText(c, m));
  }
  bool AudioBegin(int64_t t, uint32_t br, uint32_t sr, uint8_t f, uint32_t gs, uint32_t gb, bool s, bool e) override {
    return Add("AudioBegin " + std::to_string(t) + " " + std::to_string(br) + " " + std::to_string(sr) + " " +
               std::to_string(f) + " " + std::to_string(gs) + " " + std::to_string(gb) + " " + std::to_string(s) +
               " " + std::to_string(e));
  }
  bool AudioEnd() override { return Add("AudioEnd"); }
  bool AudioError(uint32_t c, const char* m) override { return Add("AudioError " + CodeText(c, m)); }
  bool ConnectResult(uint32_t c, const char* m) override { return Add("ConnectResult " + CodeText(c, m)); }
  bool OnConnect() override { return Add("OnConnect"); }
  bool OnConnectFailed() override { return Add("OnConnectFailed"); }
  bool OnConnectInit() override { return Add("OnConnectInit"); }
  bool OnConnectionLost() override { return Add("OnConnectionLost"); }
  bool OnConnectionRefused() override { return Add("OnConnectionRefused"); }
  bool ServerVersionResult(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
    return Add("ServerVersionResult " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
               std::to_string(d));
  }

 private:
  static std::string Str(const char* s) { return s == nullptr ? "(null)" : s; }
  static std::string CodeText(uint32_t c, const char* m) { return std::to_string(c) + " " + Str(m); }
  static std::string Seg(ILoggerSegment* s) {
    // The segment is deleted when this function returns, on both paths. When s is null, deleting
    // it does nothing.
    std::unique_ptr<ILoggerSegment> owned(s);  // the receiver owns it
    if (!s) return "(none)";
    return std::to_string(s->GetDuration()) + " " + std::to_string(s->IsSkim());
  }
  // A line matches a prefix that is all of it or is followed by a space.
  static bool Matches(const std::string& line, const std::string& prefix) {
    // rfind with position 0 only checks the start of the line. The prefix "Audio" does not match
    // "AudioBegin 5 ..." because 'B' follows it, while "AudioBegin" does match.
    return line.rfind(prefix, 0) == 0 && (line.size() == prefix.size() || line[prefix.size()] == ' ');
  }
  // The caller must already hold lock_.
  size_t CountLocked(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& l : lines_) n += Matches(l, prefix);
    return n;
  }
  bool Add(std::string line) {
    const std::thread::id self = std::this_thread::get_id();
    Hook hook;
    {
      std::lock_guard hold(lock_);
      // The first thread to deliver a call becomes the receiving thread.
      if (thread_ == std::thread::id()) thread_ = self;
      if (thread_ != self) manyThreads_.store(true);
      // Every matching prefix is a leading run of the same line, so matches nest. The map visits
      // keys in order, and a longer prefix sorts after a shorter one. So only the longest matching
      // prefix's hook is kept: "ArchiveStatus 1" wins over "ArchiveStatus".
      for (const auto& [prefix, h] : hooks_)
        if (Matches(line, prefix)) hook = h;
      // The line is stored under the lock, before waiters are woken, so WaitFor's count already
      // includes it.
      lines_.push_back(line);
    }
    changed_.notify_all();
    // The hook runs outside the lock, so it may call Count, Lines, WaitFor or On without
    // deadlocking. A waiter may wake and go on before the hook has finished.
    if (hook) hook(line);
    return true;
  }

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::map<std::string, Hook> hooks_;
  std::thread::id thread_;
  // This is atomic so that OneThread can read it without taking lock_.
  std::atomic<bool> manyThreads_{false};
};

// Counts the audio bytes it is given and keeps a running checksum.
class CountingSink : public IWrite1 {
 public:
  // The checksum carries on from the previous write. So it depends only on the byte order, not on
  // how the bytes are split: {1,2} gives 0*31+1=1, then 1*31+2=33, and so does {1} followed by
  // {2}.
  bool Write(const void* data, uint32_t size) override {
    const auto* b = static_cast<const uint8_t*>(data);
    uint64_t sum = checksum.load();
    for (uint32_t i = 0; i < size; ++i) sum = sum * 31 + b[i];
    checksum.store(sum);
    bytes.fetch_add(size);
    writes.fetch_add(1);
    return true;
  }
  std::atomic<uint64_t> bytes{0};
  // This counts calls, including calls with a size of zero.
  std::atomic<uint64_t> writes{0};
  std::atomic<uint64_t> checksum{0};
};

}  // namespace protocoltest
