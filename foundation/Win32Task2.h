// The second variant of the thread object. The platform variants differed only in which
// invalid handles they skip when closing; here both behave alike. Owner thread only.
#pragma once

#include "foundation/CWin32Task.h"

namespace kestrune {

class Win32Task2 : public CWin32Task {
 public:
  using CWin32Task::CWin32Task;
};

}  // namespace kestrune
