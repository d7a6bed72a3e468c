#include "ui/CMainFrame.h"

#include <QLabel>
#include <QStatusBar>

#include "ui/Artwork.h"

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QString::fromLatin1(kAppTitle));
  setWindowIcon(Artwork::ApplicationIcon());
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("clientArea"));
  setCentralWidget(client);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("messagePane"));
  statusBar()->addWidget(message_, 1);
  SetStatusText(QStringLiteral("Ready"));
  resize(860, 560);
}

void CMainFrame::SetStatusText(const QString& text) { message_->setText(text); }

QString CMainFrame::StatusText() const { return message_->text(); }
