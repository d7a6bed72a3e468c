// The file a save or a mail's preparation writes: the writer with its path and serial number,
// the sink that carries the connection's audio into it, the progress the status dialog shows
// while it is written, and what its end leaves to tell (the status-bar text, a box for a file
// that did not reach the disk whole or was kept beside the target).
//
// The document owns one and drives it from the play/save machine's actions, on the window
// thread; the sink alone is written on the connection (or file source) thread while it is
// installed. Where the audio goes is the document's (its dispatcher and level tap): the job
// installs its sink through `installSink` and takes it off again before the writer closes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "archivefile/CKestruneFileWriter.h"
#include "cuelist/FileWriterSink.h"
#include "session/IDocumentHost.h"

namespace kestrune {

class FileJob {
 public:
  // The audio sink the connection writes into (null: none).
  using InstallSink = std::function<void(IWrite1*)>;
  // The cue line (from 1) being written and the cue list's count, for the progress line.
  using LineBeingWritten = std::function<std::pair<size_t, size_t>()>;

  // `failedEvent` is the document event a failed write posts, with the job's serial number.
  FileJob(IDocumentHost& host, int failedEvent, InstallSink installSink, LineBeingWritten lineBeingWritten);
  FileJob(const FileJob&) = delete;
  FileJob& operator=(const FileJob&) = delete;

  // Opens a file at `path` (for a mail: a new private file) with `server` in its header, and
  // gives the job a new serial number. False after the box "Unable to open file PATH! REASON";
  // an open file stays as it was then.
  [[nodiscard]] bool Open(const std::string& path, bool forEmail, const std::string& server);
  bool IsOpen() const { return writer_ != nullptr; }
  bool IsForEmail() const { return forEmail_; }
  intptr_t Serial() const { return serial_; }

  // The machine starts writing: the sink goes onto the connection.
  void AttachSink();
  // The status bar and the status dialog show `text`; from the first entry written on, the
  // dialog shows the progress line below it, refreshed as each entry starts and once a second
  // (from the refresh timer, on the window thread) until the file is finished.
  void BeginProgress(const std::string& text);
  // An entry's audio begins (it goes into the file once the source releases it), or has come
  // whole.
  void BeginSegment(const CLoggerSegmentEntry& entry, const AudioSegmentInfo& info);
  void EndSegment();
  // Takes the sink off the connection, then finishes the file (an unfinished one with the index
  // of what it holds; a mail's attachment that is not whole is removed) and says in the status
  // bar what it left. False when the file did not reach the disk whole; the box text is kept
  // for Report.
  bool Finish(bool unfinished);

  // The entries begun in the file since Open (an entry written twice counts twice).
  size_t EntriesBegun() const { return entriesBegun_; }
  // The bytes of audio the file has taken; 0 without one.
  uint64_t BytesWritten() const { return writer_ ? sink_.BytesWritten() : 0; }
  // kbit/s of the audio flowing into the file; 0.0 without one.
  double GetRate() const { return writer_ ? writer_->GetRate() : 0.0; }

  // An entry of this file was refused by its source: the file is not the whole cue list.
  void MarkEntryRefused() { entryRefused_ = true; }
  bool EntryRefused() const { return entryRefused_; }
  // The last Finish left a file that did not reach the disk whole (until Open or ClearFailed).
  bool Failed() const { return failed_; }
  void ClearFailed() { failed_ = false; }

  // Shows what the last file left to tell, once the machine has settled: the box naming where a
  // save cut short was kept, then the box of a failure, before which `beforeFailure` runs (the
  // document stops a mail whose file failed). Each is shown once.
  void Report(const std::function<void()>& beforeFailure);

 private:
  void ReportEnd(bool whole, std::string& failure);
  void ShowProgress();
  void EndProgress();
  IDocumentHost& host_;
  int failedEvent_;
  InstallSink installSink_;
  LineBeingWritten lineBeingWritten_;
  std::unique_ptr<IOneShotTimer> progressTimer_;

  std::unique_ptr<CKestruneFileWriter> writer_;
  std::string path_;
  bool forEmail_ = false;
  intptr_t serial_ = 0;
  FileWriterSink sink_;
  std::string progressText_;  // the status text of the save or mail; empty: no progress shown
  size_t entriesBegun_ = 0;
  bool entryRefused_ = false;
  bool failed_ = false;
  std::string error_;   // a failure to show once the machine has settled
  std::string notice_;  // where a save cut short was kept, shown likewise
};

}  // namespace kestrune
