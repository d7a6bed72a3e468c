/*
 * Publishes the player on the D-Bus session as an MPRIS media player and acts on media-key and
 * desktop requests. After construction, Start registers the object, whose two adaptors are its
 * children, and takes a bus name. A timer then polls the player panel, and each poll feeds
 * MediaControlsModel, which turns the panel's view into a state. Poll compares each state with the
 * last one to send PropertiesChanged and Seeked. The control slots act on the main window's player
 * panel and the document, and they do nothing while the main window is disabled. Quit and OpenUri
 * run only after the D-Bus call has been answered.
 */
#include "ui/MprisService.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSlider>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "session/CKestrunePlay5Doc.h"
#include "session/MomentLink.h"
#include "session/PlayerPanelModel.h"
#include "ui/CMainFrame.h"
#include "ui/CMyEditView.h"
#include "ui/CWaveCtrl.h"
#include "ui/MprisAdaptors.h"

namespace kestrune {

namespace {

// The interface named in each PropertiesChanged signal, so clients know which interface's
// properties changed.
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

}  // namespace

MprisService::MprisService(CMainFrame* frame, CKestrunePlay5Doc* document, QDBusConnection connection, QObject* parent)
    : QObject(parent), frame_(frame), document_(document), connection_(std::move(connection)), model_(*document) {
  // Both adaptors are children of this object, so they are deleted with it and exported with it by
  // registerObject.
  new MprisRootAdaptor(this, this);
  new MprisPlayerAdaptor(this, this);
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &MprisService::Poll);
}

MprisService::~MprisService() {
  // An empty name means Start never succeeded, so there is nothing to unregister.
  if (serviceName_.isEmpty()) return;
  connection_.unregisterObject(QString::fromLatin1(kObjectPath));
  (void)connection_.unregisterService(serviceName_);
}

bool MprisService::Start() {
  if (!connection_.isConnected()) return false;
  // The object is registered before a name is taken, so the name never points at a path with
  // nothing behind it.
  if (!connection_.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAdaptors)) {
    return false;
  }
  // The first player on the bus takes the plain name, every further one a name of its own.
  const QString plain = QString::fromLatin1(kServiceName);
  // For example, with process id 4321 the second try is the plain name followed by
  // ".instance4321".
  for (const QString& name : {plain, plain + QStringLiteral(".instance%1").arg(::getpid())}) {
    if (connection_.registerService(name)) {
      serviceName_ = name;
      break;
    }
  }
  if (serviceName_.isEmpty()) {
    // Without a name, the object registration is undone and polling never starts.
    connection_.unregisterObject(QString::fromLatin1(kObjectPath));
    return false;
  }
  // Taken as the baseline so that the first poll reports only real changes.
  last_ = State();
  sinceLastPoll_.start();
  poll_.start();
  return true;
}

MediaControlsModel::View MprisService::View() const {
  MediaControlsModel::View view;
  CMyEditView* panel = frame_->PlayerPanel();
  view.playing = panel->IsPlaying();
  view.showsEntry = panel->ShowsEntry();
  view.caretMs = panel->Wave()->GetCursorValue();
  // A slider position with no matching volume is reported as 0 percent.
  view.volumePercent = PlayerPanelModel::VolumeFromSlider(panel->VolumeSlider()->value()).value_or(0);
  return view;
}

MediaControlsModel::State MprisService::State() {
  const MediaControlsModel::View view = View();
  // Every state read also updates the model with the panel's current view, so State is not a plain
  // getter.
  model_.Observe(view);
  return model_.Snapshot(view);
}

QString MprisService::PlaybackStatus(const MediaControlsModel::State& state) {
  const std::string_view text = MediaControlsModel::StatusText(state.status);
  // Passing the size matters because a string_view need not end in a null character.
  return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

QVariantMap MprisService::MetadataMap(const MediaControlsModel::State& state) {
  const MediaControlsModel::Metadata& metadata = state.metadata;
  QVariantMap map;
  map.insert(QStringLiteral("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath(QString::fromStdString(metadata.trackId))));
  // With no track, only the track id is sent, with no title, album or length.
  if (metadata.trackId == MediaControlsModel::kNoTrack) return map;
  const QString album = QString::fromStdString(metadata.album);
  map.insert(QStringLiteral("xesam:title"), QString::fromStdString(metadata.title));
  map.insert(QStringLiteral("xesam:album"), album);
  // The artist list holds the album text, since the metadata has no artist field of its own.
  map.insert(QStringLiteral("xesam:artist"), QStringList{album});
  map.insert(QStringLiteral("mpris:length"), static_cast<qlonglong>(metadata.lengthUs));
  if (!metadata.url.empty()) map.insert(QStringLiteral("xesam:url"), QString::fromStdString(metadata.url));
  return map;
}

void MprisService::Poll() {
  const MediaControlsModel::State now = State();
  // The timer gives milliseconds, so multiplying by 1000 gives microseconds, e.g. 250 ms becomes
  // 250000.
  const int64_t elapsedUs = sinceLastPoll_.restart() * 1000;
  if (!last_) last_ = now;
  const std::vector<std::string> changed = MediaControlsModel::Changed(*last_, now);
  if (!changed.empty()) {
    QVariantMap properties;
    for (const std::string& name : changed) {
      // Each changed name gets its value from the new state. Position is never among them; a jump
      // is reported as Seeked instead.
      if (name == "PlaybackStatus") properties.insert(QString::fromStdString(name), PlaybackStatus(now));
      if (name == "Metadata") properties.insert(QString::fromStdString(name), MetadataMap(now));
      if (name == "CanGoNext") properties.insert(QString::fromStdString(name), now.canGoNext);
      if (name == "CanGoPrevious") properties.insert(QString::fromStdString(name), now.canGoPrevious);
      if (name == "CanPlay") properties.insert(QString::fromStdString(name), now.canPlay);
      if (name == "CanPause") properties.insert(QString::fromStdString(name), now.canPause);
      if (name == "Volume") properties.insert(QString::fromStdString(name), now.volumePercent / 100.0);
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the changed values and an empty list of invalidated
    // properties.
    signal << QString::fromLatin1(kPlayerInterface) << properties << QStringList();
    (void)connection_.send(signal);
  }
  // Jumped decides from both states and the elapsed time whether the position moved other than by
  // playing; only then is seeked emitted.
  if (MediaControlsModel::Jumped(*last_, now, elapsedUs)) emit seeked(now.positionUs);
  last_ = now;
}

void MprisService::Play() {
  CMyEditView* panel = frame_->PlayerPanel();
  // Ignored while already playing or while the main window is disabled.
  if (panel->IsPlaying() || !frame_->isEnabled()) return;
  if (!panel->ShowsEntry()) {
    // Nothing shown: the next row (the first one when none is selected).
    const std::optional<size_t> row = model_.NextRow();
    if (!row) return;
    // Opens the row at its start, offset 0, before playing.
    document_->ShowMoment(*row, 0);
  }
  // Play is attempted only if the panel allows it after the row was shown.
  if (panel->IsPlayEnabled()) panel->OnPlay();
}

void MprisService::Pause() {
  CMyEditView* panel = frame_->PlayerPanel();
  // A save or a mail holds the window (its status dialog): a media key must not cut it short.
  if (!panel->IsPlaying() || !frame_->isEnabled()) return;
  // The caret runs with the playback: Play goes on from there.
  const uint32_t at = panel->Wave()->GetCursorValue();
  // The caret is read before OnStop and placed back after it, so the caret stays where playback
  // had reached.
  panel->OnStop();
  panel->PlaceCaret(at);
  model_.Paused();
}

void MprisService::PlayPause() {
  // The choice is made on the panel's playing state at the moment of the call.
  if (frame_->PlayerPanel()->IsPlaying()) {
    Pause();
  } else {
    Play();
  }
}

void MprisService::Stop() {
  if (!frame_->isEnabled()) return;
  // Stops the panel and tells the model the player stopped, instead of pausing.
  frame_->PlayerPanel()->OnStop();
  model_.Stopped();
}

void MprisService::GoToRow(size_t row) {
  if (!frame_->isEnabled()) return;
  // Whether it was playing is noted before stopping, so playback resumes on the new row only if it
  // was playing before.
  const bool playing = frame_->PlayerPanel()->IsPlaying();
  if (playing) frame_->PlayerPanel()->OnStop();
  // The model is told playback stopped even when nothing was playing.
  model_.Stopped();
  document_->ShowMoment(row, 0);
  if (playing && frame_->PlayerPanel()->IsPlayEnabled()) frame_->PlayerPanel()->OnPlay();
}

void MprisService::Next() {
  // With no next row, the call does nothing; Previous works the same way.
  if (const std::optional<size_t> row = model_.NextRow()) GoToRow(*row);
}

void MprisService::Previous() {
  if (const std::optional<size_t> row = model_.PreviousRow()) GoToRow(*row);
}

void MprisService::Raise() {
  // A minimized window is restored first, since raising alone does not restore it.
  if (frame_->isMinimized()) frame_->showNormal();
  frame_->raise();
  frame_->activateWindow();
}

void MprisService::Quit() {
  // After the call has been answered: closing may ask about the cue list.
  QTimer::singleShot(0, frame_, [frame = frame_] { frame->close(); });
}

void MprisService::OpenUri(const QString& uri) {
  const std::string link = uri.toStdString();
  // Any text that is not a link is ignored before anything is queued.
  if (!MomentLink::IsLink(link)) return;
  // The link is captured by value because the uri argument does not outlive the call. The enabled
  // check runs again when the queued call executes.
  QTimer::singleShot(0, this, [this, link] {
    if (!frame_->isEnabled()) return;
    Raise();
    (void)document_->OpenCommandLineFile(link);
  });
}

void MprisService::SetVolume(double volume) {
  // NaN and infinite values are dropped; anything else is clamped to 0–1.
  if (!std::isfinite(volume)) return;
  // For example, 0.456 becomes 46 and 1.7 becomes 100 before being converted to a slider position.
  const int percent = static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100));
  frame_->PlayerPanel()->VolumeSlider()->setValue(PlayerPanelModel::SliderPosition(percent));
}

}  // namespace kestrune
