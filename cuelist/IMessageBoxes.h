// Where the play/save machine and the cue list show a message box: the document passes these
// on to its host. An empty caption stands for the application's title.
//
// Window thread; a box may run the window thread's loop until it is closed.
#pragma once

#include <string_view>

namespace kestrune {

class IMessageBoxes {
 public:
  virtual ~IMessageBoxes() = default;
  // An OK box with `text` under `caption`.
  virtual void ShowBox(std::string_view text, std::string_view caption) = 0;
};

}  // namespace kestrune
