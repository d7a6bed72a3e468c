// kestrune-cli decode IN.mp3 OUT.wav: decodes MPEG audio with the player's own decoder into a
// 16-bit PCM WAV file; "-" stands for standard input or output. A stream whose format changes
// ends the file at the change, with a message on standard error.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/Mp3Decoder3.h"
#include "tools/cli/CliCommand.h"

namespace {

constexpr std::string_view kName = "decode";

class FileMp3Reader : public IMp3Reader {
 public:
  explicit FileMp3Reader(std::FILE* f) : file_(f) {}
  uint32_t Read(void* buffer, uint32_t size) override {
    return static_cast<uint32_t>(std::fread(buffer, 1, size, file_));
  }

 private:
  std::FILE* file_;
};

void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> WavHeader(uint32_t format, uint32_t dataBytes) {
  const uint32_t rate = format >> 8;
  const uint32_t channels = format & 0xFF;
  std::vector<uint8_t> h;
  h.insert(h.end(), {'R', 'I', 'F', 'F'});
  PutLe(h, dataBytes > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu : 36 + dataBytes, 4);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(h, 16, 4);
  PutLe(h, 1, 2);  // PCM
  PutLe(h, channels, 2);
  PutLe(h, rate, 4);
  PutLe(h, rate * channels * 2, 4);
  PutLe(h, channels * 2, 2);
  PutLe(h, 16, 2);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  PutLe(h, dataBytes, 4);
  return h;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "kestrune-cli decode: %s\n", message.c_str());
  return kCliFailed;
}

int RunDecode(std::span<const std::string> args) {
  if (args.size() != 2) return CliUsageError(kName, "expected an input and an output file");
  const std::string& inName = args[0];
  const std::string& outName = args[1];
  std::FILE* in = inName == "-" ? stdin : std::fopen(inName.c_str(), "rb");
  if (in == nullptr) return Fail("cannot open '" + inName + "': " + std::strerror(errno));

  FileMp3Reader reader(in);
  Mp3Decoder3 decoder;
  if (!decoder.Open(&reader)) {
    if (in != stdin) std::fclose(in);
    return Fail("the decoder could not be created");
  }

  // PCM goes straight to a regular output file (its sizes are patched at the end); a pipe gets
  // the whole file at the end, since its header must carry the sizes.
  std::FILE* out = nullptr;
  bool seekable = false;
  std::vector<uint8_t> held;
  uint32_t format = 0;
  uint64_t dataBytes = 0;
  bool writeFailed = false;
  std::vector<uint8_t> buf(18432);
  for (;;) {
    uint32_t pieceFormat = 0;
    const uint32_t n = decoder.Read(buf.data(), static_cast<uint32_t>(buf.size()), pieceFormat);
    if (n == 0) break;
    if (format == 0) {
      format = pieceFormat;
      out = outName == "-" ? stdout : std::fopen(outName.c_str(), "wb");
      if (out == nullptr) {
        if (in != stdin) std::fclose(in);
        return Fail("cannot create '" + outName + "': " + std::strerror(errno));
      }
      seekable = out != stdout && std::fseek(out, 0, SEEK_SET) == 0;
      if (seekable) {
        const std::vector<uint8_t> header = WavHeader(format, 0);
        writeFailed |= std::fwrite(header.data(), 1, header.size(), out) != header.size();
      }
    } else if (pieceFormat != format) {
      std::fprintf(stderr,
                   "kestrune-cli decode: the stream changes from %u Hz, %u channel(s) to %u Hz, %u "
                   "channel(s); the output ends there\n",
                   format >> 8, format & 0xFF, pieceFormat >> 8, pieceFormat & 0xFF);
      break;
    }
    if (seekable) {
      writeFailed |= std::fwrite(buf.data(), 1, n, out) != n;
    } else {
      held.insert(held.end(), buf.begin(), buf.begin() + n);
    }
    dataBytes += n;
  }
  decoder.Close();
  if (in != stdin) std::fclose(in);
  if (format == 0) return Fail("no MPEG audio frame could be decoded from '" + inName + "'");

  const uint32_t size32 = dataBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(dataBytes);
  const std::vector<uint8_t> header = WavHeader(format, size32);
  if (seekable) {
    writeFailed |= std::fseek(out, 0, SEEK_SET) != 0;
    writeFailed |= std::fwrite(header.data(), 1, header.size(), out) != header.size();
  } else {
    writeFailed |= std::fwrite(header.data(), 1, header.size(), out) != header.size();
    writeFailed |= std::fwrite(held.data(), 1, held.size(), out) != held.size();
  }
  writeFailed |= std::fflush(out) != 0;
  if (out != stdout) writeFailed |= std::fclose(out) != 0;
  if (writeFailed) return Fail("writing '" + outName + "' failed");
  return kCliOk;
}

const CliCommandRegistration kReg{
    CliCommand{kName, "IN.mp3 OUT.wav",
               "decode MPEG audio into a 16-bit PCM WAV file (\"-\": stdin/stdout)", &RunDecode}};

}  // namespace
