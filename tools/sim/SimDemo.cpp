/*
 * Builds the demo archives by running outside tools through the shell. PlanSegments picks start
 * times and lengths. MakeDemoArchives first checks that espeak-ng and lame are installed and
 * creates one folder per name in kArchives. For each planned segment it joins one spoken
 * announcement per ten-second slot and pipes the samples through Encode into a file named by
 * SegmentFileName. Speak reads espeak-ng's WAV from a pipe, and Encode writes a rebuilt WAV into
 * lame's standard input; Quote turns every text and path into a single shell word for both
 * commands. The users and email-settings files are written last.
 */
#include "tools/sim/SimDemo.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/ByteWriter.h"
#include "tools/sim/SimArchives.h"
#include "tools/sim/SimLog.h"

namespace kestrune {

namespace fs = std::filesystem;

namespace {

constexpr int kSpeechRate = 22050;  // what espeak-ng writes
constexpr int kSlotSeconds = 10;    // one spoken time stamp per slot
const char* const kArchives[] = {"Studio A", "Newsroom", "Hotline"};

// Wraps text in single quotes for the shell and turns each quote inside into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Asks the shell whether the tool can be found; command -v exits with 0 only when it finds it.
bool HaveTool(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// 16-bit mono samples of `text` spoken by espeak-ng; empty on failure.
std::vector<int16_t> Speak(const std::string& text) {
  const std::string command = "espeak-ng -s 165 --stdout " + Quote(text) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::vector<uint8_t> wav;
  uint8_t chunk[16384];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) wav.insert(wav.end(), chunk, chunk + n);
  // A non-zero exit status from espeak-ng counts as failure even when bytes were read.
  if (pclose(pipe) != 0) return {};
  // espeak streams its WAV, so the sizes in the header are placeholders: the samples run from
  // behind the "data" chunk header to the end.
  static const uint8_t kData[4] = {'d', 'a', 't', 'a'};
  // The search starts at 12, past the RIFF word, its size and the WAVE word. The 8 bytes of the
  // data chunk's id and size are skipped, and the division by 2 drops an odd last byte.
  for (size_t i = 12; i + 8 <= wav.size(); ++i) {
    if (std::memcmp(&wav[i], kData, 4) != 0) continue;
    std::vector<int16_t> samples((wav.size() - i - 8) / 2);
    std::memcpy(samples.data(), &wav[i + 8], samples.size() * 2);
    return samples;
  }
  return {};
}

// Writes `samples` as a constant-bit-rate MPEG-2 Layer III file (16 kHz, 16 kbit/s, mono).
bool Encode(const std::vector<int16_t>& samples, const std::string& path) {
  const std::string command = "lame --quiet -m m --cbr -b 16 --resample 16 - " + Quote(path);
  FILE* pipe = popen(command.c_str(), "w");
  if (pipe == nullptr) return false;
  // A WAV header with the real sizes, so lame reads the samples as a plain stream.
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  uint8_t header[44];
  ByteWriter out(header, sizeof header);
  out.Bytes("RIFF", 4);
  // Example: two slots are 441,000 samples, so dataBytes is 882,000 and the RIFF size is 882,036,
  // which is the whole 44-byte header plus data less the 8 bytes of the RIFF word and this size
  // field.
  out.U32(36 + dataBytes);
  out.Bytes("WAVEfmt ", 8);
  out.U32(16);               // format chunk size
  out.U16(1);                // PCM
  out.U16(1);                // mono
  out.U32(kSpeechRate);      // frames per second
  out.U32(kSpeechRate * 2);  // bytes per second
  out.U16(2);                // bytes per frame
  out.U16(16);               // bits per sample
  out.Bytes("data", 4);
  out.U32(dataBytes);
  // A header that did not fit is never sent; pclose still waits for lame to end.
  if (!out.Ok()) {
    pclose(pipe);
    return false;
  }
  const bool written = std::fwrite(header, 1, sizeof header, pipe) == sizeof header &&
                       std::fwrite(samples.data(), 2, samples.size(), pipe) == samples.size();
  // pclose runs even after a short write, so lame is always waited for; the result needs both
  // lame's exit status and both writes to succeed.
  return pclose(pipe) == 0 && written;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

struct DemoSegment {
  std::string archive;
  std::time_t start;
  int seconds;
  bool skim;
};

// %e pads a one-digit day with a space, and the numbers are not zero-padded, so 14:05:30 is spoken
// as 14 hours, 5 minutes, 30 seconds.
std::string Announcement(const std::string& archive, std::time_t when, bool skim) {
  std::tm fields{};
  localtime_r(&when, &fields);
  char day[64];
  std::strftime(day, sizeof day, "%A, %B %e", &fields);
  return archive + (skim ? ", skim" : "") + ". " + day + ". " + std::to_string(fields.tm_hour) + " hours, " +
         std::to_string(fields.tm_min) + " minutes, " + std::to_string(fields.tm_sec) + " seconds.";
}

std::vector<DemoSegment> PlanSegments(uint32_t days) {
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  // A fixed seed gives the same draws on every run; only the dates move with today.
  std::minstd_rand random(20121);
  std::vector<DemoSegment> plan;
  for (int back = static_cast<int>(days) - 1; back >= 0; --back) {
    for (const char* archive : kArchives) {
      // Each archive gets one or two segments per day.
      const int count = 1 + static_cast<int>(random() % 2);
      for (int k = 0; k < count; ++k) {
        std::tm fields = today;
        // mktime normalizes a day of the month at or below zero into the month before, so going
        // back past the first of a month works.
        fields.tm_mday -= back;
        // Starts fall between 7:00:00 and 20:59:59, since the hour is 7 plus 0 to 13.
        fields.tm_hour = 7 + static_cast<int>(random() % 14);
        fields.tm_min = static_cast<int>(random() % 60);
        fields.tm_sec = static_cast<int>(random() % 60);
        // -1 lets mktime decide whether daylight saving time applies on that day.
        fields.tm_isdst = -1;
        const std::time_t start = std::mktime(&fields);
        // 20 to 60 seconds in steps of ten; a skim segment is later cut to 20 seconds.
        const int seconds = kSlotSeconds * (2 + static_cast<int>(random() % 5));
        const bool skim = random() % 4 == 0;
        // Only what has been recorded by now.
        if (start == static_cast<std::time_t>(-1) || start + seconds > now) continue;
        plan.push_back({archive, start, skim ? kSlotSeconds * 2 : seconds, skim});
      }
    }
  }
  // Today's recordings all lie in the future before 7 o'clock; keep one that just ended.
  plan.push_back({kArchives[0], now - 5 * 60, 40, false});
  return plan;
}

}  // namespace

bool MakeDemoArchives(const std::string& dir, uint32_t days) {
  // Both tools are checked before any folder is made, so a missing tool leaves dir untouched.
  for (const char* tool : {"espeak-ng", "lame"}) {
    if (!HaveTool(tool)) {
      SimLog("error: the demo needs %s, which is not installed", tool);
      return false;
    }
  }
  std::error_code ec;
  // create_directories also creates dir itself and does not fail when the folders already exist.
  for (const char* archive : kArchives) {
    fs::create_directories(fs::path(dir) / archive, ec);
    if (ec) {
      SimLog("error: cannot create %s/%s: %s", dir.c_str(), archive, ec.message().c_str());
      return false;
    }
  }
  const std::vector<DemoSegment> plan = PlanSegments(days);
  uint64_t totalBytes = 0;
  for (const DemoSegment& segment : plan) {
    std::vector<int16_t> samples;
    // One announcement per slot: a 40-second segment gets four, each speaking the time of its own
    // slot.
    for (int slot = 0; slot < segment.seconds / kSlotSeconds; ++slot) {
      std::vector<int16_t> speech =
          Speak(Announcement(segment.archive, segment.start + slot * kSlotSeconds, segment.skim));
      if (speech.empty()) {
        SimLog("error: espeak-ng produced no speech");
        return false;
      }
      // Every slot is exactly 220,500 samples (22,050 times 10), so each spoken time stays at its
      // slot's offset in the file.
      speech.resize(size_t(kSpeechRate) * kSlotSeconds);  // pads with silence, or cuts a long one
      samples.insert(samples.end(), speech.begin(), speech.end());
    }
    const fs::path path = fs::path(dir) / segment.archive / SegmentFileName(segment.start, segment.skim);
    if (!Encode(samples, path.string())) {
      SimLog("error: lame could not write %s", path.c_str());
      return false;
    }
    // Used only for the summary line.
    totalBytes += fs::file_size(path, ec);
  }
  // Both files are overwritten on every run; the && skips the second when the first fails.
  const bool extras =
      WriteText((fs::path(dir) / "users.txt").string(),
                "# name:password[:archive,archive...]; a user without archives may open all\n"
                "demo:demo\n"
                "guest:guest:Studio A\n") &&
      WriteText((fs::path(dir) / "email-settings.txt").string(),
                "# Lines of the email-settings page: '+' editable, '-' locked. The p line holds the\n"
                "# plain password; the page sends it scrambled.\n"
                "-s=smtp.example.com\n"
                "+t=587\n"
                "+l=1\n"
                "+u=logger@example.com\n"
                "+p=mailpass\n"
                "+n=Kestrune Logger\n"
                "+f=logger@example.com\n"
                "+r=noreply@example.com\n");
  if (!extras) {
    SimLog("error: cannot write the users and email-settings files in %s", dir.c_str());
    return false;
  }
  SimLog("demo: %zu segments, %llu bytes in %s", plan.size(), static_cast<unsigned long long>(totalBytes),
         dir.c_str());
  // Prints the command that starts the simulator on these files, with each path quoted for the
  // shell.
  SimLog("run: kestrune-logger-sim --archives %s --users %s/users.txt --email-settings %s/email-settings.txt",
         Quote(dir).c_str(), Quote(dir).c_str(), Quote(dir).c_str());
  return true;
}

}  // namespace kestrune
