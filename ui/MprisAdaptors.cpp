/*
 * Forwards every D-Bus method and property of the MPRIS player interface to MprisService. The only
 * conversions are volume, from percent to a 0–1 fraction, and position, which is passed on in
 * microseconds. The constructor relays the service's seeked signal as the adaptor's Seeked signal.
 */
#include "ui/MprisAdaptors.h"

namespace kestrune {

// Raise and Quit hand over to the service, which does the window work.
void MprisRootAdaptor::Raise() { service_->Raise(); }

void MprisRootAdaptor::Quit() { service_->Quit(); }

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject* parent, MprisService* service)
    : QDBusAbstractAdaptor(parent), service_(service) {
  // Emitting the adaptor's Seeked signal is what Qt D-Bus sends on the bus, so the service's
  // signal is relayed here.
  connect(service_, &MprisService::seeked, this, &MprisPlayerAdaptor::Seeked);
}

QString MprisPlayerAdaptor::PlaybackStatus() const { return service_->PlaybackStatus(); }

QVariantMap MprisPlayerAdaptor::Metadata() const { return service_->MetadataMap(); }

// The service keeps volume in percent and MPRIS uses a fraction: 75 becomes 0.75.
double MprisPlayerAdaptor::Volume() const { return service_->State().volumePercent / 100.0; }

void MprisPlayerAdaptor::SetVolume(double volume) { service_->SetVolume(volume); }

// The position is passed through unchanged as microseconds.
qlonglong MprisPlayerAdaptor::Position() const { return service_->State().positionUs; }

bool MprisPlayerAdaptor::CanGoNext() const { return service_->State().canGoNext; }

bool MprisPlayerAdaptor::CanGoPrevious() const { return service_->State().canGoPrevious; }

bool MprisPlayerAdaptor::CanPlay() const { return service_->State().canPlay; }

bool MprisPlayerAdaptor::CanPause() const { return service_->State().canPause; }

void MprisPlayerAdaptor::Play() { service_->Play(); }

void MprisPlayerAdaptor::Pause() { service_->Pause(); }

void MprisPlayerAdaptor::PlayPause() { service_->PlayPause(); }

void MprisPlayerAdaptor::Stop() { service_->Stop(); }

void MprisPlayerAdaptor::Next() { service_->Next(); }

void MprisPlayerAdaptor::Previous() { service_->Previous(); }

void MprisPlayerAdaptor::OpenUri(const QString& uri) { service_->OpenUri(uri); }

}  // namespace kestrune
