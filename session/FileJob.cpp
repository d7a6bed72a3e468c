#include "session/FileJob.h"

#include "session/EmailDelivery.h"
#include "session/SaveProgressText.h"

namespace kestrune {

namespace {

constexpr uint32_t kProgressRefreshMs = 1000;

std::string EntriesAndBytes(int entries, uint64_t bytes) {
  return std::to_string(entries) + " entries, " + std::to_string(bytes) + " bytes";
}

}  // namespace

FileJob::FileJob(IDocumentHost& host, int failedEvent, InstallSink installSink, LineBeingWritten lineBeingWritten)
    : host_(host),
      failedEvent_(failedEvent),
      installSink_(std::move(installSink)),
      lineBeingWritten_(std::move(lineBeingWritten)),
      progressTimer_(host.CreateRefreshTimer()) {}

bool FileJob::Open(const std::string& path, bool forEmail, const std::string& server) {
  auto writer = std::make_unique<CKestruneFileWriter>();
  const bool opened = forEmail ? writer->OpenNew(path, server) : writer->Open(path, server);
  if (!opened) {
    ShowBox(host_, "Unable to open file " + path + "! " + writer->ErrorString());
    return false;
  }
  writer_ = std::move(writer);
  path_ = path;
  forEmail_ = forEmail;
  ++serial_;
  failed_ = false;
  entryRefused_ = false;
  return true;
}

void FileJob::AttachSink() {
  sink_.Attach(writer_.get(), &host_, failedEvent_, serial_);
  installSink_(&sink_);
}

void FileJob::BeginProgress(const std::string& text) {
  host_.SetStatusText(text);
  progressText_ = text;
  entriesBegun_ = 0;
  host_.ShowStatus(text);
}

void FileJob::BeginSegment(const CLoggerSegmentEntry& entry, const AudioSegmentInfo& info) {
  (void)writer_->BeginSegment(entry, info);
  ++entriesBegun_;
  ShowProgress();
}

void FileJob::EndSegment() {
  if (writer_) writer_->EndSegment();
}

void FileJob::ShowProgress() {
  if (progressText_.empty() || !writer_) return;
  const auto [line, count] = lineBeingWritten_();
  host_.ShowStatus(progressText_ + "\n" + SaveProgressText(line, count, sink_.BytesWritten()));
  // The bytes arrive on the connection thread, which never reaches the host: the window thread
  // looks at the count once a second.
  progressTimer_->Start(kProgressRefreshMs, [this] { ShowProgress(); });
}

void FileJob::EndProgress() {
  progressTimer_->Stop();
  progressText_.clear();
}

bool FileJob::Finish(bool unfinished) {
  // What follows (the box, the mail's sending) replaces the progress.
  EndProgress();
  // The connection thread must be out of the writer before it closes.
  installSink_(nullptr);
  sink_.Detach();
  // An attachment that is not whole is of no use to anyone: it goes.
  const auto partial = forEmail_ ? CKestruneFileWriter::Partial::kRemove : CKestruneFileWriter::Partial::kKeep;
  const bool ok = unfinished ? writer_->CloseUnfinished(partial) : writer_->Close(partial);
  std::string failure;
  if (!ok) failure = "Unable to write file " + path_ + "! " + writer_->ErrorString();
  if (forEmail_) {
    if (!ok || unfinished) host_.SetStatusText(EmailDelivery::kEmailNotSent);
  } else {
    ReportEnd(ok && !unfinished, failure);
  }
  if (!failure.empty() && error_.empty()) error_ = std::move(failure);
  writer_.reset();
  failed_ = !ok;
  return ok;
}

// The status bar says what the save left, and where; a file that stood at the target and was
// kept as it was is named in a box with the file that holds what was written instead.
void FileJob::ReportEnd(bool whole, std::string& failure) {
  const std::string& kept = writer_->KeptPath();
  const std::string what = EntriesAndBytes(writer_->IndexedSegments(), writer_->FileBytes());
  if (whole) {
    host_.SetStatusText("Saved " + what + " to " + path_);
    return;
  }
  if (kept.empty()) {
    host_.SetStatusText("Stopped: nothing was saved to " + path_);
    return;
  }
  host_.SetStatusText("Stopped: " + kept + " keeps " + what);
  // Only a file that stood at the target (or came there meanwhile) sends it to another name.
  if (kept == path_) return;
  const std::string aside = path_ + " was left as it was; what was written is in " + kept + ".";
  if (!failure.empty()) {
    failure += "\n" + aside;
  } else {
    notice_ = "The save was stopped. " + aside;
  }
}

void FileJob::Report(const std::function<void()>& beforeFailure) {
  if (!notice_.empty()) {
    std::string text = std::move(notice_);
    notice_.clear();
    ShowBox(host_, std::move(text), BoxKind::kInformation);
  }
  if (error_.empty()) return;
  beforeFailure();
  std::string text = std::move(error_);
  error_.clear();
  ShowBox(host_, std::move(text));
}

}  // namespace kestrune
