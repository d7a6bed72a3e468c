// kestrune-cli ap3 list|extract|pack: inspect archive audio files, take a segment's MP3 bytes
// out of one, and build one from constant-bit-rate MP3 files.
//
// list prints one line per segment, fields separated by one tab: index, start ("%x" form),
// duration in ms, data offset, data length, bit rate code, sampling rate, format byte, skim (1 or
// 0), notes (tabs and line breaks in notes are shown as spaces so every segment stays one line,
// other control characters and backslashes as \xHH, see EscapeForTerminal).
// extract and pack write their output beside it and rename it into place when it is whole (see
// AtomicOutputFile); they refuse an output that is one of their inputs, and every input that is
// not a regular file.
// pack keeps the MPEG frames of each input: an ID3v2 tag in front of them and an ID3v1 tag behind
// them are left out, as the segment's duration and seeking are reckoned from frame bytes alone.
// Exit 0 on success, 1 when a file cannot be read, written or is not what it should be, 2 on
// a usage error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "archivefile/CKestruneFileReader.h"
#include "archivefile/CKestruneFileWriter.h"
#include "archivefile/Mp3CbrStream.h"
#include "foundation/AbsoluteTime.h"
#include "foundation/AtomicOutputFile.h"
#include "segments/CLoggerSegment.h"
#include "tools/cli/CliCommand.h"
#include "tools/cli/CliInputFile.h"
#include "tools/cli/EscapeForTerminal.h"

namespace kestrune {

namespace {

constexpr std::string_view kName = "ap3";
// "%x" is output only; this is its expansion, which Parse understands.
constexpr const char* kTimeFormat = "%Y.%m.%d-%H:%M:%S-%z";
constexpr size_t kTimeChars = 21;  // 2012.07.18-14:05:09-D

int Fail(const std::string& message) {
  std::fprintf(stderr, "kestrune-cli ap3: %s\n", message.c_str());
  return kCliFailed;
}

// Opens the archive. A path that cannot be opened or is no regular file (a FIFO, a device) gets
// "cannot open" and the reason, without waiting on it; a file the reader refuses gets the fixed
// message and the reader's reason.
std::optional<int> OpenArchive(CKestruneFileReader& reader, const std::string& path) {
  const Result<int> fd = CliOpenInputFile(path);
  if (!fd) return Fail("cannot open " + path + ": " + fd.Reason());
  ::close(*fd);
  if (!reader.Open(path)) {
    std::fprintf(stderr, "%s: not an archive audio file: %s\n", path.c_str(), reader.ErrorString().c_str());
    return kCliFailed;
  }
  return std::nullopt;
}

// Notes stay on one line (tabs and line breaks become spaces), and nothing in them acts on the
// terminal.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return EscapeForTerminal(text);
}

int RunList(std::span<const std::string> args) {
  if (args.size() != 1) return CliUsageError(kName, "list expects one FILE");
  CKestruneFileReader reader;
  if (const auto failed = OpenArchive(reader, args[0])) return *failed;
  std::string out;
  out.reserve(size_t(reader.GetCount()) * 96);
  char line[512];
  for (int i = 0; i < reader.GetCount(); ++i) {
    const CFileSegment& s = *reader.GetSegment(i);
    char start[32];
    if (s.GetStartTime().Format("%x", start, sizeof start) < 0) std::strcpy(start, "?");
    const Mp3StreamFormat& f = s.GetFormat();
    const int n = std::snprintf(line, sizeof line, "%d\t%s\t%u\t%u\t%u\t%u\t%u\t%u\t%d\t", i, start,
                                s.GetDuration(), s.GetDataOffset(), s.GetDataLength(),
                                unsigned(f.bitrateCode), unsigned(f.sampleRate),
                                unsigned(f.formatByte), s.IsSkim() ? 1 : 0);
    out.append(line, size_t(n));
    out += OneLine(s.GetNotes());
    out += '\n';
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    return Fail("cannot write the listing");
  }
  return kCliOk;
}

std::optional<int> ParseIndex(const std::string& text) {
  int value = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

int RunExtract(std::span<const std::string> args) {
  if (args.size() != 3) return CliUsageError(kName, "extract expects FILE INDEX OUT");
  const std::optional<int> index = ParseIndex(args[1]);
  if (!index) return CliUsageError(kName, "INDEX must be a segment number (0, 1, ...)");
  if (CliIsSameFile(args[0], args[2])) {
    return Fail("will not write " + args[2] + ": it is the archive being read");
  }
  CKestruneFileReader reader;
  if (const auto failed = OpenArchive(reader, args[0])) return *failed;
  if (!reader.OpenSegmentData(*index)) {
    return Fail(args[0] + ": no segment " + args[1] + " (the file has " +
                std::to_string(reader.GetCount()) + ")");
  }
  AtomicOutputFile out;
  if (const Result<> opened = out.Open(args[2]); !opened)
    return Fail("cannot create " + args[2] + ": " + opened.Reason());
  std::vector<uint8_t> buffer(64 * 1024);
  while (const uint32_t n = reader.Read(buffer.data(), uint32_t(buffer.size()))) {
    if (const Result<> written = out.Write(buffer.data(), n); !written) {
      return Fail("cannot write " + args[2] + ": " + written.Reason());
    }
  }
  if (!reader.ErrorString().empty()) return Fail("cannot read " + args[0] + ": " + reader.ErrorString());
  if (const Result<> committed = out.Commit(); !committed)
    return Fail("cannot write " + args[2] + ": " + committed.Reason());
  return kCliOk;
}

struct PackSegment {
  std::string mp3Path;
  std::string start;
  bool skim = false;
  std::string notes;
  // Filled once the input is checked.
  std::vector<uint8_t> bytes;
  Mp3CbrStream stream;
  int64_t startTicks = 0;
};

// The whole of a regular file; the reason for anything else.
Result<> ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  const Result<int> opened = CliOpenInputFile(path);
  if (!opened) return Failure{opened.Reason()};
  const int fd = *opened;
  bytes.clear();
  uint8_t buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return Failure{std::strerror(error)};
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return {};
}

bool ParseStart(const std::string& text, int64_t& ticks) {
  AbsoluteTime t;
  if (text.size() != kTimeChars || !t.Parse(kTimeFormat, text.c_str(), int(text.size())) ||
      t.GetDayOfWeek() == 0) {
    return false;
  }
  ticks = t.GetTicks();
  // Segment start times are kept as RelativeTime, which covers only years near today.
  RelativeTime kept;
  return kept.SetTicks(ticks);
}

int RunPack(std::span<const std::string> args) {
  if (args.empty()) return CliUsageError(kName, "pack expects OUT and at least one --segment");
  const std::string outPath = args[0];
  std::string server;
  std::vector<PackSegment> segments;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& option = args[i];
    const bool takesValue = option == "--server" || option == "--segment" ||
                            option == "--start" || option == "--notes";
    if (takesValue && i + 1 >= args.size()) return CliUsageError(kName, option + " needs a value");
    if (option == "--server") {
      server = args[++i];
    } else if (option == "--segment") {
      segments.emplace_back();
      segments.back().mp3Path = args[++i];
    } else if (option == "--start" || option == "--notes" || option == "--skim") {
      if (segments.empty()) return CliUsageError(kName, option + " must follow a --segment");
      PackSegment& s = segments.back();
      if (option == "--start") s.start = args[++i];
      if (option == "--notes") s.notes = args[++i];
      if (option == "--skim") s.skim = true;
    } else {
      return CliUsageError(kName, "unknown pack argument '" + option + "'");
    }
  }
  if (segments.empty()) return CliUsageError(kName, "pack needs at least one --segment");

  for (PackSegment& s : segments) {
    if (s.start.empty()) return CliUsageError(kName, s.mp3Path + " has no --start");
    if (!ParseStart(s.start, s.startTicks)) {
      return CliUsageError(kName, "--start " + s.start +
                                      " is not a time like 2012.07.18-14:05:09-D within 15 "
                                      "years of this year");
    }
    if (CliIsSameFile(s.mp3Path, outPath)) {
      return Fail("will not write " + outPath + ": it is the input " + s.mp3Path);
    }
    if (const Result<> read = ReadWholeFile(s.mp3Path, s.bytes); !read) {
      return Fail("cannot open " + s.mp3Path + ": " + read.Reason());
    }
    Result<Mp3CbrStream> scan = ScanMp3CbrStream(s.bytes);
    if (!scan) {
      return Fail(s.mp3Path + ": not a constant-bit-rate MPEG audio Layer III stream (" + scan.Reason() + ")");
    }
    s.stream = std::move(scan).Value();
  }

  // The archive is written beside the target and put in place only when it is whole: a failure
  // removes only what this command made.
  CKestruneFileWriter writer;
  if (!writer.Open(outPath, server, AtomicOutputFile::Options{})) {
    return Fail("cannot create " + outPath + ": " + writer.ErrorString());
  }
  bool ok = true;
  for (const PackSegment& s : segments) {
    const Mp3StreamFormat format{uint16_t(s.stream.first.bitrateKbps),
                                 uint16_t(s.stream.first.sampleRate), s.stream.first.channelMode};
    const CLoggerSegment segment(s.startTicks, format.GetMsForBytes(s.stream.dataBytes), s.skim);
    CLoggerSegmentEntry entry(&segment, 0, CLoggerSegmentEntry::kToEnd, nullptr);
    entry.SetNotes(s.notes);
    writer.BeginSegment(entry, AudioSegmentInfo{s.startTicks, format, format.GetGroupBytes(),
                                                s.skim, false});
    ok = ok && s.stream.dataBytes <= UINT32_MAX &&
         writer.Write(s.bytes.data() + s.stream.dataOffset, uint32_t(s.stream.dataBytes));
  }
  // A half-written file would play as MP3 but lie about its contents; the new file goes, and
  // whatever stood at the target stays.
  if (!ok) writer.Discard();
  if (!ok || !writer.Close(CKestruneFileWriter::Partial::kRemove)) {
    return Fail("could not write all of " + outPath + ": " + writer.ErrorString());
  }
  return kCliOk;
}

int RunAp3(std::span<const std::string> args) {
  if (args.empty()) return CliUsageError(kName, "missing action: list, extract or pack");
  const std::string& action = args[0];
  if (action == "list") return RunList(args.subspan(1));
  if (action == "extract") return RunExtract(args.subspan(1));
  if (action == "pack") return RunPack(args.subspan(1));
  return CliUsageError(kName, "unknown action '" + action + "'");
}

const CliCommandRegistration kReg{CliCommand{
    kName,
    "list FILE | extract FILE INDEX OUT | pack OUT [--server ADDRESS] (--segment MP3FILE "
    "--start TIME [--skim] [--notes TEXT])...",
    "list the segments of an archive audio file, extract one segment's MP3 bytes, or pack "
    "constant-bit-rate MP3 files (TIME like 2012.07.18-14:05:09-D) into one",
    &RunAp3}};

}  // namespace

}  // namespace kestrune
