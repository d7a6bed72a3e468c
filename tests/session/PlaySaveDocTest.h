// Shared by the document's play, save and mail tests: the document connected to the simulator's
// "Studio" archive (six segments of 6 s over December 1-6), cue entries made the way the
// segment list adds them, the requests the simulator served (from its log), and the segments
// of a saved file.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "archivefile/CKestruneFileReader.h"
#include "cuelist/PlaySave.h"
#include "tests/session/DocumentHarness.h"
#include "tests/support/Ports.h"
#include "tests/support/Wait.h"

using namespace kestrune;

namespace playsavedoc {

using documenttest::Address;
using documenttest::ChooseDates;
using documenttest::DocHarness;
using documenttest::SimArchives;
using testsupport::FreeLoggerPort;
using testsupport::PortIsFree;

// One audio request as the simulator served it.
struct Served {
  uint64_t bytes = 0;
  uint64_t from = 0;  // byte of the segment's file where the bytes start
};

inline std::vector<Served> ServedRequests(const std::string& log) {
  std::vector<Served> served;
  const std::regex line(R"(AudioRequest .*: (\d+) bytes from byte (\d+))");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
    served.push_back({std::stoull((*it)[1]), std::stoull((*it)[2])});
  }
  return served;
}

// A segment of a saved file: its header's values and its bytes.
struct SavedSegment {
  std::string notes;
  int64_t startTicks = 0;
  std::vector<uint8_t> bytes;
};

// The segments of the archive audio file at `path`; false when it is not one.
inline bool ReadSaved(const std::string& path, std::vector<SavedSegment>& out) {
  CKestruneFileReader reader;
  if (!reader.Open(path)) return false;
  for (int i = 0; i < reader.GetCount(); ++i) {
    SavedSegment segment;
    segment.notes = reader.GetSegment(i)->GetNotes();
    segment.startTicks = reader.GetSegment(i)->GetStartTime().GetTicks();
    if (!reader.OpenSegmentData(i)) return false;
    uint8_t buffer[4096];
    while (const uint32_t n = reader.Read(buffer, sizeof buffer)) segment.bytes.insert(segment.bytes.end(), buffer, buffer + n);
    out.push_back(std::move(segment));
  }
  return true;
}

// A status text of a save or mail in progress: the head the document showed first, then the
// line "Entry K of N, X KB written" (or "X.Y MB"); bytes is the least the figure stands for.
struct ProgressLine {
  size_t entry = 0;
  size_t count = 0;
  uint64_t bytes = 0;
};

inline std::optional<ProgressLine> ParseProgress(const std::string& text, const std::string& head) {
  if (text.rfind(head + "\n", 0) != 0) return std::nullopt;
  const std::regex line(R"(Entry (\d+) of (\d+), (\d+)(?:\.(\d))? (KB|MB) written)");
  std::smatch m;
  const std::string rest = text.substr(head.size() + 1);
  if (!std::regex_match(rest, m, line)) return std::nullopt;
  ProgressLine progress;
  progress.entry = std::stoul(m[1]);
  progress.count = std::stoul(m[2]);
  const uint64_t whole = std::stoull(m[3]);
  if (m[5] == "KB") {
    progress.bytes = whole * 1024;
  } else {
    progress.bytes = (whole * 10 + (m[4].matched ? std::stoull(m[4]) : 0)) * 1024 * 1024 / 10;
  }
  return progress;
}

using testsupport::FileSize;

class DocFixture : public ::testing::Test {
 protected:
  // Starts the simulator (with `simExtra`) and reads the whole "Studio" index into a new
  // document; the host's record is cleared afterwards.
  void Open(std::vector<std::string> simExtra = {}) {
    sim_ = archives_.Start(std::move(simExtra));
    h_ = std::make_unique<DocHarness>();
    h_->FinishStartup();
    h_->host.AnswerLogin(HeadlessHost::Login("operator", "secret", Address(sim_->Port())));
    h_->host.AnswerOpenArchive(ChooseDates("Studio", 1, 6));
    h_->doc->OnFileConnect();
    ASSERT_TRUE(h_->RunUntilSettled());
    ASSERT_EQ(h_->doc->GetSegmentCount(), 6u);
    h_->host.ClearCalls();
  }

  CKestrunePlay5Doc& Doc() { return *h_->doc; }
  CueListModel& Cue() { return h_->doc->GetCueList(); }

  // Adds a stretch of segment `segment` to the cue list, as the player panel's add button does.
  const CLoggerSegmentEntry* AddCue(size_t segment, uint32_t offsetMs, uint32_t lengthMs, const std::string& notes) {
    CLoggerSegmentEntry entry = Doc().GetEntry(segment)->MakeSubEntry(offsetMs, lengthMs);
    entry.SetNotes(notes);
    Cue().Add(entry);
    return Cue().GetEntry(static_cast<int>(Cue().GetCount()) - 1);
  }

  bool Poll(const std::function<bool()>& done) { return h_->Poll(done); }

  bool Idle() { return !Doc().HasWriter() && Doc().GetMachineState() == PlaySave::IDLE; }
  bool RunUntilIdle() {
    return h_->RunUntil([this] { return Idle(); });
  }

  // The bytes of segment file `segment` that the simulator served for `served`.
  std::vector<uint8_t> ServedBytes(size_t segment, const Served& served) const {
    const auto& t = documenttest::kStudio[segment];
    char name[64];
    std::snprintf(name, sizeof name, "archives/Studio/2026-12-%02d_%02d-%02d-00.mp3", t.day, t.hour, t.minute);
    const std::vector<uint8_t> file = testsupport::ReadBytes(archives_.Scratch().Path(name));
    if (served.from + served.bytes > file.size()) return {};
    return std::vector<uint8_t>(file.begin() + long(served.from), file.begin() + long(served.from + served.bytes));
  }

  std::string Path(const std::string& name) const { return archives_.Scratch().Path(name); }

  SimArchives archives_;
  std::unique_ptr<simtest::SimProcess> sim_;
  std::unique_ptr<DocHarness> h_;
};

}  // namespace playsavedoc
