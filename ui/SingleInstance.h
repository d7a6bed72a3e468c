// One player per user session: the first player listens on a local socket that only its user
// can reach (in $XDG_RUNTIME_DIR, else the temporary folder); a later start hands its command
// line to that player and ends. The running player gets the parameters through commandLine()
// and comes to the front.
//
// The message is the parameters as UTF-8, each ended by a NUL byte; a message larger than
// 64 KiB is refused. Main thread only.
#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxMessageBytes = 64 * 1024;
  static constexpr int kTimeoutMs = 2000;

  // `key` names the socket (the tests give their own).
  explicit SingleInstance(QString key = DefaultKey(), QObject* parent = nullptr);
  ~SingleInstance() override;

  // Hands `parameters` to a running player: true when one took them.
  [[nodiscard]] bool SendToRunning(const QStringList& parameters) const;
  // Starts listening; false when the socket cannot be made (the player then runs alone).
  [[nodiscard]] bool Listen();
  QString ServerName() const { return key_; }

  // The socket of this user's session.
  static QString DefaultKey();

 signals:
  // A later start's parameters (possibly none: it only asks for the window).
  void commandLine(const QStringList& parameters);

 private:
  void OnConnection();

  QString key_;
  QLocalServer* server_ = nullptr;
};
