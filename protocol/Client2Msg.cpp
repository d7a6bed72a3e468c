#include "protocol/Client2Msg.h"

#include <cstring>

#include "segments/ILoggerSegment.h"

void Client2Msg::SetText(const char* value, size_t limit) {
  if (value == nullptr || value[0] == '\0') {
    text_ = nullptr;
    return;
  }
  if (limit > kTextLimit) limit = kTextLimit;
  const size_t length = strnlen(value, limit);
  std::memcpy(textBuffer_, value, length);
  textBuffer_[length] = '\0';
  text_ = textBuffer_;
}

void Client2Msg::SetSegment(ILoggerSegment* segment) {
  DisposeSegment();
  segment_ = segment;
}

ILoggerSegment* Client2Msg::TakeSegment() {
  ILoggerSegment* segment = segment_;
  segment_ = nullptr;
  return segment;
}

void Client2Msg::DisposeSegment() {
  delete TakeSegment();
}

void Client2Msg::OnRecycle() {
  DisposeSegment();
  text_ = nullptr;
  id = Client2MsgId::kArchiveIndexBegin;
}

void Client2Msg::OnDelete() { DisposeSegment(); }
