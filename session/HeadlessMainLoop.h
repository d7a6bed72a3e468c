// The window thread's loop for programs without windows (the command-line tool, tests,
// benchmarks): it runs, on the thread that calls Run..., the tasks posted to it from any
// thread in the order they were posted: document events, drains of the client message queue
// and whatever else is posted. The windows do the same with their own event loop.
//
// Server replies: the loop is the window side's notifier of the client message queue
// (register it with ClientDispatcher::RegisterWindow, Link does). A notification posts one
// drain unless one is pending already; a drain hands every message queued by the time it runs
// to the document, so a reply queued behind a later-posted event may still run before it. The drain never re-enters: while a message's call is on the stack and runs a
// nested loop (a box or dialog opened from a server reply), further drains are put off until
// it returns, so the document never sees a reply inside another. Without a document the
// messages stay queued until one is set.
//
// Run... may be called again from inside a task (a modal dialog spinning the loop).
// Threads: Post, PostDocEvent and PostClientNotification from any thread; everything else on
// the loop's own thread.
#pragma once

#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "protocol/ClientDispatcher.h"
#include "protocol/Client2WriteMsg.h"

namespace kestrune {

class HeadlessMainLoop final : public IClientNotify {
 public:
  using Task = std::function<void()>;
  using DocEventHandler = std::function<void(int code, intptr_t argument)>;

  // Drains `queue` (which outlives the loop).
  explicit HeadlessMainLoop(Client2MsgQueue& queue);
  ~HeadlessMainLoop() override;
  HeadlessMainLoop(const HeadlessMainLoop&) = delete;
  HeadlessMainLoop& operator=(const HeadlessMainLoop&) = delete;

  // The active document: its client interface for server replies and its event entry point
  // for document events. Null (or an empty handler) leaves them waiting.
  void SetDocument(IClient2* client, DocEventHandler events);

  // Opens the queue and registers it and this loop with `dispatcher`; Unlink undoes that and
  // waits until no producer still uses them. Destruction unlinks.
  void Link(ClientDispatcher& dispatcher);
  void Unlink();

  void Post(Task task);
  // Runs `task` once `ms` milliseconds have passed: it then queues behind what was posted
  // before it fell due (a busy loop runs it later). Waiting for it counts as waiting for a task.
  void PostAfter(uint32_t ms, Task task);
  void PostDocEvent(int code, intptr_t argument);
  void PostClientNotification() override;

  // Runs tasks until `done` holds (checked before each task) and returns true; false when
  // no task came for `idleTimeoutMs` milliseconds (0: runs only what is queued, never waits).
  [[nodiscard]] bool RunUntil(const std::function<bool()>& done, uint32_t idleTimeoutMs);
  // Runs what is queued now and what those tasks post, without waiting; the number run.
  uint32_t RunPending();

  Client2MsgQueue& Queue() { return queue_; }
  // Client messages handed to the document so far.
  uint64_t GetDispatchCount() const { return dispatched_; }

 private:
  void Drain();
  bool TakeTask(Task& task, uint32_t waitMs);
  void QueueDueTasks();  // with lock_ held

  Client2MsgQueue& queue_;
  ClientDispatcher* dispatcher_ = nullptr;
  std::mutex lock_;
  std::condition_variable posted_;
  std::deque<Task> tasks_;
  // Tasks of PostAfter by the time they fall due (equal times in the order posted).
  std::multimap<std::chrono::steady_clock::time_point, Task> timed_;
  bool drainPosted_ = false;  // guarded by lock_
  // Loop thread only.
  IClient2* client_ = nullptr;
  DocEventHandler events_;
  bool draining_ = false;
  bool drainPutOff_ = false;
  uint64_t dispatched_ = 0;
};

}  // namespace kestrune
