// Saving the cue list onto every kind of target while the document has an archive audio file
// open: a new name, another file, the open file itself by its path, through a symbolic link and
// through a hard link; each saved whole, stopped half-way and cut short by a full disk. Read back
// with the archive reader: the saved file holds the audio of the entries it lists, and nothing
// that stood at the target is lost, whatever happens.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archivefile/CKestruneFileWriter.h"
#include "segments/CLoggerSegment.h"
#include "tests/session/FileSizeLimit.h"
#include "tests/session/PlaySaveDocTest.h"

using namespace kestrune;

namespace {

namespace fs = std::filesystem;
using documenttest::DocHarness;
using documenttest::FileSizeLimit;
using playsavedoc::FileSize;
using playsavedoc::ReadSaved;
using playsavedoc::SavedSegment;

enum class Target { kNew, kOther, kSource, kSymlink, kHardLink };
enum class End { kWhole, kStop, kFullDisk };

// The segments of the open archive: 3, 4 and 5 seconds of 128 kbit/s, so that their sizes tell
// them apart. The cue list saves them in the order 2, 0, 1.
constexpr double kSeconds[] = {3.0, 4.0, 5.0};
constexpr size_t kCueOrder[] = {2, 0, 1};
// Room for the first entry (about 80 KB) and part of the second.
constexpr rlim_t kDiskRoom = 120 * 1024;

std::vector<std::vector<uint8_t>> MakeSource(const std::string& path) {
  std::vector<std::vector<uint8_t>> audio;
  CKestruneFileWriter writer;
  EXPECT_TRUE(writer.Open(path, "test"));
  for (size_t i = 0; i < std::size(kSeconds); ++i) {
    const std::string mp3 = mp3fixture::Make("save-target-" + std::to_string(i), 44100, 2, kSeconds[i], "--cbr -b 128");
    audio.push_back(mp3fixture::ReadAll(mp3));
    AudioSegmentInfo info;
    info.startTicks = simtest::LocalTicks(2026, 12, 4, 8 + int(i), 0, 0);
    info.format = {128, 44100, 1};
    info.groupBytes = info.format.GetGroupBytes();
    const CLoggerSegment segment(info.startTicks, uint32_t(kSeconds[i] * 1000), false);
    EXPECT_TRUE(writer.BeginSegment(CLoggerSegmentEntry(&segment, 0, CLoggerSegmentEntry::kToEnd, nullptr), info));
    EXPECT_TRUE(writer.Write(audio.back().data(), uint32_t(audio.back().size())));
  }
  EXPECT_TRUE(writer.Close());
  return audio;
}

// "dir/name.ap3" -> "dir/name-partial.ap3"
std::string PartialOf(const std::string& path) {
  const fs::path p(path);
  return (p.parent_path() / (p.stem().string() + "-partial" + p.extension().string())).string();
}

mode_t Mode(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

class SaveTargetTest : public ::testing::TestWithParam<std::tuple<Target, End>> {};

TEST_P(SaveTargetTest, NothingIsLost) {
  const auto [target, end] = GetParam();
  testsupport::ScratchDir scratch("save-target");
  const std::string source = scratch.Path("source.ap3");
  const std::vector<std::vector<uint8_t>> audio = MakeSource(source);
  ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
  const std::vector<uint8_t> sourceBytes = testsupport::ReadBytes(source);

  std::string path;
  switch (target) {
    case Target::kNew: path = scratch.Path("new.ap3"); break;
    case Target::kOther:
      path = scratch.Write("other.ap3", "what the user had");
      ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
      break;
    case Target::kSource: path = source; break;
    case Target::kSymlink:
      path = scratch.Path("link.ap3");
      ASSERT_EQ(::symlink(source.c_str(), path.c_str()), 0);
      break;
    case Target::kHardLink:
      path = scratch.Path("hard.ap3");
      ASSERT_EQ(::link(source.c_str(), path.c_str()), 0);
      break;
  }
  const bool existed = target != Target::kNew;
  // The file the path names (a link's file): the one replaced, or kept beside.
  const std::string named = existed ? fs::canonical(path).string() : path;
  const std::vector<uint8_t> before = testsupport::ReadBytes(named);

  DocHarness h;
  h.FinishStartup();
  ASSERT_TRUE(h.doc->OpenDocumentFile(source));
  ASSERT_TRUE(h.RunUntilSettled());
  ASSERT_EQ(h.doc->GetSegmentCount(), 3u);
  for (const size_t i : kCueOrder) h.doc->GetCueList().Add(*h.doc->GetEntry(i));
  h.host.ClearCalls();

  const auto idle = [&] { return h.doc->GetMachineState() == PlaySave::IDLE && !h.doc->HasWriter(); };
  ASSERT_TRUE(h.doc->SaveCueListTo(path));
  if (end == End::kStop) {
    // The first entry is written; the second is asked for.
    ASSERT_TRUE(h.RunUntil([&] { return h.doc->GetCueSelection() == h.doc->GetCueList().GetEntry(1); }));
    h.doc->OnStop();
  } else if (end == End::kFullDisk) {
    FileSizeLimit limit(kDiskRoom);
    ASSERT_TRUE(h.RunUntil(idle));
  }
  ASSERT_TRUE(h.RunUntil(idle));
  (void)h.loop.RunPending();

  const std::string kept = existed && end != End::kWhole ? PartialOf(named) : path;
  std::vector<SavedSegment> saved;
  ASSERT_TRUE(ReadSaved(kept, saved)) << kept << " is not an archive audio file";
  ASSERT_FALSE(saved.empty());
  for (size_t k = 0; k < saved.size(); ++k) {
    SCOPED_TRACE(k);
    const std::vector<uint8_t>& expected = audio[kCueOrder[k]];
    ASSERT_LE(saved[k].bytes.size(), expected.size());
    EXPECT_TRUE(std::equal(saved[k].bytes.begin(), saved[k].bytes.end(), expected.begin())) << "not its audio";
    if (k + 1 < saved.size() || end != End::kFullDisk) {
      EXPECT_EQ(saved[k].bytes.size(), expected.size());
    }
  }
  const std::string entries = std::to_string(saved.size()) + " entries, " + std::to_string(FileSize(kept)) + " bytes";
  const std::string aside = path + " was left as it was; what was written is in " + kept + ".";
  std::vector<std::string> boxes;
  switch (end) {
    case End::kWhole:
      EXPECT_EQ(saved.size(), 3u);
      EXPECT_FALSE(h.doc->IsModified());
      EXPECT_EQ(h.host.GetStatusText(), "Saved " + entries + " to " + path);
      EXPECT_EQ(Mode(path), existed ? 0640 : NewFileMode()) << "the mode of the file replaced, or of any new file";
      break;
    case End::kStop:
      EXPECT_EQ(saved.size(), 1u);
      if (existed) boxes = {"The save was stopped. " + aside};
      break;
    case End::kFullDisk:
      EXPECT_LE(saved.size(), 2u);
      boxes = {"Unable to write file " + path + "! File too large" + (existed ? "\n" + aside : "")};
      break;
  }
  EXPECT_EQ(h.Boxes(), boxes);
  if (end != End::kWhole) {
    EXPECT_TRUE(h.doc->IsModified()) << "the cue list was not saved whole";
    EXPECT_EQ(h.host.GetStatusText(), "Stopped: " + kept + " keeps " + entries);
    if (existed) {
      EXPECT_TRUE(testsupport::ReadBytes(named) == before) << "what stood at the target changed";
    }
  }
  // The other name of a hard-linked source still names the file it named; a link stays a link.
  if (target == Target::kHardLink) {
    EXPECT_TRUE(testsupport::ReadBytes(source) == sourceBytes);
  }
  if (target == Target::kSymlink) {
    EXPECT_TRUE(fs::is_symlink(path));
  }
  for (const auto& file : fs::directory_iterator(scratch.Dir())) {
    EXPECT_NE(file.path().extension(), ".part") << "a new file left behind: " << file.path();
  }
}

std::string Name(const ::testing::TestParamInfo<std::tuple<Target, End>>& info) {
  static const char* const kTargets[] = {"New", "Other", "Source", "Symlink", "HardLink"};
  static const char* const kEnds[] = {"Whole", "Stop", "FullDisk"};
  return std::string(kTargets[int(std::get<0>(info.param))]) + kEnds[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Targets, SaveTargetTest,
                         ::testing::Combine(::testing::Values(Target::kNew, Target::kOther, Target::kSource,
                                                              Target::kSymlink, Target::kHardLink),
                                            ::testing::Values(End::kWhole, End::kStop, End::kFullDisk)),
                         Name);

}  // namespace
