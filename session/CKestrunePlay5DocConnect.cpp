// Connecting, disconnecting and the audio sources.
#include <filesystem>

#include "audio/CFileSourceThread.h"
#include "audio/RemoteAudioSource.h"
#include "credentials/LoginDigest.h"
#include "protocol/ConnectionTexts.h"
#include "protocol/MessageCatalogue.h"
#include "session/CKestrunePlay5Doc.h"
#include "session/MomentLink.h"
#include "session/OpenArchiveDlgModel.h"

namespace kestrune {

void CKestrunePlay5Doc::OnFileConnect() {
  // Declining to save the current changes, or cancelling the dialog, leaves the current connection
  // as it is.
  if (!SaveModified()) return;
  LoginValues values;
  values.user = user_;
  values.password = password_;
  values.server = server_;
  if (!host_.RunLoginDialog(values)) return;
  // An interactive connection asks for its archive again, even after a connection-state file.
  connectionFile_ = false;
  // StartOver disconnects and clears the document before taking the dialog's values.
  StartOver(values);
  (void)OpenRemoteSource();
}

void CKestrunePlay5Doc::StartOver(const LoginValues& login) {
  Disconnect();
  DeleteContents();
  user_ = login.user;
  password_ = login.password;
  server_ = login.server;
  loginDigest_ = MakeLoginDigest(user_, password_);
}

bool CKestrunePlay5Doc::ConnectWithParameters(const std::string& server, const std::string& user,
                                              const std::string& password) {
  // An empty archive name always passes, since only the user name is checked here.
  if (!SaveModified() || !NamesFitTheProtocol(user, {})) return false;
  server_ = server;
  user_ = user;
  password_ = password;
  // Without a password the dialog asks for one; cancelling it returns before anything is
  // disconnected.
  if (password_.empty()) {
    LoginValues values;
    values.user = user_;
    values.server = server_;
    values.prefilled = true;
    if (!host_.RunLoginDialog(values)) return false;
    user_ = values.user;
    password_ = values.password;
  }
  loginDigest_ = MakeLoginDigest(user_, password_);
  connectionFile_ = false;
  // The old session ends only once the new credentials are settled.
  Disconnect();
  DeleteContents();
  return OpenRemoteSource();
}

bool CKestrunePlay5Doc::ConnectToArchive(const LoginValues& login, const OpenArchiveChoice& choice) {
  if (!NamesFitTheProtocol(login.user, choice.archive)) return false;
  StartOver(login);
  archiveName_ = choice.archive;
  SetDateRange(choice.rangeCode, choice.rangeStart, choice.rangeEnd);
  filter_.SetFilter(choice.dayMask, choice.fromSeconds, choice.toSeconds);
  // As for a connection file: the archive list is followed by this archive, not the dialog.
  connectionFile_ = true;
  return OpenRemoteSource();
}

bool CKestrunePlay5Doc::IsLoggedInTo(const std::string& server) const {
  // Logged in means the log-in reply came and the archive list is non-empty.
  return IsRemote() && !awaitingLogin_ && !archives_.empty() && SameServerAddress(server_, server);
}

bool CKestrunePlay5Doc::NamesFitTheProtocol(const std::string& user, const std::string& archive) {
  // The limits are the byte limits of the first field of each request; with a limit of 32, a
  // 33-byte name is refused with a box.
  const uint32_t userLimit = Spec(ClientRequest::kConnect).fields[0].limit;
  const uint32_t archiveLimit = Spec(ClientRequest::kAttachToArchive).fields[0].limit;
  const auto tooLong = [](const char* what, uint32_t limit) {
    return std::string("The ") + what + " is longer than the server accepts (" + std::to_string(limit) + " bytes).";
  };
  if (user.size() > userLimit) {
    Box(tooLong("user name", userLimit));
    return false;
  }
  if (archive.size() > archiveLimit) {
    Box(tooLong("archive name", archiveLimit));
    return false;
  }
  return true;
}

void CKestrunePlay5Doc::Disconnect() {
  // A moment awaited from this session will not come.
  moments_.Forget();
  // Without a source there is no status or caption to reset.
  if (source_ == nullptr) return;
  host_.HideStatus();
  MachineStop();
  CloseSource();
  SetTitle(kNotConnected);
}

bool CKestrunePlay5Doc::OpenRemoteSource() {
  // Assigning releases any previous source. awaitingLogin_ then lets the first Cancel disconnect.
  source_.reset(new RemoteAudioSource(client_));
  if (source_->Open(server_)) {
    awaitingLogin_ = true;
    return true;
  }
  // Nothing was started: the document stays unconnected.
  CloseSource();
  Box(connectiontext::kNotStarted);
  return false;
}

bool CKestrunePlay5Doc::OpenFileSource(const std::string& path) {
  ReleasePtr<IAudioSourceThread> file(new CFileSourceThread(dispatcher_));
  // If the file cannot be opened, source_ is left as it was.
  if (!file->Open(path)) return false;
  source_ = std::move(file);
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // The path is made absolute and normalized, e.g. "a/../b.wav" under /d becomes /d/b.wav; if that
  // fails, the given path is kept.
  sourcePath_ = error ? path : absolute.lexically_normal().string();
  return true;
}

void CKestrunePlay5Doc::CloseSource() {
  if (source_ == nullptr) return;
  // source_ is emptied before Close, so the document already counts as having no source while the
  // source shuts down.
  ReleasePtr<IAudioSourceThread> source = std::move(source_);
  sourcePath_.clear();
  awaitingLogin_ = false;
  source->Close();
  source.reset();
  // The source's thread has ended (or been let go): what it queued is about a session that is
  // over, and must not act on the next one.
  DropStaleReplies();
}

LevelEnvelopes::Source CKestrunePlay5Doc::LevelSource() const {
  // The first value tells a file source from a server archive; only a file source gives its path
  // as the second value.
  if (!sourcePath_.empty()) return {"file\n" + sourcePath_, sourcePath_};
  return {"server\n" + server_ + "\n" + archiveName_, {}};
}

void CKestrunePlay5Doc::DropStaleReplies() {
  if (clientQueue_ != nullptr) (void)ClientDispatcher::DiscardQueue(*clientQueue_);
}

}  // namespace kestrune
