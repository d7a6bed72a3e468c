/*
 * Forwards audio bytes to the attached file writer and counts the bytes it takes. After each
 * Attach, only the first refused write posts a document event.
 */
#include "cuelist/FileWriterSink.h"

#include "archivefile/CKestruneFileWriter.h"
#include "cuelist/IDocEventPoster.h"

namespace kestrune {

void FileWriterSink::Attach(CKestruneFileWriter* writer, IDocEventPoster* poster, int code, intptr_t serial) {
  writer_ = writer;
  poster_ = poster;
  code_ = code;
  serial_ = serial;
  // Attach clears the failure, so each new save reports its own first failure.
  failed_ = false;
  written_.store(0, std::memory_order_relaxed);
}

void FileWriterSink::Detach() {
  writer_ = nullptr;
  poster_ = nullptr;
}

bool FileWriterSink::Write(const void* data, uint32_t size) {
  if (writer_ == nullptr) return false;
  if (writer_->Write(data, size)) {
    written_.fetch_add(size, std::memory_order_relaxed);
    return true;
  }
  // Only the first failure is reported; the rest of the stream is refused quietly.
  if (!failed_.exchange(true) && poster_ != nullptr) poster_->PostDocEvent(code_, serial_);
  return false;
}

}  // namespace kestrune
