/*
 * Delivers three kinds of posted events on the main thread: document events to the handler, queued
 * tasks, and drains of the client message queue into the document. An atomic flag keeps at most
 * one drain event pending. A drain that arrives while another is still running is put off and
 * posted again afterwards.
 */
#include "ui/QtMainLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <utility>

namespace kestrune {

namespace {

// These types are registered once, at static initialisation, so they cannot collide with other
// custom event types.
const QEvent::Type kDocEventType = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kDrainType = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kTaskType = static_cast<QEvent::Type>(QEvent::registerEventType());

class DocEvent final : public QEvent {
 public:
  DocEvent(int codeOf, intptr_t argumentOf) : QEvent(kDocEventType), code(codeOf), argument(argumentOf) {}
  int code;
  intptr_t argument;
};

class TaskEvent final : public QEvent {
 public:
  explicit TaskEvent(std::function<void()> taskOf) : QEvent(kTaskType), task(std::move(taskOf)) {}
  std::function<void()> task;
};

}  // namespace

QtMainLoop::QtMainLoop(Client2MsgQueue& queue, QObject* parent) : QObject(parent), queue_(queue) {}

QtMainLoop::~QtMainLoop() { QCoreApplication::removePostedEvents(this); }

void QtMainLoop::SetDocument(IClient2* client, DocEventHandler events) {
  client_ = client;
  events_ = std::move(events);
  // Attaching a client posts a drain at once, so messages queued before the document existed are
  // delivered.
  if (client_ != nullptr) PostClientNotification();
}

void QtMainLoop::PostDocEvent(int code, intptr_t argument) {
  QCoreApplication::postEvent(this, new DocEvent(code, argument));
}

void QtMainLoop::PostTask(std::function<void()> task) {
  QCoreApplication::postEvent(this, new TaskEvent(std::move(task)));
}

void QtMainLoop::PostClientNotification() {
  // exchange returns the previous value; if a drain is already pending, nothing more is posted.
  if (drainPosted_.exchange(true)) return;
  QCoreApplication::postEvent(this, new QEvent(kDrainType));
}

void QtMainLoop::customEvent(QEvent* event) {
  if (event->type() == kDrainType) {
    Drain();
  } else if (event->type() == kDocEventType) {
    const auto* docEvent = static_cast<DocEvent*>(event);
    if (events_) events_(docEvent->code, docEvent->argument);
  } else if (event->type() == kTaskType) {
    static_cast<TaskEvent*>(event)->task();
  }
}

void QtMainLoop::Drain() {
  // The flag is cleared before draining, so a notification that arrives during the drain posts a
  // fresh event.
  drainPosted_.store(false);
  if (client_ == nullptr) return;
  // A nested event loop inside a handler (such as WaitUntil) can deliver a drain event here. It is
  // deferred rather than run re-entrantly.
  if (draining_) {
    drainPutOff_ = true;
    return;
  }
  draining_ = true;
  const uint32_t count = ClientDispatcher::DrainQueue(queue_, *client_);
  dispatched_ += count;
  ++drains_;
  draining_ = false;
  if (drainPutOff_) {
    drainPutOff_ = false;
    PostClientNotification();
  }
  // drained is emitted only when at least one message was dispatched.
  if (count > 0) emit drained();
}

}  // namespace kestrune
