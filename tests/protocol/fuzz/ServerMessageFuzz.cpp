// The player's side of the protocol on whole server conversations after the handshake: the input
// is everything the server sends once the keystreams are seeded (kConversationSeed stands for
// the handshake's decoder seed). The player's decoder reads it message by message into the
// player's own receiver (KestruneRPCCliInst over a dispatcher of its own; only AudioBegin
// passes it by, see CheckingClient), and after each message the queued calls are run on a
// window side that checks them, as the window thread would. Beyond crashes and sanitizer reports, a finding is a decoded text or audio block over
// its field's limit, or a segment lost on the way.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "protocol/Client2Defaults.h"
#include "protocol/ClientDec.h"
#include "protocol/ClientDispatcher.h"
#include "protocol/KestruneRPCCliInst.h"
#include "segments/ILoggerSegment.h"
#include "tests/support/FuzzTarget.h"

using namespace kestrune;

namespace {

constexpr uint32_t kConversationSeed = 0x5EED2024u;
constexpr size_t kMessageChars = 256;
constexpr size_t kArchiveNameChars = 31;
constexpr uint32_t kAudioBytes = 1100;

// The server's bytes, read exactly as a connection would deliver them; the end of the input
// is the server closing the connection.
class InputDevice : public IReadDevice {
 public:
  InputDevice(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Read(void* buffer, uint32_t length) override {
    if (length > size_ - pos_) {
      pos_ = size_;
      return false;
    }
    if (length > 0) std::memcpy(buffer, data_ + pos_, length);
    pos_ += length;
    return true;
  }
  int ReadTimed(void* buffer, uint32_t count, uint32_t) override {
    return Read(buffer, count) ? kWaitReady : kWaitError;
  }
  int Wait(uint32_t) override { return pos_ < size_ ? kWaitReady : kWaitError; }
  bool AtEnd() const { return pos_ == size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

bool TextFits(const char* text, size_t limit) { return text == nullptr || std::strlen(text) <= limit; }

// Checks what the decoder hands on, then passes it to the player's receiver.
class CheckingClient : public IClient {
 public:
  CheckingClient(IClient& next, IClient2& window) : next_(next), window_(window) {}

  uint32_t items = 0;  // index items decoded

  bool OnArrayOverflowError(const char* f, uint32_t s, uint32_t m) override {
    FUZZ_CHECK(s > m);
    return next_.OnArrayOverflowError(f, s, m);
  }
  bool ArchiveIndexBegin(uint32_t c, const char* m) override { return Text(m) && next_.ArchiveIndexBegin(c, m); }
  bool ArchiveIndexEnd() override { return next_.ArchiveIndexEnd(); }
  bool ArchiveIndexItem(int64_t t, uint32_t d, bool s) override {
    ++items;
    return next_.ArchiveIndexItem(t, d, s);
  }
  bool ArchiveIndexNewItem(int64_t t, uint32_t d, bool s) override {
    ++items;
    return next_.ArchiveIndexNewItem(t, d, s);
  }
  bool ArchiveListBegin(uint32_t c, const char* m) override { return Text(m) && next_.ArchiveListBegin(c, m); }
  bool ArchiveListEnd() override { return next_.ArchiveListEnd(); }
  bool ArchiveListItem(const char* a) override {
    FUZZ_CHECK(TextFits(a, kArchiveNameChars));
    return next_.ArchiveListItem(a);
  }
  bool ArchiveStatusError(uint32_t c, const char* m) override { return Text(m) && next_.ArchiveStatusError(c, m); }
  bool ArchiveStatus(uint64_t a, uint64_t b, uint32_t c, uint16_t d, uint16_t e) override {
    return next_.ArchiveStatus(a, b, c, d, e);
  }
  bool AttachToArchiveResult(uint32_t c, const char* m) override {
    return Text(m) && next_.AttachToArchiveResult(c, m);
  }
  // The receiver would hold the connection thread here until the window side starts the audio
  // (a stopped connection only every 50 ms); the announcement goes to the window side directly.
  bool AudioBegin(int64_t t, uint32_t br, uint32_t sr, uint8_t f, uint32_t gs, uint32_t gb, bool s,
                  bool e) override {
    return window_.AudioBegin(t, br, sr, f, gs, gb, s, e);
  }
  bool AudioData(const uint8_t* d, uint32_t n) override {
    FUZZ_CHECK(n <= kAudioBytes);
    FUZZ_CHECK(n == 0 || d != nullptr);
    return next_.AudioData(d, n);
  }
  bool AudioEnd() override { return next_.AudioEnd(); }
  bool AudioError(uint32_t c, const char* m) override { return Text(m) && next_.AudioError(c, m); }
  bool ConnectResult(uint32_t c, const char* m) override { return Text(m) && next_.ConnectResult(c, m); }
  bool Ping() override { return next_.Ping(); }
  bool Pong() override { return next_.Pong(); }
  bool ServerVersionResult(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
    return next_.ServerVersionResult(a, b, c, d);
  }

 private:
  static bool Text(const char* text) {
    FUZZ_CHECK(TextFits(text, kMessageChars));
    return true;
  }
  IClient& next_;
  IClient2& window_;
};

// The window side: checks each queued call and owns the segments handed over.
class CheckingWindow : public Client2Defaults {
 public:
  uint32_t segments = 0;

  bool ArchiveIndexBegin(uint32_t, const char* m) override { return Text(m); }
  bool ArchiveIndexItem(ILoggerSegment* s) override { return Take(s); }
  bool ArchiveIndexNewItem(ILoggerSegment* s) override { return Take(s); }
  bool ArchiveListBegin(uint32_t, const char* m) override { return Text(m); }
  bool ArchiveListItem(const char* n) override {
    FUZZ_CHECK(TextFits(n, kArchiveNameChars));
    return true;
  }
  bool ArchiveStatusError(uint32_t, const char* m) override { return Text(m); }
  bool AttachToArchiveResult(uint32_t, const char* m) override { return Text(m); }
  bool AudioError(uint32_t, const char* m) override { return Text(m); }
  bool ConnectResult(uint32_t, const char* m) override { return Text(m); }

 private:
  static bool Text(const char* text) {
    FUZZ_CHECK(TextFits(text, kMessageChars));
    return true;
  }
  bool Take(ILoggerSegment* segment) {
    FUZZ_CHECK(segment != nullptr);
    if (segment != nullptr) ++segments;
    delete segment;
    return true;
  }
};

class NoNotify : public IClientNotify {
 public:
  void PostClientNotification() override {}
};

}  // namespace

KESTRUNE_FUZZ_TARGET(DecodeServerConversation) {
  Client2MsgQueue queue;
  (void)queue.Open();
  NoNotify notify;
  ClientDispatcher dispatcher;
  dispatcher.RegisterWindow(&queue, &notify);
  KestruneRPCCliInst receiver(dispatcher);
  CheckingClient client(receiver, dispatcher);
  CheckingWindow window;

  ClientDec decoder;
  decoder.Scrambler().Seed(kConversationSeed);
  InputDevice device(data, size);
  while (!device.AtEnd() && decoder.DecodeNext(device, client)) {
    (void)ClientDispatcher::DrainQueue(queue, window);
  }
  (void)ClientDispatcher::DrainQueue(queue, window);
  dispatcher.RegisterWindow(nullptr, nullptr);
  FUZZ_CHECK(window.segments == client.items);
  return 0;
}
