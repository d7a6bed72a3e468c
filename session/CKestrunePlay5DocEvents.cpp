// Document events and the start-up requests.
#include "session/CKestrunePlay5Doc.h"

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
  startupServer_ = std::move(server);
  startupUser_ = std::move(user);
  startupPassword_ = std::move(password);
}

void CKestrunePlay5Doc::RunStartupRequests() {
  // However often the event comes, the requests run once.
  if (startupDone_) return;
  startupDone_ = true;
  startupPending_ = false;
  if (!startupServer_.empty()) {
    SetTitle("Connecting to " + startupServer_ + "...");
    // A connection that never started (the password was not given) leaves no caption behind
    // that claims otherwise.
    if (!ConnectWithParameters(startupServer_, startupUser_, startupPassword_) && !HasSource()) {
      SetTitle(kNotConnected);
    }
  }
  // The password is needed no longer.
  startupPassword_.clear();
  if (pendingFile_.empty()) return;
  const std::string path = std::move(pendingFile_);
  pendingFile_.clear();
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
