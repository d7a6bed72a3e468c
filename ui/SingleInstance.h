// One player per user session: the first player listens on a local socket that only its user
// can reach (in $XDG_RUNTIME_DIR, else the temporary folder); a later start hands its command
// line to that player and ends. Players that keep their settings in different folders are
// different players. The running player gets the parameters through commandLine()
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

  // `key` names the socket (DefaultKey of the settings folder; the tests give their own).
  explicit SingleInstance(QString key, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Hands `parameters` to a running player: true when one took them.
  [[nodiscard]] bool SendToRunning(const QStringList& parameters) const;
  // Starts listening; false when the socket cannot be made (the player then runs alone).
  [[nodiscard]] bool Listen();
  QString ServerName() const { return key_; }

  // The socket of this user's session for the player whose settings live in `settingsFolder`.
  static QString DefaultKey(const QString& settingsFolder);

 signals:
  // A later start's parameters (possibly none: it only asks for the window).
  void commandLine(const QStringList& parameters);

 private:
  void OnConnection();

  QString key_;
  QLocalServer* server_ = nullptr;
};
