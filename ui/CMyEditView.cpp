/*
 * Runs the player panel under the segment list: bitmap buttons, a text line (position,
 * skip-silence box, speed slider, play times), the waveform, a level meter and a volume slider.
 * SetDocument reads the volume, meter level, silence threshold, speed and skip setting from the
 * Options section, writes the checked values back and starts polling. Showing an entry sets the
 * waveform's range, time base and level envelope; caret and selection changes become a sub-entry
 * that PreparePlayEntry hands to the document for playing. Each poll tick reads the level, played
 * time and playing state from the document, moves the caret and playhead through PlayerPanelModel,
 * and refreshes the texts.
 */
#include "ui/CMyEditView.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QSlider>
#include <algorithm>

#include "foundation/ISettings.h"
#include "segments/CLoggerSegmentEntry.h"
#include "segments/LevelEnvelope.h"
#include "session/CKestrunePlay5Doc.h"
#include "session/SoundNavigation.h"
#include "ui/Artwork.h"
#include "ui/CBmpButton.h"
#include "ui/CWaveCtrl.h"
#include "ui/PlayerPanelTimers.h"

namespace kestrune {

namespace {

// The settings section for every value this panel reads and writes.
constexpr const char* kSection = "Options";
constexpr int kDefaultVolume = 100;
// The panel's row: 100 pixels less the bar allowance's correction.
constexpr int kPanelRowHeight = 100 - 12;

// Formats seconds since the epoch as the system locale's long local date and time, or as an empty
// string for an invalid time; model_ receives it at construction.
std::string LongDateTime(int64_t seconds) {
  const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
  if (!time.isValid()) return {};
  return QLocale::system().toString(time, QLocale::LongFormat).toStdString();
}

// Cuts the button's frames from one bitmap at the artwork frame width; the load result is ignored,
// the button is fixed at its hint size, and the tooltip doubles as its accessible description.
CBmpButton* MakeButton(QWidget* parent, const char* name, const char* bitmap, const char* tooltip,
                       const char* accessibleName) {
  auto* button = new CBmpButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  (void)button->LoadBitmapFrames(QString::fromLatin1(bitmap), Artwork::kButtonFrameWidth, Artwork::kButtonMask);
  button->setToolTip(QString::fromLatin1(tooltip));
  button->setAccessibleName(QString::fromLatin1(accessibleName));
  button->setAccessibleDescription(button->toolTip());
  button->setFixedSize(button->sizeHint());
  return button;
}

}  // namespace

CMyEditView::CMyEditView(QWidget* parent) : QWidget(parent), model_(LongDateTime) {
  setObjectName(QStringLiteral("playerPanel"));
  loop_ = MakeButton(this, "loopButton", Artwork::kLoopButton, "Enable/disable looped audio playback", "Loop");
  loop_->SetToggle(true);
  add_ = MakeButton(this, "addButton", Artwork::kAddButton, "Add selection to cue list", "Add");
  play_ = MakeButton(this, "playButton", Artwork::kPlayButton, "Play", "Play");
  stop_ = MakeButton(this, "stopButton", Artwork::kStopButton, "Stop playback", "Stop");

  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("positionText"));
  text_->setTextFormat(Qt::PlainText);
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  playTimes_ = new QLabel(this);
  playTimes_->setObjectName(QStringLiteral("playTimes"));
  playTimes_->setTextFormat(Qt::PlainText);
  playTimes_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Figures of one width, so the text does not jitter as the tenths run.
  QFont figures = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  figures.setPointSizeF(text_->font().pointSizeF());
  playTimes_->setFont(figures);
  // Room is reserved for the widest expected times text, and likewise for "1.25x" in the speed
  // label, so the text row does not reflow as the values change.
  playTimes_->setMinimumWidth(QFontMetrics(figures).horizontalAdvance(QStringLiteral("000:00.0 / -000:00.0")));
  skipBox_ = new QCheckBox(QStringLiteral("Skip silence"), this);
  skipBox_->setObjectName(QStringLiteral("skipSilence"));
  skipBox_->setToolTip(QStringLiteral("Cut long silences short while playing"));
  skipBox_->setAccessibleName(QStringLiteral("Skip silence"));
  skipBox_->setFocusPolicy(Qt::TabFocus);
  speedText_ = new QLabel(this);
  speedText_->setObjectName(QStringLiteral("speedText"));
  speedText_->setTextFormat(Qt::PlainText);
  speedText_->setFont(figures);
  speedText_->setMinimumWidth(QFontMetrics(figures).horizontalAdvance(QStringLiteral("1.25x")));
  speedSlider_ = new QSlider(Qt::Horizontal, this);
  speedSlider_->setObjectName(QStringLiteral("speedSlider"));
  // The slider counts steps, not percent: position p means p * kSpeedStepPercent percent, and
  // SetSpeed converts back with a division.
  speedSlider_->setRange(kMinSpeedPercent / kSpeedStepPercent, kMaxSpeedPercent / kSpeedStepPercent);
  speedSlider_->setPageStep(1);
  speedSlider_->setTickPosition(QSlider::NoTicks);
  speedSlider_->setFixedWidth(90);
  speedSlider_->setFocusPolicy(Qt::TabFocus);
  speedText_->setBuddy(speedSlider_);
  wave_ = new CWaveCtrl(this);
  wave_->setObjectName(QStringLiteral("waveform"));
  wave_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  meter_ = new QProgressBar(this);
  meter_->setObjectName(QStringLiteral("levelMeter"));
  meter_->setOrientation(Qt::Vertical);
  meter_->setTextVisible(false);
  meter_->setFixedWidth(10);
  // The starting range runs up to the largest int16_t value, matching the int16_t range
  // GetMeterRange reports; OnPoll replaces it when the document gives a valid range.
  meter_->setRange(0, 0x7FFF);
  meter_->setValue(0);

  volume_ = new QSlider(Qt::Vertical, this);
  volume_->setObjectName(QStringLiteral("volumeSlider"));
  volume_->setRange(0, static_cast<int>(PlayerPanelModel::kSliderMax));
  volume_->setInvertedAppearance(true);  // the top is full volume
  volume_->setInvertedControls(true);
  volume_->setTickPosition(QSlider::NoTicks);
  // Page Up and Page Down move the slider by a tenth of its range.
  volume_->setPageStep(static_cast<int>(PlayerPanelModel::kSliderMax / 10));
  volume_->setToolTip(QStringLiteral("Playback volume"));

  // The template's arrangement: the buttons two by two at the left, the text line above the
  // waveform, the meter and the slider at the right edge.
  auto* buttons = new QGridLayout;
  buttons->setSpacing(2);
  buttons->addWidget(loop_, 0, 0);
  buttons->addWidget(add_, 0, 1);
  buttons->addWidget(play_, 1, 0);
  buttons->addWidget(stop_, 1, 1);
  auto* buttonColumn = new QVBoxLayout;
  // The spacer equals the text line's height, so the buttons start level with the waveform rather
  // than with the text.
  buttonColumn->addSpacing(text_->sizeHint().height());
  buttonColumn->addLayout(buttons);
  buttonColumn->addStretch(1);
  auto* textRow = new QHBoxLayout;
  textRow->setSpacing(8);
  textRow->addWidget(text_, 1);
  textRow->addWidget(skipBox_);
  textRow->addWidget(speedSlider_);
  textRow->addWidget(speedText_);
  textRow->addWidget(playTimes_);
  auto* middle = new QVBoxLayout;
  middle->setSpacing(2);
  middle->addLayout(textRow);
  middle->addWidget(wave_, 1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(5, 4, 4, 4);
  layout->setSpacing(6);
  layout->addLayout(buttonColumn);
  layout->addLayout(middle, 1);
  layout->addWidget(meter_);
  layout->addSpacing(1);
  layout->addWidget(volume_);

  // The timers watch the waveform; pollTick drives OnPoll, and selectionSettled builds the play
  // entry once the selection has stopped changing.
  timers_ = new PlayerPanelTimers(this);
  timers_->Watch(wave_);
  connect(timers_, &PlayerPanelTimers::pollTick, this, &CMyEditView::OnPoll);
  connect(timers_, &PlayerPanelTimers::selectionSettled, this, &CMyEditView::PreparePlayEntry);
  // The waveform's selection notice restarts the settle wait, while its caret notice may start
  // playing at once.
  connect(wave_, &CWaveCtrl::msgCWaveCtrlSetSel, this, [this](bool, CWaveCtrl*) { OnSelectionNotice(); });
  connect(wave_, &CWaveCtrl::msgCWaveCtrlSetPos, this, [this](CWaveCtrl*) { OnPositionNotice(); });
  connect(play_, &CBmpButton::clicked, this, &CMyEditView::OnPlay);
  connect(stop_, &CBmpButton::clicked, this, &CMyEditView::OnStop);
  connect(add_, &CBmpButton::clicked, this, &CMyEditView::OnAdd);
  connect(volume_, &QSlider::valueChanged, this, &CMyEditView::OnVolume);
  connect(speedSlider_, &QSlider::valueChanged, this, [this](int step) { SetSpeed(step * kSpeedStepPercent); });
  connect(skipBox_, &QCheckBox::toggled, this, &CMyEditView::SetSkipSilence);
  // Fills the speed text and tooltip for the starting speed_; there is no document yet, so nothing
  // is stored.
  SetSpeed(speed_);

  // Reading order for Tab: the buttons row by row, the text row's controls above the waveform,
  // the waveform, the volume (the list comes before the panel, the window's next control after it).
  setTabOrder(loop_, add_);
  setTabOrder(add_, play_);
  setTabOrder(play_, stop_);
  setTabOrder(stop_, skipBox_);
  setTabOrder(skipBox_, speedSlider_);
  setTabOrder(speedSlider_, wave_);
  setTabOrder(wave_, volume_);
  wave_->setAccessibleName(QStringLiteral("Waveform"));
  meter_->setAccessibleName(QStringLiteral("Level"));
  volume_->setAccessibleName(QStringLiteral("Volume"));
  // Everything starts disabled and is enabled only when an entry is shown.
  SetControlsEnabled(false);
  play_->setEnabled(false);
  stop_->setEnabled(false);
  add_->setEnabled(false);
}

CMyEditView::~CMyEditView() = default;

void CMyEditView::SetDocument(CKestrunePlay5Doc* document, IDocumentHost* host) {
  document_ = document;
  host_ = host;
  ISettings& settings = AppSettings();
  // The clamped volume is written back, so the profile always ends up holding a value from 0 to
  // 100.
  const int volume = std::clamp(settings.GetInt(kSection, "Volume", kDefaultVolume), 0, 100);
  (void)settings.WriteInt(kSection, "Volume", volume);
  if (document_ != nullptr) document_->SetVolume(volume);
  {
    // Signals are blocked so that placing the slider does not run OnVolume and write the value a
    // second time.
    const QSignalBlocker quiet(volume_);
    volume_->setValue(PlayerPanelModel::SliderPosition(volume));
  }
  meterLevelSetting_ = settings.GetInt(kSection, "MeterLevel", 0);
  (void)settings.WriteInt(kSection, "MeterLevel", meterLevelSetting_);
  silenceThresholdDb_ = std::clamp(settings.GetInt(kSection, "SilenceThreshold", kDefaultSilenceThresholdDb), -90, -1);
  // A stored speed between the steps plays at the step below it.
  const int stored = std::clamp(settings.GetInt(kSection, "PlaybackSpeed", 100), kMinSpeedPercent, kMaxSpeedPercent);
  // speed_ is reset so that SetSpeed's equal-value check cannot skip handing the stored speed to
  // the document; rounding down to a step means that with a step of 5 a stored 103 becomes 100.
  speed_ = 0;  // applied anew
  SetSpeed(stored - stored % kSpeedStepPercent);
  const bool skip = settings.GetInt(kSection, "SkipSilence", 0) != 0;
  // Set to the opposite value so that SetSkipSilence always passes the loaded setting to the
  // document.
  skipSilence_ = !skip;  // applied anew
  SetSkipSilence(skip);
  ClearPanel();
  timers_->StartPolling();
}

// At least 88 pixels (100 - 12), or more when the laid-out controls need more.
int CMyEditView::PanelHeight() const { return std::max(kPanelRowHeight, minimumSizeHint().height()); }

void CMyEditView::SetControlsEnabled(bool enabled) {
  wave_->setEnabled(enabled);
  loop_->setEnabled(false);  // looped playback is not offered
}

// Shared by both Show methods. It records the shown start in milliseconds for CaretMoment as start
// seconds * 1000 + the entry's offset: a start of 1000 s with a 250 ms offset gives 1000250.
void CMyEditView::ShowRange(const CLoggerSegmentEntry& entry) {
  SetControlsEnabled(true);
  play_->setEnabled(!playing_);
  stop_->setEnabled(playing_);
  add_->setEnabled(true);
  wave_->SetRange(0, entry.GetLength());
  model_.SetEntryStart(entry.GetStartTime().GetTimeT());
  shownStartMs_ = entry.GetStartTime().GetTimeT() * 1000 + entry.GetOffset();
  placedCaret_.reset();
  wave_->SetTimeInfo(model_.GetEntryStart(), entry.GetLength());
  std::shared_ptr<const LevelEnvelope> envelope = document_ != nullptr ? document_->GetLevelEnvelope(entry) : nullptr;
  // A Next/Previous sound still waiting was for the entry shown before.
  if (document_ != nullptr && (envelope != envelope_ || entry.GetOffset() != envelopeOffsetMs_)) {
    document_->CancelSoundSearch();
  }
  envelope_ = std::move(envelope);
  envelopeOffsetMs_ = entry.GetOffset();
  wave_->SetEnvelope(envelope_, envelopeOffsetMs_);
}

void CMyEditView::ShowEntry(const CLoggerSegmentEntry* entry) {
  if (entry == nullptr) {
    ClearPanel();
    return;
  }
  ShowRange(*entry);
  // The model's base is dropped before the caret moves, so the earlier position is forgotten;
  // caret and selection restart at 0.
  model_.DropBase();
  wave_->SetCursorValue(0);
  wave_->SetSelectionValues(0, 0);
  timers_->EntryShown();
}

void CMyEditView::ShowEntryWithSelection(const CLoggerSegmentEntry* entry, const CLoggerSegmentEntry* subEntry) {
  if (entry == nullptr) {
    ClearPanel();
    return;
  }
  ShowRange(*entry);
  if (subEntry != nullptr) {
    // The sub-entry's relative offset becomes the caret and its length the selection: an offset of
    // 2000 with a length of 500 selects 2000..2500.
    const uint32_t start = subEntry->GetRelativeOffset();
    model_.DropBase();
    wave_->SetCursorValue(start);
    wave_->SetSelectionValues(start, start + subEntry->GetLength());
  }
  timers_->EntryShown();
}

void CMyEditView::PlaceCaret(uint32_t offsetMs) {
  // Ignored while no entry is shown (the waveform is disabled).
  if (!wave_->isEnabled()) return;
  model_.DropBase();
  wave_->SetCursorValue(offsetMs);
  wave_->SetSelectionValues(offsetMs, offsetMs);
  // The requested offset is kept beside the caret the waveform actually took, so CaretMoment
  // returns the exact requested offset for as long as the caret stays there.
  placedCaret_ = PlacedCaret{offsetMs, wave_->GetCursorValue()};
  UpdatePositionText(TextMode::kSelection);
  PreparePlayEntry();
}

std::optional<int64_t> CMyEditView::CaretMoment() const {
  // No moment while no entry is shown; otherwise the shown start plus the caret offset, so 1000250
  // + 4000 gives 1004250.
  if (!shownStartMs_) return std::nullopt;
  const uint32_t caret = wave_->GetCursorValue();
  const uint32_t offset = placedCaret_ && placedCaret_->caret == caret ? placedCaret_->offsetMs : caret;
  return *shownStartMs_ + offset;
}

void CMyEditView::ClearPanel() {
  shownStartMs_.reset();
  placedCaret_.reset();
  // The entry's segment may be gone with it.
  envelope_.reset();
  // A pending sound search belonged to the entry that is no longer shown.
  if (document_ != nullptr) document_->CancelSoundSearch();
  wave_->SetEnvelope(nullptr, 0);
  wave_->SetPlayhead(std::nullopt);
  playTimes_->clear();
  SetControlsEnabled(false);
  play_->setEnabled(false);
  stop_->setEnabled(false);
  add_->setEnabled(false);
  UpdatePositionText(TextMode::kClear);
  timers_->EntryShown();
}

void CMyEditView::OnUpdate(int hint) {
  if (document_ == nullptr) return;
  switch (hint) {
    // While playing, Play is locked and Stop is free; on idle, Play is freed only when the
    // document has a selected entry.
    case kHintPlaying:
      playing_ = true;
      play_->setEnabled(false);
      stop_->setEnabled(true);
      break;
    case kHintIdle: {
      playing_ = false;
      const bool canPlay = document_->GetSegmentSelection() != nullptr;
      if (play_->isEnabled() != canPlay) play_->setEnabled(canPlay);
      stop_->setEnabled(false);
      break;
    }
    case kHintCleared: ClearPanel(); break;
    default: break;
  }
}

void CMyEditView::UpdatePositionText(TextMode mode, uint32_t value) {
  switch (mode) {
    case TextMode::kClear: model_.Clear(); break;
    // A non-empty selection is shown and enables Add; without one, the case falls through to show
    // the caret's value and disables Add. When the model reports no change, the label is left
    // untouched.
    case TextMode::kSelection: {
      uint32_t start = 0;
      uint32_t end = 0;
      if (wave_->GetSelection(start, end)) {
        if (!model_.ShowSelection(start, end)) return;
        if (!add_->isEnabled()) add_->setEnabled(true);
        break;
      }
      value = wave_->GetCursorValue();
      [[fallthrough]];
    }
    case TextMode::kValue:
      if (!model_.ShowValue(value)) return;
      if (add_->isEnabled()) add_->setEnabled(false);
      break;
  }
  const QString text = QString::fromStdString(model_.GetText());
  if (text_->text() != text) text_->setText(text);
}

void CMyEditView::PreparePlayEntry() {
  if (document_ == nullptr) return;
  const CLoggerSegmentEntry* selection = document_->GetSegmentSelection();
  // The document keeps a pointer to the entry handed last: it is only replaced, never left
  // dangling.
  if (selection == nullptr) return;
  uint32_t start = 0;
  uint32_t end = 0;
  const bool notEmpty = wave_->GetSelection(start, end);
  auto entry = std::make_unique<CLoggerSegmentEntry>(
      selection->MakeSubEntry(start, PlayerPanelModel::PlayLength(start, end, notEmpty)));
  // playEntry_ is replaced only after the document holds the new entry, so the previous entry
  // lives until then.
  document_->SelectPanelEntry(entry.get());
  playEntry_ = std::move(entry);
}

void CMyEditView::FocusFirst() {
  // The first of the panel's controls that takes the focus now; the volume always does.
  for (QWidget* control : std::initializer_list<QWidget*>{add_, play_, stop_, wave_, volume_}) {
    if (control->isEnabled()) {
      control->setFocus(Qt::ShortcutFocusReason);
      return;
    }
  }
}

bool CMyEditView::IsPlayEnabled() const { return play_->isEnabled(); }

void CMyEditView::OnPlay() {
  if (document_ == nullptr) return;
  // The play entry is rebuilt first so that what plays matches the current caret or selection;
  // Play is disabled at once, before the playing hint arrives.
  PreparePlayEntry();
  play_->setEnabled(false);
  document_->PlayPanelSelection();
}

void CMyEditView::OnStop() {
  if (document_ != nullptr) document_->OnStop();
}

void CMyEditView::OnAdd() {
  if (document_ == nullptr) return;
  uint32_t start = 0;
  uint32_t end = 0;
  // With no selection a box says so; otherwise the selection is added as a sub-entry of length end
  // - start, so 2000..2500 adds 500 ms.
  if (!wave_->GetSelection(start, end)) {
    if (host_ != nullptr) {
      MessageBoxRequest request;
      request.text = "No selection!";
      request.kind = BoxKind::kInformation;
      (void)host_->ShowMessageBox(request);
    }
    return;
  }
  const CLoggerSegmentEntry* selection = document_->GetSegmentSelection();
  if (selection == nullptr) return;
  document_->GetCueList().Add(selection->MakeSubEntry(start, end - start));
}

void CMyEditView::OnSelectionNotice() {
  model_.DropBase();
  // Restarts the settle wait; the play entry is built only when selectionSettled fires.
  timers_->SelectionChanged();
  UpdatePositionText(TextMode::kSelection);
}

// A click (no selection) while playing plays from there at once, without waiting for the
// selection to settle. (A save is busy too, but plays nothing.)
void CMyEditView::OnPositionNotice() {
  uint32_t start = 0;
  uint32_t end = 0;
  if (!playing_ || document_ == nullptr || !document_->IsPlayerPlaying() || wave_->GetSelection(start, end)) return;
  // The timers are told this change was taken here, and the entry is built at once instead of
  // after the settle wait.
  timers_->SelectionTaken();
  PreparePlayEntry();
}

void CMyEditView::ShowPlayTimes(const PlayerPanelModel::PollResult& step, bool sounding) {
  QString text;
  // Times appear only while sound plays and the caret moves; PlayEnd picks the selection's end or
  // the range end, and the remaining time is held at 0 so that a caret past the end does not wrap
  // the unsigned subtraction.
  if (sounding && step.moveCaret) {
    uint32_t selStart = 0;
    uint32_t selEnd = 0;
    const bool notEmpty = wave_->GetSelection(selStart, selEnd);
    const uint32_t end = PlayerPanelModel::PlayEnd(step.start, selEnd, notEmpty, wave_->Model().RangeEnd());
    const uint32_t remaining = end > step.caret ? end - step.caret : 0;
    text = QString::fromStdString(PlayerPanelModel::PlayTimes(step.elapsedMs, remaining));
  }
  if (playTimes_->text() != text) playTimes_->setText(text);
}

void CMyEditView::OnPoll() {
  if (document_ == nullptr) return;
  // The meter range is read once after being flagged, and it is used only when high is above low.
  if (meterRangePending_) {
    meterRangePending_ = false;
    int16_t low = 0;
    int16_t high = 0;
    document_->GetMeterRange(low, high);
    if (high > low) meter_->setRange(low, high);
  }
  // The level is clamped into the meter's current range.
  meter_->setValue(std::clamp(static_cast<int>(document_->GetLevel()), meter_->minimum(), meter_->maximum()));
  uint32_t selStart = 0;
  uint32_t selEnd = 0;
  const bool notEmpty = wave_->GetSelection(selStart, selEnd);
  const PlayerPanelModel::PollResult step =
      model_.Poll(playing_, wave_->GetCursorValue(), notEmpty, selStart, document_->GetPlayedTime());
  // The caret moves only when the model asks and the value differs, which avoids needless waveform
  // notices.
  if (step.moveCaret && step.caret != wave_->GetCursorValue()) wave_->SetCursorValue(step.caret);
  // The playhead and the times while something is heard (a save is busy too, but silent).
  const bool sounding = playing_ && document_->IsPlayerPlaying();
  wave_->SetPlayhead(sounding && step.moveCaret ? std::optional<uint32_t>(step.caret) : std::nullopt);
  ShowPlayTimes(step, sounding);
  document_->CollectLevelEnvelopes();
  // The shown envelope is passed again on each tick, after the document collects envelopes, so the
  // waveform works from its latest levels.
  wave_->SetEnvelope(envelope_, envelopeOffsetMs_);
  if (step.showValue) UpdatePositionText(TextMode::kValue, step.caret);
  if (step.showSelection) UpdatePositionText(TextMode::kSelection);
}

void CMyEditView::OnVolume(int position) {
  // Positions that map to no volume are ignored; each accepted volume goes to the document and to
  // the profile.
  const std::optional<int> volume = PlayerPanelModel::VolumeFromSlider(position);
  if (!volume || document_ == nullptr) return;
  document_->SetVolume(*volume);
  (void)AppSettings().WriteInt(kSection, "Volume", *volume);
}

void CMyEditView::StepSpeed(int direction) {
  // A negative direction is slower, a positive one faster, and zero goes back to 100 percent.
  SetSpeed(direction < 0 ? SlowerSpeed(speed_) : direction > 0 ? FasterSpeed(speed_) : 100);
}

void CMyEditView::SetSpeed(int percent) {
  percent = std::clamp(percent, kMinSpeedPercent, kMaxSpeedPercent);
  const QString text = QString::fromStdString(kestrune::SpeedText(percent));
  speedText_->setText(text);
  speedSlider_->setToolTip(
      QStringLiteral("Playback speed: %1 (the pitch stays; [ slower, ] faster, Backspace 1.0x)").arg(text));
  speedSlider_->setAccessibleName(QStringLiteral("Playback speed"));
  speedSlider_->setAccessibleDescription(text);
  {
    const QSignalBlocker quiet(speedSlider_);
    speedSlider_->setValue(percent / kSpeedStepPercent);
  }
  // The text, tooltip and slider always follow the clamped value, but the document and the profile
  // change only when the speed actually differs and a document is set.
  if (percent == speed_) return;
  speed_ = percent;
  if (document_ == nullptr) return;
  document_->SetPlaybackSpeed(percent);
  (void)AppSettings().WriteInt(kSection, "PlaybackSpeed", percent);
}

void CMyEditView::SetSkipSilence(bool on) {
  {
    const QSignalBlocker quiet(skipBox_);
    skipBox_->setChecked(on);
  }
  // The box always shows the value, while the document and the profile change only on a real
  // change with a document present.
  if (on == skipSilence_) return;
  skipSilence_ = on;
  if (document_ == nullptr) return;
  document_->SetSkipSilence(on, silenceThresholdDb_);
  (void)AppSettings().WriteInt(kSection, "SkipSilence", on ? 1 : 0);
}

bool CMyEditView::GoToSound(bool next) {
  if (!wave_->isEnabled() || envelope_ == nullptr || document_ == nullptr) return false;
  // Searches forward or backward from the caret within the shown range, using the dB threshold
  // converted to a magnitude; it returns false when nothing is shown or no sound is found.
  const std::optional<uint32_t> start =
      document_->FindSound(envelope_, envelopeOffsetMs_, wave_->Model().RangeEnd(), wave_->GetCursorValue(), next,
                           SilenceThresholdMagnitude(silenceThresholdDb_));
  if (!start) return false;
  // PlaceCaret hands the new start to the document, which plays from there when playing.
  PlaceCaret(*start);
  return true;
}

}  // namespace kestrune
