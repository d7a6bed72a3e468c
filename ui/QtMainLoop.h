// The window thread's side of the worker threads' hand-over, on Qt's event loop: document
// events and wake-ups of the client message queue arrive as events posted to one object of the
// window thread, so they run in the order they were posted, also inside a modal dialog's loop.
//
// Server replies: a wake-up posts one drain unless one is pending already (a burst of replies
// costs one event), and the drain hands every reply queued by then to the document. The drain
// never re-enters: while a reply's call is on the stack and runs a nested loop (a box or a
// dialog opened from a reply), further drains are put off until it returns, so the document
// never sees a reply inside another. Without a document the replies stay queued.
//
// Threads: PostDocEvent, PostTask and PostClientNotification from any thread; the rest on the
// window thread (the thread that made the object).
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>

#include "protocol/ClientDispatcher.h"
#include "protocol/Client2WriteMsg.h"

namespace kestrune {

class QtMainLoop final : public QObject, public IClientNotify {
  Q_OBJECT

 public:
  using DocEventHandler = std::function<void(int code, intptr_t argument)>;

  explicit QtMainLoop(Client2MsgQueue& queue, QObject* parent = nullptr);
  ~QtMainLoop() override;

  void SetDocument(IClient2* client, DocEventHandler events);

  void PostDocEvent(int code, intptr_t argument);
  void PostTask(std::function<void()> task);
  void PostClientNotification() override;

  uint64_t GetDispatchCount() const { return dispatched_; }
  uint64_t GetDrainCount() const { return drains_; }

 signals:
  // After each drain that handed replies to the document.
  void drained();

 protected:
  void customEvent(QEvent* event) override;

 private:
  void Drain();

  Client2MsgQueue& queue_;
  std::atomic<bool> drainPosted_{false};
  IClient2* client_ = nullptr;
  DocEventHandler events_;
  bool draining_ = false;
  bool drainPutOff_ = false;
  uint64_t dispatched_ = 0;
  uint64_t drains_ = 0;
};

}  // namespace kestrune
