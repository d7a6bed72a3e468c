// The player on the desktop's session bus as an MPRIS 2 media player, so that the keyboard's
// media keys and the desktop's media widget drive it: the bus name
// "org.mpris.MediaPlayer2.kestrune" (a second player on the same bus takes
// "org.mpris.MediaPlayer2.kestrune.instance<PID>"), the object "/org/mpris/MediaPlayer2" with
// the interfaces "org.mpris.MediaPlayer2" (Raise, Quit, OpenUri's schemes) and
// "org.mpris.MediaPlayer2.Player" (Play, Pause, PlayPause, Stop, Next, Previous, OpenUri;
// PlaybackStatus, Metadata, Position, Volume and what can be done now).
//
// What the controls mean and what is reported is MediaControlsModel's; this class carries it
// over the bus and acts through the main window as its buttons and keys do. It looks at the
// player five times a second and announces what changed (PropertiesChanged, Seeked).
// Main thread only.
#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <optional>

#include "session/MediaControlsModel.h"

namespace kestrune {

class CKestrunePlay5Doc;
class CMainFrame;

class MprisService : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.kestrune";
  static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
  static constexpr int kPollMs = 200;

  MprisService(CMainFrame* frame, CKestrunePlay5Doc* document, QDBusConnection connection, QObject* parent = nullptr);
  ~MprisService() override;

  // Puts the player on the bus: false (and nothing registered) when the bus cannot be reached or
  // no name can be had.
  [[nodiscard]] bool Start();
  // The bus name taken; empty before Start or after it failed.
  QString ServiceName() const { return serviceName_; }

  // The controls, as the bus calls them.
  void Play();
  void Pause();
  void PlayPause();
  void Stop();
  void Next();
  void Previous();
  void Raise();
  void Quit();
  void OpenUri(const QString& uri);
  void SetVolume(double volume);

  // What the properties read now.
  MediaControlsModel::State State();
  QVariantMap MetadataMap() { return MetadataMap(State()); }
  QString PlaybackStatus() { return PlaybackStatus(State()); }
  // The same of a snapshot, in the bus's types.
  static QVariantMap MetadataMap(const MediaControlsModel::State& state);
  static QString PlaybackStatus(const MediaControlsModel::State& state);

 signals:
  // The bus's Seeked signal: the position jumped.
  void seeked(qlonglong positionUs);

 private:
  MediaControlsModel::View View() const;
  void GoToRow(size_t row);
  void Poll();

  CMainFrame* frame_;
  CKestrunePlay5Doc* document_;
  QDBusConnection connection_;
  MediaControlsModel model_;
  QString serviceName_;
  QTimer poll_;
  QElapsedTimer sinceLastPoll_;
  std::optional<MediaControlsModel::State> last_;
};

}  // namespace kestrune
