#include "ui/PlayerPanelTimers.h"

#include "ui/CWaveCtrl.h"

namespace kestrune {

PlayerPanelTimers::PlayerPanelTimers(QObject* parent) : QObject(parent) {
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &PlayerPanelTimers::pollTick);

  // Precise timers: a coarse one may fire a little early, and the two settle times are
  // promises to the user ("not before 200 ms of calm").
  selection_.setTimerType(Qt::PreciseTimer);
  selection_.setSingleShot(true);
  selection_.setInterval(kSelectionSettleMs);
  connect(&selection_, &QTimer::timeout, this, &PlayerPanelTimers::selectionSettled);

  entry_.setTimerType(Qt::PreciseTimer);
  entry_.setSingleShot(true);
  entry_.setInterval(kEntrySettleMs);
  connect(&entry_, &QTimer::timeout, this, [this] {
    selection_.stop();
    emit entrySettled();
  });
}

void PlayerPanelTimers::Watch(CWaveCtrl* control) {
  connect(control, &CWaveCtrl::msgCWaveCtrlSetSel, this,
          [this](bool /*notEmpty*/, CWaveCtrl* /*control*/) { SelectionChanged(); });
}

void PlayerPanelTimers::StartPolling() { poll_.start(); }

void PlayerPanelTimers::SelectionChanged() { selection_.start(); }

void PlayerPanelTimers::SelectionTaken() { selection_.stop(); }

void PlayerPanelTimers::EntryShown() { entry_.start(); }

}  // namespace kestrune
