
namespace kestrune {

// What a Win32Thread runs for other threads: one long-running Execute at a time.
#pragma once

class IThreadTask {
 public:
  virtual ~IThreadTask() = default;
  // The work, on the command thread. A fault (exception) escaping it is caught there and
  // reported through OnFault.
  virtual void Execute(void* argument) = 0;
  // Called from another thread while Execute runs, to make it return soon. Must not block.
  virtual void Cancel() = 0;
  // Called on the command thread instead of a normal return when Execute ended by a fault.
  virtual void OnFault() = 0;
};

}  // namespace kestrune
