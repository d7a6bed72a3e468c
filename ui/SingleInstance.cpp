/*
 * Lets a later start hand its parameters to the running player over a local socket. DefaultKey
 * names the socket inside SocketFolder, Listen claims the name, and SendToRunning delivers the
 * parameters to it. Both sides check the peer's user with PeerIsThisUser before any byte moves,
 * and the listener emits commandLine once a connection closes.
 */
#include "ui/SingleInstance.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include "foundation/PrivateFolder.h"

namespace kestrune {

SingleInstance::SingleInstance(QString key, QObject* parent) : QObject(parent), key_(std::move(key)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::SocketFolder() {
  // The runtime folder is the user's own by contract; a folder of ours inside it is checked all
  // the same, since the variable may name any folder (a shared one among them).
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // If the variable is empty or its folder cannot be prepared, the user's temporary folder is used
  // instead.
  if (!runtime.isEmpty()) {
    const QString folder = QDir(runtime).filePath(QStringLiteral("kestrune"));
    if (PreparePrivateFolder(folder.toStdString())) return folder;
  }
  const std::string temp = UserTempFolder();
  return PreparePrivateFolder(temp) ? QString::fromStdString(temp) : QString();
}

QString SingleInstance::DefaultKey(const QString& settingsFolder) {
  const QString folder = SocketFolder();
  if (folder.isEmpty()) return {};
  // Players with settings of their own (a demo, a test) are players of their own.
  const QByteArray settings = QCryptographicHash::hash(settingsFolder.toUtf8(), QCryptographicHash::Sha1).toHex();
  return QDir(folder).filePath(QStringLiteral("player-%1.socket").arg(QString::fromLatin1(settings.left(12))));
}

bool SingleInstance::PeerIsThisUser(qintptr descriptor) {
  if (descriptor < 0) return false;
  ucred peer{};
  socklen_t size = sizeof peer;
  // A failed call, a short reply or another uid all count as a stranger.
  return ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         size == sizeof peer && peer.uid == ::geteuid();
}

bool SingleInstance::SendToRunning(const QStringList& parameters) const {
  if (key_.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(key_);
  if (!socket.waitForConnected(kTimeoutMs)) return false;
  // This is checked before writing, so the parameters never reach another user's process.
  if (!PeerIsThisUser(socket.socketDescriptor())) {
    socket.abort();
    return false;
  }
  QByteArray message;
  for (const QString& parameter : parameters) {
    message += parameter.toUtf8();
    // Each parameter ends with a NUL, so ("a", "bc") becomes the 5 bytes a\0bc\0.
    message += '\0';
  }
  if (message.size() > kMaxMessageBytes) return false;
  socket.write(message);
  if (!socket.waitForBytesWritten(kTimeoutMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) (void)socket.waitForDisconnected(kTimeoutMs);
  return true;
}

bool SingleInstance::Listen() {
  if (key_.isEmpty()) return false;
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(key_)) {
    // A socket left by a player that ended without closing it: nobody answers on it.
    QLocalSocket probe;
    probe.connectToServer(key_);
    // If someone answers, a player already holds the name, so this one gives up rather than
    // removing the live socket.
    if (probe.waitForConnected(kTimeoutMs / 4)) return false;
    QLocalServer::removeServer(key_);
    if (!server_->listen(key_)) return false;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
  return true;
}

void SingleInstance::OnConnection() {
  // One newConnection signal may stand for several connections, so every pending one is taken.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!PeerIsThisUser(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // The buffer is shared by both handlers, so the bytes outlive either lambda.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
      buffer->append(socket->readAll());
      // The abort closes the socket; the disconnected handler then sees the oversized buffer and
      // emits nothing.
      if (buffer->size() > kMaxMessageBytes) socket->abort();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
      buffer->append(socket->readAll());
      socket->deleteLater();
      if (buffer->size() > kMaxMessageBytes) return;
      QStringList parameters;
      for (const QByteArray& part : buffer->split('\0')) {
        // Empty parts are skipped, so an empty parameter is dropped.
        if (!part.isEmpty()) parameters << QString::fromUtf8(part);
      }
      emit commandLine(parameters);
    });
  }
}

}  // namespace kestrune
