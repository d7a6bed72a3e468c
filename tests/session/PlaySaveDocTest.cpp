// The document with its play/save machine against the simulator on loopback: saving the cue
// list, a Stop, a close or a full disk in the middle of a save, a hand selection during a save,
// SaveModified waiting for its save, and playing a stretch and the cue list to their ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "audio/DecodePlayThread.h"
#include "audio/Mp3Decoder3.h"
#include "tests/audio/AlsaCapture.h"
#include "tests/audio/DecoderTestUtil.h"
#include "tests/session/FileSizeLimit.h"
#include "tests/session/PlaySaveDocTest.h"

using namespace kestrune;

using namespace audiotest;

namespace {

using namespace playsavedoc;

class PlaySaveDocTest : public DocFixture {};

// Three cue entries give three segments in list order, each the bytes the server sent for its
// stretch, under one index; the cue list counts as saved.
TEST_F(PlaySaveDocTest, SavesTheCueListInListOrder) {
  Open();
  AddCue(3, 0, CLoggerSegmentEntry::kToEnd, "third segment, whole");
  AddCue(0, 1000, 2000, "first segment, 1-3 s");
  AddCue(5, 2500, 3000, "last segment, 2.5-5.5 s");
  ASSERT_TRUE(Doc().IsModified());
  const std::string path = Path("cue.ap3");
  ASSERT_TRUE(Doc().SaveCueListTo(path));
  ASSERT_TRUE(RunUntilIdle());

  EXPECT_EQ(h_->Boxes(), std::vector<std::string>{});
  EXPECT_FALSE(Doc().IsModified());
  EXPECT_TRUE(Doc().IsIdle());
  EXPECT_EQ(h_->host.Texts(HostCall::kStatusText),
            (std::vector<std::string>{"Saving to " + path + "...",
                                      "Saved 3 entries, " + std::to_string(FileSize(path)) + " bytes to " + path}));
  const std::vector<std::string> statuses = h_->host.Texts(HostCall::kShowStatus);
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses[0], "Saving to " + path + "...");
  for (size_t i = 1; i < statuses.size(); ++i) {
    EXPECT_TRUE(ParseProgress(statuses[i], statuses[0])) << statuses[i];
  }
  EXPECT_FALSE(h_->host.IsStatusShown());
  EXPECT_EQ(h_->host.Texts(HostCall::kViewHint), (std::vector<std::string>{"1", "2"}));

  std::vector<SavedSegment> saved;
  ASSERT_TRUE(ReadSaved(path, saved));
  const std::vector<Served> served = ServedRequests(sim_->Log());
  ASSERT_EQ(saved.size(), 3u);
  ASSERT_EQ(served.size(), 3u) << sim_->Log();
  const size_t segments[] = {3, 0, 5};
  const char* notes[] = {"third segment, whole", "first segment, 1-3 s", "last segment, 2.5-5.5 s"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(saved[i].notes, notes[i]);
    EXPECT_GT(saved[i].bytes.size(), 0u);
    EXPECT_TRUE(saved[i].bytes == ServedBytes(segments[i], served[i])) << "not the bytes the server sent";
  }
  // The start of each stretch as the server announced it (to the second).
  const auto& t = documenttest::kStudio[0];
  EXPECT_EQ(saved[1].startTicks, simtest::LocalTicks(2026, 12, t.day, t.hour, t.minute, 1));
}

// Stop in the middle of a save, or closing the document there, ends the save with a file that
// is still an archive audio file: the part written so far under a valid index. The cue list
// was not saved whole, so it still counts as modified.
TEST_F(PlaySaveDocTest, CutShortSaveKeepsAValidFile) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "close" : "stop");
    // 20 KB/s: a 96 KB segment takes some seconds.
    Open({"--audio-rate", "20"});
    AddCue(0, 0, CLoggerSegmentEntry::kToEnd, "A");
    AddCue(1, 0, CLoggerSegmentEntry::kToEnd, "B");
    const std::string path = Path(close ? "closed.ap3" : "stopped.ap3");
    ASSERT_TRUE(Doc().SaveCueListTo(path));
    ASSERT_TRUE(Poll([&] { return Doc().GetBytesWritten() > 4000; }));
    if (close) {
      h_->doc.reset();
    } else {
      Doc().OnStop();
      EXPECT_TRUE(Idle());
      EXPECT_TRUE(Doc().IsModified());
      EXPECT_EQ(h_->Boxes(), std::vector<std::string>{});
    }
    std::vector<SavedSegment> saved;
    ASSERT_TRUE(ReadSaved(path, saved)) << "not an archive audio file";
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].notes, "A");
    EXPECT_GT(saved[0].bytes.size(), 0u);
    EXPECT_EQ(saved[0].bytes.size() % 417, 0u) << "whole frame groups of 128 kbit/s at 44.1 kHz";
    const std::vector<Served> served = ServedRequests(sim_->Log());
    ASSERT_FALSE(served.empty());
    std::vector<uint8_t> begin = ServedBytes(0, served[0]);
    begin.resize(saved[0].bytes.size());
    EXPECT_TRUE(saved[0].bytes == begin);
    h_.reset();
    sim_.reset();
  }
}

// While a save runs, the status dialog shows under its text which entry is being written, of
// how many, and the bytes written so far: refreshed as each entry starts and every second in
// between, so the figure grows while an entry arrives.
TEST_F(PlaySaveDocTest, StatusShowsEntriesAndBytesWhileSaving) {
  // 20 KB/s: each 2 s stretch (32 KB) takes longer than a refresh.
  Open({"--audio-rate", "20"});
  AddCue(0, 0, 2000, "A");
  AddCue(3, 0, 2000, "B");
  AddCue(5, 0, 2000, "C");
  const std::string path = Path("progress.ap3");
  const std::string head = "Saving to " + path + "...";
  ASSERT_TRUE(Doc().SaveCueListTo(path));
  // A refresh while the first entry arrives shows bytes written.
  ASSERT_TRUE(h_->RunUntil([&] {
    const std::optional<ProgressLine> progress = ParseProgress(h_->host.GetStatus(), head);
    return progress && progress->entry == 1 && progress->bytes > 0;
  })) << h_->host.GetStatus();
  EXPECT_EQ(ParseProgress(h_->host.GetStatus(), head)->count, 3u);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(h_->Boxes(), std::vector<std::string>{});

  const std::vector<std::string> statuses = h_->host.Texts(HostCall::kShowStatus);
  ASSERT_GE(statuses.size(), 4u);
  EXPECT_EQ(statuses[0], head);
  std::vector<size_t> entries;
  uint64_t bytes = 0;
  size_t grew = 0;
  for (size_t i = 1; i < statuses.size(); ++i) {
    const std::optional<ProgressLine> progress = ParseProgress(statuses[i], head);
    ASSERT_TRUE(progress) << statuses[i];
    EXPECT_EQ(progress->count, 3u);
    EXPECT_GE(progress->bytes, bytes) << "the figure counts the whole save: " << statuses[i];
    if (progress->bytes > bytes) ++grew;
    bytes = progress->bytes;
    if (entries.empty() || entries.back() != progress->entry) entries.push_back(progress->entry);
  }
  EXPECT_EQ(entries, (std::vector<size_t>{1, 2, 3}));
  EXPECT_GE(grew, 3u) << "grown at least once within each entry";

  std::vector<SavedSegment> saved;
  ASSERT_TRUE(ReadSaved(path, saved));
  uint64_t audio = 0;
  for (const SavedSegment& segment : saved) audio += segment.bytes.size();
  EXPECT_LE(bytes, audio) << "never more than reached the file";
}

// A write that fails (a full disk) ends the save with the system's reason; the machine is idle
// again and the cue list still counts as not saved.
TEST_F(PlaySaveDocTest, FullDiskEndsTheSaveWithTheReason) {
  Open();
  AddCue(0, 0, 3000, "A");
  AddCue(1, 0, 3000, "B");
  const std::string path = Path("full.ap3");
  {
    documenttest::FileSizeLimit limit(4096);
    ASSERT_TRUE(Doc().SaveCueListTo(path));
    ASSERT_TRUE(RunUntilIdle());
  }
  (void)h_->loop.RunPending();
  EXPECT_EQ(h_->Boxes(), std::vector<std::string>{"Unable to write file " + path + "! File too large"});
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_TRUE(Doc().IsIdle());
  EXPECT_FALSE(h_->host.IsStatusShown());
  // Only the first entry was asked for: the save ended at the failure.
  EXPECT_EQ(ServedRequests(sim_->Log()).size(), 1u);
}

// A file that cannot be made, or a target that is not a regular file (writing into a FIFO would
// wait for a reader, for ever), is refused before anything starts.
TEST_F(PlaySaveDocTest, FileThatCannotBeOpenedStartsNothing) {
  Open();
  AddCue(0, 0, 3000, "A");
  const std::string fifo = Path("fifo.ap3");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, const char*> cases[] = {
      {Path("no/such/folder/cue.ap3"), "No such file or directory"},
      {fifo, "Not a regular file"},
      {"/dev/null", "Not a regular file"},
  };
  for (const auto& [path, reason] : cases) {
    h_->host.ClearCalls();
    EXPECT_FALSE(Doc().SaveCueListTo(path));
    EXPECT_EQ(h_->Boxes(), std::vector<std::string>{"Unable to open file " + path + "! " + reason});
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(Doc().IsModified());
  }
}

// The user selects the first line while the second is being saved: the save goes on after the
// selected line (the second line is saved twice), and every segment describes its own audio.
TEST_F(PlaySaveDocTest, HandSelectionDuringASaveRedirectsIt) {
  Open();
  AddCue(0, 0, 2000, "A");
  const CLoggerSegmentEntry* b = AddCue(1, 0, 2000, "B");
  AddCue(2, 0, 2000, "C");
  const std::string path = Path("redirected.ap3");
  ASSERT_TRUE(Doc().SaveCueListTo(path));
  ASSERT_TRUE(h_->RunUntil([&] { return Doc().GetCueSelection() == b; }));
  Cue().OnUserSelection(0);
  ASSERT_TRUE(RunUntilIdle());
  std::vector<SavedSegment> saved;
  ASSERT_TRUE(ReadSaved(path, saved));
  std::vector<std::string> notes;
  for (const SavedSegment& s : saved) notes.push_back(s.notes);
  EXPECT_EQ(notes, (std::vector<std::string>{"A", "B", "B", "C"}));
  EXPECT_TRUE(saved[1].bytes == saved[2].bytes);
}

// Asked before the document is closed, Yes to saving: the answer comes once the save has
// ended, with the file complete.
TEST_F(PlaySaveDocTest, SaveModifiedWaitsForItsSave) {
  Open();
  AddCue(0, 0, 3000, "A");
  AddCue(4, 0, 3000, "B");
  const std::string path = Path("asked.mp3");
  h_->host.AnswerBox(BoxAnswer::kYes);
  h_->host.AnswerFileDialog([&](const FileDialogRequest& request) {
    EXPECT_TRUE(request.save);
    EXPECT_TRUE(request.overwritePrompt);
    EXPECT_EQ(request.defaultExtension, "mp3");
    EXPECT_EQ(request.filter, "Generic MP3 file (*.mp3)|*.mp3|Kestrune file (*.ap3)|*.ap3||");
    return std::optional<std::string>(path);
  });
  EXPECT_TRUE(Doc().SaveModified());
  EXPECT_TRUE(Idle());
  EXPECT_FALSE(Doc().IsModified());
  std::vector<SavedSegment> saved;
  ASSERT_TRUE(ReadSaved(path, saved));
  EXPECT_EQ(saved.size(), 2u);
  EXPECT_EQ(h_->settings.GetString("File", "DefaultExtension", ""), ".mp3");

  // A save that fails keeps the document open.
  AddCue(1, 0, 3000, "C");
  h_->host.AnswerBox(BoxAnswer::kYes);
  h_->host.AnswerFileDialog(HeadlessHost::File("/dev/full"));
  EXPECT_FALSE(Doc().SaveModified());
  EXPECT_TRUE(Doc().IsModified());
}

// The status bar shows the data rate while audio flows; the user's Stop replaces it, since
// nothing flows any more.
TEST_F(PlaySaveDocTest, StopTakesTheDataRateOffTheStatusBar) {
  (void)AlsaCapture::Instance();
  Open({"--audio-rate", "20"});
  Doc().SelectSegmentEntry(Doc().GetEntry(0));
  ASSERT_TRUE(Doc().OnCommand(CKestrunePlay5Doc::kCmdPlay));
  ASSERT_TRUE(Poll([&] { return Doc().GetDataRate() > 0; }));
  const std::string before = h_->host.GetStatusText();
  ASSERT_TRUE(Doc().OnCommand(CKestrunePlay5Doc::kCmdStop));
  EXPECT_EQ(h_->host.GetStatusText(), "Ready") << "was " << before;
  EXPECT_EQ(Doc().GetDataRate(), 0.0);
}

// The segment-list line that plays at the end of its run is heard to its last sample: the
// player plays out what it holds while the machine is idle again already.
TEST_F(PlaySaveDocTest, PlayedStretchIsHeardToItsEnd) {
  (void)AlsaCapture::Instance();
  Open();
  const CLoggerSegmentEntry stretch = Doc().GetEntry(2)->MakeSubEntry(1500, 2200);
  Doc().SelectPanelEntry(&stretch);
  Doc().PlayPanelSelection();
  ASSERT_TRUE(h_->RunUntil([&] { return Doc().GetMachineState() == PlaySave::PLAYING; }));
  ASSERT_TRUE(h_->RunUntil([&] { return Doc().IsIdle(); }));
  ASSERT_TRUE(Poll([&] { return !Doc().IsPlayerPlaying(); }));

  const std::vector<Served> served = ServedRequests(sim_->Log());
  ASSERT_EQ(served.size(), 1u);
  const std::vector<int16_t> reference = decodertest::DecodeStream(ServedBytes(2, served[0]));
  ASSERT_FALSE(reference.empty());
  EXPECT_TRUE(HeardAsDecoded(AlsaCapture::Instance().SamplesOf(44100, 2), reference, 44100));
  EXPECT_EQ(h_->Boxes(), std::vector<std::string>{});
}

// Playing the cue list goes through its lines in order; each is requested once: the line the
// traversal selects is not started a second time by the selection delay.
TEST_F(PlaySaveDocTest, CueListPlaysEachLineOnce) {
  (void)AlsaCapture::Instance();
  Open();
  AddCue(0, 0, 1000, "A");
  const CLoggerSegmentEntry* b = AddCue(3, 2000, 1000, "B");
  Cue().SelectIndex(0);
  ASSERT_TRUE(Cue().OnCommand(CueListModel::kCmdPlay));
  ASSERT_TRUE(h_->RunUntil([&] { return Doc().GetMachineState() == PlaySave::PLAYING; }));
  ASSERT_TRUE(h_->RunUntil([&] { return Doc().IsIdle(); }));
  EXPECT_EQ(ServedRequests(sim_->Log()).size(), 2u) << sim_->Log();
  EXPECT_EQ(Cue().GetSelectedIndex(), 1);
  EXPECT_EQ(Doc().GetCueSelection(), b);
  EXPECT_EQ(h_->host.Texts(HostCall::kViewHint), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(h_->Boxes(), std::vector<std::string>{});
  ASSERT_TRUE(Poll([&] { return !Doc().IsPlayerPlaying(); }));
}

}  // namespace
