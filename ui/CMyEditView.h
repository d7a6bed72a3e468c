// The player panel: the lower pane of the main window. It shows the document's segment-list
// selection in the waveform control, where the user places a caret and drags a selection;
// beside it the Loop, Add, Play and Stop buttons, a line with the date and time under the caret
// or of the selection, a vertical level meter and the volume slider.
//
// A selection that has settled (200 ms) becomes the entry to play and is handed to the document
// (SelectPanelEntry); Play plays it, Add puts it into the cue list. While playing, the caret
// runs with the playback position and the playhead marks it (also without the focus); the
// elapsed and remaining time stand beside the date and time; a click in the waveform plays from
// there at once. When playback stops the caret goes back where it stood. The waveform shows the
// level envelope of the entry's segment as far as the document knows it. The level meter, the
// played time and the envelope are polled every 50 ms. The volume ("Volume") and the meter setting
// ("MeterLevel") live in the profile's section "Options".
//
// The logic is PlayerPanelModel's; this widget feeds it. Main thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

#include "session/PlayerPanelModel.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QSlider;

namespace kestrune {

class CBmpButton;
class CKestrunePlay5Doc;
class CLoggerSegmentEntry;
class CWaveCtrl;
class IDocumentHost;
class LevelEnvelope;
class PlayerPanelTimers;

class CMyEditView : public QWidget {
  Q_OBJECT

 public:
  explicit CMyEditView(QWidget* parent = nullptr);
  ~CMyEditView() override;

  // The document and the host (for the "No selection!" box); reads the volume and the meter
  // setting and starts polling. Once.
  void SetDocument(CKestrunePlay5Doc* document, IDocumentHost* host);

  // What the document asks.
  void ShowEntry(const CLoggerSegmentEntry* entry);
  void ShowEntryWithSelection(const CLoggerSegmentEntry* entry, const CLoggerSegmentEntry* subEntry);
  void ClearPanel();
  void OnUpdate(int hint);
  // The caret at `offsetMs` of the shown entry with no selection, and Play starts there (the
  // control keeps its caret on a pixel: as near as one pixel allows).
  void PlaceCaret(uint32_t offsetMs);
  // An entry is shown (the waveform has a caret).
  [[nodiscard]] bool ShowsEntry() const { return shownStartMs_.has_value(); }
  // The moment under the caret, in milliseconds since 1970-01-01 UTC (the caret stands on a
  // pixel: a caret placed at a moment gives that moment back until it moves); nothing without
  // an entry.
  [[nodiscard]] std::optional<int64_t> CaretMoment() const;

  // The buttons and the Space key.
  void OnPlay();
  void OnStop();
  void OnAdd();
  [[nodiscard]] bool IsPlayEnabled() const;
  // The focus to the panel (F6): its first control that takes it.
  void FocusFirst();
  // The speed: -1 one step slower, 1 one step faster, 0 back to the recorded speed.
  void StepSpeed(int direction);
  void SetSpeed(int percent);
  [[nodiscard]] int Speed() const { return speed_; }
  void SetSkipSilence(bool on);
  [[nodiscard]] bool SkipsSilence() const { return skipSilence_; }
  // Moves the caret to where the next (previous) sound of the entry begins, and plays from
  // there when playing; false when the entry has none there (or it is not measured yet).
  bool GoToSound(bool next);

  // The height of the panel's row in the main window.
  [[nodiscard]] int PanelHeight() const;

  CWaveCtrl* Wave() const { return wave_; }
  CBmpButton* PlayButton() const { return play_; }
  CBmpButton* StopButton() const { return stop_; }
  CBmpButton* AddButton() const { return add_; }
  CBmpButton* LoopButton() const { return loop_; }
  QLabel* PositionText() const { return text_; }
  QLabel* PlayTimesText() const { return playTimes_; }
  QProgressBar* Meter() const { return meter_; }
  QSlider* VolumeSlider() const { return volume_; }
  QSlider* SpeedSlider() const { return speedSlider_; }
  QLabel* SpeedText() const { return speedText_; }
  QCheckBox* SkipSilenceBox() const { return skipBox_; }
  PlayerPanelTimers* Timers() const { return timers_; }
  const CLoggerSegmentEntry* PlayEntry() const { return playEntry_.get(); }
  [[nodiscard]] bool IsPlaying() const { return playing_; }

 private:
  enum class TextMode { kClear, kSelection, kValue };
  void ShowRange(const CLoggerSegmentEntry& entry);
  void UpdatePositionText(TextMode mode, uint32_t value = 0);
  void PreparePlayEntry();
  void OnPoll();
  void OnSelectionNotice();
  void OnPositionNotice();
  void ShowPlayTimes(const PlayerPanelModel::PollResult& step, bool sounding);
  void OnVolume(int position);
  void SetControlsEnabled(bool enabled);

  CKestrunePlay5Doc* document_ = nullptr;
  IDocumentHost* host_ = nullptr;
  PlayerPanelModel model_;
  CWaveCtrl* wave_ = nullptr;
  CBmpButton* loop_ = nullptr;
  CBmpButton* add_ = nullptr;
  CBmpButton* play_ = nullptr;
  CBmpButton* stop_ = nullptr;
  QLabel* text_ = nullptr;
  QLabel* playTimes_ = nullptr;
  QProgressBar* meter_ = nullptr;
  QSlider* volume_ = nullptr;
  QSlider* speedSlider_ = nullptr;  // in speed steps
  QLabel* speedText_ = nullptr;
  QCheckBox* skipBox_ = nullptr;
  int speed_ = 100;
  bool skipSilence_ = false;
  int silenceThresholdDb_ = -45;
  PlayerPanelTimers* timers_ = nullptr;
  std::unique_ptr<CLoggerSegmentEntry> playEntry_;
  std::optional<int64_t> shownStartMs_;  // the shown entry's start (its offset included)
  struct PlacedCaret {
    uint32_t offsetMs;  // as placed
    uint32_t caret;     // the caret's value it gave
  };
  std::optional<PlacedCaret> placedCaret_;
  std::shared_ptr<const LevelEnvelope> envelope_;  // of the entry shown
  uint32_t envelopeOffsetMs_ = 0;
  int meterLevelSetting_ = 0;
  bool meterRangePending_ = true;
  bool playing_ = false;
};

}  // namespace kestrune
