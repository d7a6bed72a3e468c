// A worker thread with an initialisation step and a run flag.
//
// Start runs OnInit on the new thread and returns its result (the thread goes on to Run only
// when it succeeded). Run loops of derived classes test IsRunning and end when Stop clears it;
// Stop waits without limit until the thread has finished, so a Run blocked on a queue needs
// that queue closed first. A fault (exception) escaping OnInit or Run is caught on the thread,
// which then finishes as after a normal return. Start and Stop belong to the owner thread.
//
// Derived classes call Stop in their own destructor: by the time ~CAppThread runs, the
// derived Run must no longer be running. With auto-delete the object deletes itself when the
// thread ends; nobody may call Stop on it then.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "foundation/CMyEvent.h"
#include "foundation/CWin32Task.h"

namespace kestrune {

class CAppThread {
 public:
  explicit CAppThread(const char* name = nullptr, uint32_t stackSize = 0, int priority = kThreadPriorityNormal,
                      bool autoDelete = false);
  CAppThread(const CAppThread&) = delete;
  CAppThread& operator=(const CAppThread&) = delete;

  // Runs first on the new thread; Start returns its result. True here.
  virtual bool OnInit();
  virtual void Run() = 0;
  // Runs last on the thread, after Run; here it closes the thread object.
  virtual void OnExit();
  virtual ~CAppThread();

  // The result of OnInit; false when the thread is already running or cannot be created.
  [[nodiscard]] bool Start();
  // Stores the exit code, clears the running flag and waits until the thread has finished.
  // On the thread itself it only clears the flag (waiting there could never end).
  void Stop(uint32_t exitCode);
  [[nodiscard]] bool IsRunning() const { return running_.load(); }

  void SetAutoDelete(bool autoDelete) { autoDelete_ = autoDelete; }
  [[nodiscard]] uint32_t GetExitCode() const { return exitCode_.load(); }
  // Null when the thread was built without a name.
  [[nodiscard]] const char* GetName() const { return hasName_ ? name_.c_str() : nullptr; }

 private:
  // What the new thread reports back to Start. It lives on Start's stack, so the thread can
  // report even when it deletes itself (auto-delete) before Start has woken up.
  struct StartReply {
    CMyEvent started{false, false};
    bool initResult = false;
  };

  static uint32_t ThreadRoutine(void* argument);
  bool OnOwnThread() const;

  std::string name_;
  bool hasName_;
  CWin32Task* thread_ = nullptr;
  uint32_t stackSize_;
  int priority_;
  std::atomic<uint32_t> exitCode_{0};
  bool autoDelete_;
  StartReply* startReply_ = nullptr;
  // Manual reset: it stays set while no run is in progress, so Start and Stop can always wait
  // on it, however often, for the previous run to be completely over.
  CMyEvent finished_{true, true};
  std::atomic<bool> running_{false};
  // Set while a run is in progress; thread_ itself belongs to whichever side holds the run.
  std::atomic<std::thread::id> threadId_{};
};

}  // namespace kestrune
