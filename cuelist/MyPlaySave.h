// The player's play/save machine: PlaySave whose error hooks show a box with the event or
// action name under the caption "PlaySave::OnUnhandledEvent", "PlaySave::OnError" or
// "PlaySave::OnErrorReentrancy".
//
// Window thread only.
#pragma once

#include "cuelist/IMessageBoxes.h"
#include "cuelist/PlaySave.h"

namespace kestrune {

class MyPlaySave : public PlaySave {
 public:
  // `boxes` (null: no boxes) outlives the machine.
  explicit MyPlaySave(IMessageBoxes* boxes = nullptr) : boxes_(boxes) {}

  void SetBoxes(IMessageBoxes* boxes) { boxes_ = boxes; }

 protected:
  void OnUnhandledEvent(const char* eventName) override;
  bool OnError(const char* actionName) override;
  void OnErrorReentrancy(const char* eventName) override;

 private:
  void Show(const char* text, const char* caption);

  IMessageBoxes* boxes_;
};

}  // namespace kestrune
