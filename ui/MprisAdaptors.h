// The two D-Bus interfaces of MprisService, as Qt D-Bus exports them: each property and method
// hands over to the service. Main thread only.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

#include "ui/MprisService.h"

namespace kestrune {

// Exports the root MPRIS interface: fixed capabilities and names, with Raise and Quit handled by
// the service.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ CanQuit)
  Q_PROPERTY(bool CanRaise READ CanRaise)
  Q_PROPERTY(bool HasTrackList READ HasTrackList)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

 public:
  MprisRootAdaptor(QObject* parent, MprisService* service) : QDBusAbstractAdaptor(parent), service_(service) {}

  // Every capability here is a constant, so no change to these properties ever needs signalling.
  bool CanQuit() const { return true; }
  bool CanRaise() const { return true; }
  bool HasTrackList() const { return false; }
  QString Identity() const { return QStringLiteral("Kestrune/Quintarel Archive Player"); }
  QString DesktopEntry() const { return QStringLiteral("org.kestrune.ArchivePlayer"); }
  // Only links of this scheme are advertised; OpenUri in the service still checks each link with
  // MomentLink::IsLink.
  QStringList SupportedUriSchemes() const { return {QStringLiteral("kestrune")}; }
  // An empty list: no media types are offered for opening.
  QStringList SupportedMimeTypes() const { return {}; }

 public slots:
  void Raise();
  void Quit();

 private:
  MprisService* service_;
};

// Exports the MPRIS Player interface. The service computes every changing value, and the service's
// Poll sends PropertiesChanged for them.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(double Rate READ Rate WRITE SetRate)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(double MinimumRate READ Rate)
  Q_PROPERTY(double MaximumRate READ Rate)
  Q_PROPERTY(bool CanGoNext READ CanGoNext)
  Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
  Q_PROPERTY(bool CanPlay READ CanPlay)
  Q_PROPERTY(bool CanPause READ CanPause)
  Q_PROPERTY(bool CanSeek READ CanSeek)
  Q_PROPERTY(bool CanControl READ CanControl)

 public:
  MprisPlayerAdaptor(QObject* parent, MprisService* service);

  QString PlaybackStatus() const;
  // Audio plays at its recorded speed.
  double Rate() const { return 1.0; }
  // Writes of Rate are accepted and ignored, which keeps the rate at 1.0.
  void SetRate(double) {}
  QVariantMap Metadata() const;
  double Volume() const;
  void SetVolume(double volume);
  qlonglong Position() const;
  bool CanGoNext() const;
  bool CanGoPrevious() const;
  bool CanPlay() const;
  bool CanPause() const;
  bool CanSeek() const { return false; }
  // Control is always offered; the service's slots themselves refuse while the main window is
  // disabled.
  bool CanControl() const { return true; }

 public slots:
  void Play();
  void Pause();
  void PlayPause();
  void Stop();
  void Next();
  void Previous();
  void OpenUri(const QString& uri);
  // Without seeking (CanSeek is false) these change nothing, as the interface asks.
  void Seek(qlonglong) {}
  void SetPosition(const QDBusObjectPath&, qlonglong) {}

 signals:
  // The parameter is the new position in microseconds, as Position reports it.
  void Seeked(qlonglong Position);

 private:
  MprisService* service_;
};

}  // namespace kestrune
