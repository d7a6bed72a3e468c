/*
 * Runs posted tasks on whichever thread calls RunUntil or RunPending. Post and PostAfter fill a
 * mutex-guarded deque and a time-ordered multimap. TakeTask moves due timed tasks into the deque
 * and takes the front task, waiting on the condition variable while nothing is ready. Client-queue
 * notifications collapse into a single pending Drain task through drainPosted_. Drain hands queued
 * messages to the document through ClientDispatcher::DrainQueue, and when a nested loop reaches it
 * during a drain it defers that work until the outer drain returns.
 */
#include "session/HeadlessMainLoop.h"

#include <utility>

namespace kestrune {

HeadlessMainLoop::HeadlessMainLoop(Client2MsgQueue& queue) : queue_(queue) {}

// Unlinking here means the dispatcher is no longer registered with this loop once the object is
// gone.
HeadlessMainLoop::~HeadlessMainLoop() { Unlink(); }

void HeadlessMainLoop::SetDocument(IClient2* client, DocEventHandler events) {
  client_ = client;
  events_ = std::move(events);
  // Replies that waited for a document.
  if (client_ != nullptr) PostClientNotification();
}

void HeadlessMainLoop::Link(ClientDispatcher& dispatcher) {
  (void)queue_.Open();
  dispatcher_ = &dispatcher;
  // From here on, producers reach this loop through PostClientNotification, possibly from other
  // threads.
  dispatcher.RegisterWindow(&queue_, this);
}

void HeadlessMainLoop::Unlink() {
  // Unlink is a no-op unless Link ran, so calling it twice, or from the destructor after an
  // explicit Unlink, is harmless.
  if (dispatcher_ == nullptr) return;
  dispatcher_->RegisterWindow(nullptr, nullptr);
  dispatcher_ = nullptr;
}

void HeadlessMainLoop::Post(Task task) {
  {
    std::lock_guard hold(lock_);
    tasks_.push_back(std::move(task));
  }
  // The notify comes after the lock is released, so the woken thread can take the lock at once.
  posted_.notify_one();
}

void HeadlessMainLoop::PostAfter(uint32_t ms, Task task) {
  {
    std::lock_guard hold(lock_);
    timed_.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), std::move(task));
  }
  // A loop waiting for tasks recomputes how long it may sleep.
  posted_.notify_one();
}

void HeadlessMainLoop::PostDocEvent(int code, intptr_t argument) {
  Post([this, code, argument] {
    // The handler is read when the task runs on the loop thread, not when it is posted, so the
    // handler set by then is the one called.
    if (events_) events_(code, argument);
  });
}

void HeadlessMainLoop::PostClientNotification() {
  {
    std::lock_guard hold(lock_);
    // For example, three notifications before the loop turns give one Drain task.
    if (drainPosted_) return;
    drainPosted_ = true;
    tasks_.push_back([this] { Drain(); });
  }
  posted_.notify_one();
}

void HeadlessMainLoop::Drain() {
  {
    std::lock_guard hold(lock_);
    // The flag is cleared before draining, so a notification that arrives during DrainQueue posts
    // a fresh drain.
    drainPosted_ = false;
  }
  if (client_ == nullptr) return;
  if (draining_) {
    drainPutOff_ = true;
    return;
  }
  draining_ = true;
  dispatched_ += ClientDispatcher::DrainQueue(queue_, *client_);
  draining_ = false;
  if (drainPutOff_) {
    drainPutOff_ = false;
    // The put-off messages are then drained on a later turn, outside the outer message's call.
    PostClientNotification();
  }
}

void HeadlessMainLoop::QueueDueTasks() {
  const auto now = std::chrono::steady_clock::now();
  // The multimap is ordered by time, so begin() is the earliest task; equal times keep posting
  // order.
  while (!timed_.empty() && timed_.begin()->first <= now) {
    tasks_.push_back(std::move(timed_.begin()->second));
    timed_.erase(timed_.begin());
  }
}

bool HeadlessMainLoop::TakeTask(Task& task, uint32_t waitMs) {
  std::unique_lock hold(lock_);
  // The idle end is fixed once per call, so wakeups for timed tasks do not extend it; with waitMs
  // 0 the queue is checked once and never waited on.
  const auto idleEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    QueueDueTasks();
    if (!tasks_.empty() || std::chrono::steady_clock::now() >= idleEnd) break;
    // Sleep until a post, the idle end or the next timed task, whichever comes first.
    auto until = idleEnd;
    if (!timed_.empty() && timed_.begin()->first < until) until = timed_.begin()->first;
    posted_.wait_until(hold, until);
  }
  if (tasks_.empty()) return false;
  task = std::move(tasks_.front());
  tasks_.pop_front();
  return true;
}

bool HeadlessMainLoop::RunUntil(const std::function<bool()>& done, uint32_t idleTimeoutMs) {
  for (;;) {
    if (done()) return true;
    Task task;
    // Checking done() again here lets a condition met without another task still count as success.
    if (!TakeTask(task, idleTimeoutMs)) return done();
    task();
  }
}

uint32_t HeadlessMainLoop::RunPending() {
  uint32_t ran = 0;
  Task task;
  // Tasks posted by a running task land in the deque and are taken in this same call.
  while (TakeTask(task, 0)) {
    task();
    ++ran;
  }
  return ran;
}

}  // namespace kestrune
