// One player per user session: the first player listens on a local socket in a folder only its
// user can enter ("kestrune" in $XDG_RUNTIME_DIR, else "kestrune-UID" in the temporary folder;
// made with mode 0700, checked to be a folder of this user's and not a link); a later start
// hands its command line to that player and ends. Players that keep their settings in
// different folders are different players. The running player gets the parameters through
// commandLine() and comes to the front.
//
// The command line carries a password (/p=): each side asks the kernel who is at the other end
// (the peer's credentials) and talks only to a process of its own user, whatever the socket's
// folder and modes say. A later start that meets another user's socket does not send, and a
// connection from another user is dropped unread.
//
// The message is the parameters as UTF-8, each ended by a NUL byte; a message larger than
// 64 KiB is refused. Main thread only.
#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace kestrune {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxMessageBytes = 64 * 1024;
  static constexpr int kTimeoutMs = 2000;

  // `key` names the socket (DefaultKey of the settings folder; the tests give their own).
  explicit SingleInstance(QString key, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Hands `parameters` to a running player of this user: true when one took them.
  [[nodiscard]] bool SendToRunning(const QStringList& parameters) const;
  // Starts listening; false when the socket cannot be made (the player then runs alone).
  [[nodiscard]] bool Listen();
  QString ServerName() const { return key_; }

  // The socket of this user's session for the player whose settings live in `settingsFolder`;
  // empty when no private folder can be had for it (the player then runs alone).
  static QString DefaultKey(const QString& settingsFolder);
  // The folder of this user's player sockets, made ready; empty when neither place serves.
  static QString SocketFolder();
  // The process at the other end of the connected local socket `descriptor` runs as this user.
  static bool PeerIsThisUser(qintptr descriptor);

 signals:
  // A later start's parameters (possibly none: it only asks for the window).
  void commandLine(const QStringList& parameters);

 private:
  void OnConnection();

  QString key_;
  QLocalServer* server_ = nullptr;
};

}  // namespace kestrune
