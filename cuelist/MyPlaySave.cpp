/*
 * Shows each PlaySave error hook as an OK box with the event or action name. Nothing is shown when
 * no boxes are set.
 */
#include "cuelist/MyPlaySave.h"

namespace kestrune {

void MyPlaySave::Show(const char* text, const char* caption) {
  if (boxes_ != nullptr) boxes_->ShowBox(text, caption);
}

void MyPlaySave::OnUnhandledEvent(const char* eventName) { Show(eventName, "PlaySave::OnUnhandledEvent"); }

bool MyPlaySave::OnError(const char* actionName) {
  Show(actionName, "PlaySave::OnError");
  return false;
}

void MyPlaySave::OnErrorReentrancy(const char* eventName) { Show(eventName, "PlaySave::OnErrorReentrancy"); }

}  // namespace kestrune
