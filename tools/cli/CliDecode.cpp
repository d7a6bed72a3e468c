// kestrune-cli decode IN.mp3 OUT.wav: decodes MPEG audio with the player's own decoder into a
// 16-bit PCM WAV file; "-" stands for standard input or output. A stream whose format changes
// ends the file at the change, with a message on standard error.
//
// The WAV is written as it is decoded, whatever the input's length: into a file or anything
// else that can seek, its size fields are filled in at the end; into a pipe or a terminal they
// carry the "unknown length" value 0xFFFFFFFF. A file output is written beside its target and
// renamed into place when whole (see AtomicOutputFile). IN must be a regular file (or "-"), and
// OUT must not be IN.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/Mp3Decoder3.h"
#include "foundation/AtomicOutputFile.h"
#include "foundation/ByteWriter.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliInputFile.h"

namespace kestrune {

namespace {

constexpr std::string_view kName = "decode";
constexpr size_t kWavHeaderBytes = 44;
constexpr uint32_t kUnknownLength = 0xFFFFFFFF;

class FdMp3Reader : public IMp3Reader {
 public:
  explicit FdMp3Reader(int fd) : fd_(fd) {}
  uint32_t Read(void* buffer, uint32_t size) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<uint32_t>(n);
      if (errno != EINTR) {
        error_ = std::strerror(errno);
        return 0;
      }
    }
  }
  const std::string& Error() const { return error_; }

 private:
  int fd_;
  std::string error_;
};

// The RIFF/WAVE header of 16-bit PCM; `dataBytes` kUnknownLength makes both sizes unknown.
std::vector<uint8_t> WavHeader(uint32_t format, uint32_t dataBytes) {
  const uint32_t rate = format >> 8;
  const uint32_t channels = format & 0xFF;
  std::vector<uint8_t> header(kWavHeaderBytes);
  ByteWriter out(header.data(), header.size());
  out.Bytes("RIFF", 4);
  out.U32(dataBytes > kUnknownLength - 36 ? kUnknownLength : 36 + dataBytes);
  out.Bytes("WAVEfmt ", 8);
  out.U32(16);
  out.U16(1);  // PCM
  out.U16(uint16_t(channels));
  out.U32(rate);
  out.U32(rate * channels * 2);
  out.U16(uint16_t(channels * 2));
  out.U16(16);
  out.Bytes("data", 4);
  out.U32(dataBytes);
  return header;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "kestrune-cli decode: %s\n", message.c_str());
  return kCliFailed;
}

// Where the header starts when the output can be rewritten there afterwards; -1 when it cannot
// (a pipe, a terminal, a file opened for appending).
off_t RewritableAt(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_APPEND) != 0) return -1;
  return ::lseek(fd, 0, SEEK_CUR);
}

struct InputFile {
  int fd = -1;
  ~InputFile() {
    if (fd > STDIN_FILENO) ::close(fd);
  }
};

int RunDecode(std::span<const std::string> args) {
  if (args.size() != 2) return CliUsageError(kName, "expected an input and an output file");
  const std::string& inName = args[0];
  const std::string& outName = args[1];
  InputFile in;
  if (inName == "-") {
    in.fd = STDIN_FILENO;
  } else {
    const Result<int> opened = CliOpenInputFile(inName);
    if (!opened) return Fail("cannot open '" + inName + "': " + opened.Reason());
    in.fd = *opened;
  }
  if (outName != "-" && CliIsSameFile(in.fd, outName)) {
    return Fail("will not write '" + outName + "': it is the input");
  }

  FdMp3Reader reader(in.fd);
  Mp3Decoder3 decoder;
  if (!decoder.Open(&reader)) return Fail("the decoder could not be created");

  AtomicOutputFile out;
  off_t headerAt = -1;
  uint32_t format = 0;
  uint64_t dataBytes = 0;
  std::vector<uint8_t> buf(18432);
  for (;;) {
    uint32_t pieceFormat = 0;
    const uint32_t n = decoder.Read(buf.data(), static_cast<uint32_t>(buf.size()), pieceFormat);
    if (n == 0) break;
    if (format == 0) {
      // The output is made only once there is audio for it.
      format = pieceFormat;
      if (const Result<> opened = out.Open(outName); !opened) {
        return Fail("cannot create '" + outName + "': " + opened.Reason());
      }
      headerAt = RewritableAt(out.Fd());
      const std::vector<uint8_t> header = WavHeader(format, headerAt >= 0 ? 0 : kUnknownLength);
      if (const Result<> written = out.Write(header.data(), header.size()); !written) {
        return Fail("writing '" + outName + "' failed: " + written.Reason());
      }
    } else if (pieceFormat != format) {
      std::fprintf(stderr,
                   "kestrune-cli decode: the stream changes from %u Hz, %u channel(s) to %u Hz, %u "
                   "channel(s); the output ends there\n",
                   format >> 8, format & 0xFF, pieceFormat >> 8, pieceFormat & 0xFF);
      break;
    }
    if (const Result<> written = out.Write(buf.data(), n); !written) {
      return Fail("writing '" + outName + "' failed: " + written.Reason());
    }
    dataBytes += n;
  }
  decoder.Close();
  if (!reader.Error().empty()) return Fail("cannot read '" + inName + "': " + reader.Error());
  if (format == 0) return Fail("no MPEG audio frame could be decoded from '" + inName + "'");

  if (headerAt >= 0) {
    const uint32_t size32 = dataBytes >= kUnknownLength ? kUnknownLength : static_cast<uint32_t>(dataBytes);
    const std::vector<uint8_t> header = WavHeader(format, size32);
    if (::pwrite(out.Fd(), header.data(), header.size(), headerAt) != ssize_t(header.size())) {
      return Fail("writing '" + outName + "' failed: " + std::strerror(errno));
    }
  }
  if (const Result<> committed = out.Commit(); !committed) {
    return Fail("writing '" + outName + "' failed: " + committed.Reason());
  }
  return kCliOk;
}

const CliCommandRegistration kReg{
    CliCommand{kName, "IN.mp3 OUT.wav",
               "decode MPEG audio into a 16-bit PCM WAV file (\"-\": stdin/stdout)", &RunDecode}};

}  // namespace

}  // namespace kestrune
