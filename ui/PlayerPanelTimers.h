// The three timers of the player panel, apart from the panel so that they can be driven and
// watched alone:
//  - the poll timer (every 50 ms): level meter, played time, the caret during playback;
//  - the selection timer (200 ms after the last selection change): the user's selection has
//    settled and becomes the entry to play;
//  - the entry timer (100 ms after the document showed an entry or cleared the panel): stops
//    the selection timer and itself, so a selection the document set never settles as if
//    the user had made it.
// Main thread only (Qt timers).
#pragma once

#include <QObject>
#include <QTimer>

namespace kestrune {

class CWaveCtrl;

class PlayerPanelTimers : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPollMs = 50;
  static constexpr int kSelectionSettleMs = 200;
  static constexpr int kEntrySettleMs = 100;

  explicit PlayerPanelTimers(QObject* parent = nullptr);

  // Restarts the selection timer on every selection notification of `control`.
  void Watch(CWaveCtrl* control);

  // Starts the poll timer; it runs until the object goes.
  void StartPolling();
  // A selection changed: the selection timer starts again from 200 ms.
  void SelectionChanged();
  // The selection was taken at once (a click while playing): it does not settle again.
  void SelectionTaken();
  // The document showed an entry or cleared the panel: the entry timer starts (100 ms).
  void EntryShown();

  [[nodiscard]] bool Polling() const { return poll_.isActive(); }
  [[nodiscard]] bool SelectionPending() const { return selection_.isActive(); }
  [[nodiscard]] bool EntryPending() const { return entry_.isActive(); }

 signals:
  // Every 50 ms once polling started.
  void pollTick();
  // 200 ms after the last selection change (the panel then prepares its play entry).
  void selectionSettled();
  // 100 ms after EntryShown, when both the selection and the entry timer have been stopped.
  void entrySettled();

 private:
  QTimer poll_;
  QTimer selection_;
  QTimer entry_;
};

}  // namespace kestrune
