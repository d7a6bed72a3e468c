#include "ui/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

SingleInstance::SingleInstance(QString key, QObject* parent) : QObject(parent), key_(std::move(key)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::DefaultKey(const QString& settingsFolder) {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::tempPath();
  // Players with settings of their own (a demo, a test) are players of their own.
  const QByteArray settings = QCryptographicHash::hash(settingsFolder.toUtf8(), QCryptographicHash::Sha1).toHex();
  return QDir(folder).filePath(QStringLiteral("kestrune-player-%1-%2.socket").arg(getuid()).arg(QString::fromLatin1(settings.left(12))));
}

bool SingleInstance::SendToRunning(const QStringList& parameters) const {
  QLocalSocket socket;
  socket.connectToServer(key_);
  if (!socket.waitForConnected(kTimeoutMs)) return false;
  QByteArray message;
  for (const QString& parameter : parameters) {
    message += parameter.toUtf8();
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
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(key_)) {
    // A socket left by a player that ended without closing it: nobody answers on it.
    QLocalSocket probe;
    probe.connectToServer(key_);
    if (probe.waitForConnected(kTimeoutMs / 4)) return false;
    QLocalServer::removeServer(key_);
    if (!server_->listen(key_)) return false;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
  return true;
}

void SingleInstance::OnConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
      buffer->append(socket->readAll());
      if (buffer->size() > kMaxMessageBytes) socket->abort();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
      buffer->append(socket->readAll());
      socket->deleteLater();
      if (buffer->size() > kMaxMessageBytes) return;
      QStringList parameters;
      for (const QByteArray& part : buffer->split('\0')) {
        if (!part.isEmpty()) parameters << QString::fromUtf8(part);
      }
      emit commandLine(parameters);
    });
  }
}
