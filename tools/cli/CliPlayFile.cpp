#include "tools/cli/CliPlayFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/IMp3Reader.h"
#include "audio/Mp3Decoder3.h"
#include "protocol/ConnectionTexts.h"

namespace kestrune {

namespace {

// The plain file as the decoder's input, for the look for a first frame.
class StreamReader final : public IMp3Reader {
 public:
  explicit StreamReader(std::ifstream& in) : in_(in) {}
  uint32_t Read(void* buffer, uint32_t size) override {
    in_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
    return static_cast<uint32_t>(in_.gcount());
  }

 private:
  std::ifstream& in_;
};

}  // namespace

FileStretch::FileStretch(const FileStretchRequest& request, IWrite1& sink, IMp3Player3& player)
    : request_(request), sink_(sink), player_(player), dispatcher_(ClientDispatcher::Instance()) {}

FileStretch::~FileStretch() { Stop(); }

Result<> FileStretch::Open() {
  const std::string& file = request_.file;
  // Checked before anything opens it: opening a FIFO waits for a writer, and a device such as
  // /dev/zero never ends.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return Failure{"cannot open " + file + ": " + std::strerror(errno)};
  if (!S_ISREG(info.st_mode)) return Failure{"cannot open " + file + ": not a regular file"};
  if (!reader_.Open(file)) return OpenPlain();
  const CFileSegment* segment = reader_.GetSegment(request_.segment);
  if (segment == nullptr) return Failure{"no segment " + std::to_string(request_.segment)};
  const uint32_t duration = segment->GetDuration();
  // An entry moves an offset past the end to the end; the user hears why instead.
  if (request_.offsetMs >= duration) return Failure{"the offset lies beyond the segment's end"};
  // Whether the file source can position on the stretch is the source's to say.
  entry_ =
      CLoggerSegmentEntry(segment, request_.offsetMs, request_.lengthMs.value_or(CLoggerSegmentEntry::kToEnd), nullptr);
  archive_ = true;
  return {};
}

Result<> FileStretch::OpenPlain() {
  const std::string& file = request_.file;
  if (request_.offsetMs != 0 || request_.lengthMs || request_.segment != 0) {
    return Failure{"not an archive audio file (--segment, --offset and --length need one)"};
  }
  plain_.open(file, std::ios::binary);
  if (!plain_) return Failure{"cannot open " + file};
  if (plain_.peek() == std::ifstream::traits_type::eof()) return Failure{file + " is empty"};
  // The player would play nothing and end as if all was well: look for a first frame with the
  // player's own decoder (all of a file without one is read, none of it kept).
  {
    StreamReader reader(plain_);
    Mp3Decoder3 decoder;
    std::vector<uint8_t> pcm(Mp3Decoder3::kOutputBytes);
    uint32_t format = 0;
    if (!decoder.Open(&reader) || decoder.Read(pcm.data(), static_cast<uint32_t>(pcm.size()), format) == 0) {
      return Failure{"no MPEG audio found in " + file};
    }
  }
  plain_.clear();
  plain_.seekg(0);
  if (!plain_) return Failure{"cannot read " + file};
  return {};
}

bool FileStretch::Start() {
  if (!archive_) {
    producer_ = std::thread([this] { StreamPlain(); });
    return true;
  }
  if (!pump_.Start(dispatcher_)) {
    std::fprintf(stderr, "kestrune-cli play: cannot start the message thread\n");
    return false;
  }
  pumpStarted_ = true;
  source_ = new CFileSourceThread(dispatcher_);
  if (!source_->Open(request_.file) || !source_->RequestAudio(entry_)) {
    std::fprintf(stderr, "kestrune-cli play: the file source cannot start\n");
    return false;
  }
  return true;
}

void FileStretch::StreamPlain() {
  std::vector<char> piece(kPieceBytes);
  for (;;) {
    if (interrupted_.load()) return;
    plain_.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto n = static_cast<uint32_t>(plain_.gcount());
    if (n == 0) break;
    if (!sink_.Write(piece.data(), n)) return;  // stopped
  }
  if (plain_.bad()) {
    Fail("cannot read " + request_.file);
    return;
  }
  // Everything written is played to its end.
  if (!interrupted_.load()) player_.Finish();
}

void FileStretch::Stop() {
  ended_.store(true);
  if (source_ != nullptr) {
    (void)source_->StopAudio();
    source_->Close();
  }
  if (pumpStarted_) {
    dispatcher_.SetAudioSink(nullptr);
    pump_.Stop();
    pumpStarted_ = false;
  }
  // Released only now: until the message thread has ended, a reply may still reach it.
  if (source_ != nullptr) {
    source_->Release();
    source_ = nullptr;
  }
  if (producer_.joinable()) producer_.join();
}

void FileStretch::Fail(const std::string& text) {
  if (!ended_.exchange(true)) {
    failed_.store(true);
    std::fprintf(stderr, "kestrune-cli play: %s\n", text.c_str());
    player_.Stop();
  }
}

void FileStretch::AudioBegin(int64_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool, bool) {
  dispatcher_.SetAudioSink(&sink_);
  if (source_ != nullptr) source_->ReleaseAudio();
}

void FileStretch::AudioError(int32_t code, const std::string& text) {
  dispatcher_.SetAudioSink(nullptr);
  Fail(connectiontext::Reply(static_cast<uint32_t>(code), text));
}

void FileStretch::AudioEnd() {
  dispatcher_.SetAudioSink(nullptr);
  if (!ended_.exchange(true) && !interrupted_.load()) player_.Finish();
}

}  // namespace kestrune
