// Document events and the start-up requests.
#include "session/CKestrunePlay5Doc.h"

namespace kestrune {

void CKestrunePlay5Doc::OnDocEvent(int code, intptr_t argument) {
  switch (code) {
    case kEventStartup: RunStartupRequests(); break;
    case kEventCancel: Cancel(); break;
    case kEventFirstCueEntry: OnFirstCueEntry(argument); break;
    case kEventNextEntry: OnNextEntry(argument); break;
    case kEventEmailSending:
    case kEventEmailFailed:
    case kEventEmailSent:
    case kEventEmailSettings: OnEmailEvent(code, argument); break;
    case kEventFileWriteFailed: OnFileWriteFailed(argument); break;
    case kEventSoundDeviceFailed: OnSoundDeviceFailed(); break;
    default: break;
  }
}

void CKestrunePlay5Doc::SetStartupParameters(std::string server, std::string user, std::string password) {
  startup_.server = std::move(server);
  startup_.user = std::move(user);
  startup_.password = std::move(password);
}

void CKestrunePlay5Doc::RunStartupRequests() {
  // However often the event comes, the requests run once.
  if (startup_.done) return;
  startup_.done = true;
  startup_.pending = false;
  if (!startup_.server.empty()) {
    SetTitle("Connecting to " + startup_.server + "...");
    // A connection that never started (the password was not given) leaves no caption behind
    // that claims otherwise.
    if (!ConnectWithParameters(startup_.server, startup_.user, startup_.password) && !HasSource()) {
      SetTitle(kNotConnected);
    }
  }
  // The password is needed no longer.
  startup_.password.clear();
  if (startup_.pendingFile.empty()) return;
  const std::string path = std::move(startup_.pendingFile);
  startup_.pendingFile.clear();
  (void)OpenCommandLineFile(path);
}

void CKestrunePlay5Doc::Cancel() {
  MachineStop();
  // The protocol bounds no wait: a server that takes the connection and never answers the
  // handshake or the log-in would otherwise hold the user for four presses. There is nothing
  // yet to keep, so the first Cancel gets out.
  if (awaitingLogin_) {
    Disconnect();
    cancelCount_ = 0;
    return;
  }
  if (cancelCount_ < 3) {
    ++cancelCount_;
    return;
  }
  Disconnect();
  cancelCount_ = 0;
}

}  // namespace kestrune
