/*
 * Builds the email options dialog over EmailOptionsModel. The constructor fills each field from
 * the model's shown input, makes locked settings read-only and lays the fields out in a two-column
 * grid. Input() gathers every field back into an EmailOptionsInput, which Check, ShowPasswordHost
 * and the test send hand to the model. SendTest runs the mailer as a job on worker_, records its
 * serial in testSerial_ and switches the dialog to its busy state. The job stores its outcome in
 * the worker and queues OnTestDone onto this dialog's thread, which takes the outcome, restores
 * the buttons and shows the result. While testSerial_ is non-zero, accept is refused, and reject
 * or a close aborts the send instead; the dialog then closes only when OnTestDone runs.
 */
#include "ui/CEmailOptionsDlg2.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "mail/SmtpMailer.h"
#include "ui/DialogBox.h"

namespace kestrune {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A sunken horizontal rule; the layout it is added to takes it over.
QFrame* Line() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QLabel* Note(const char* text) { return new QLabel(QString::fromLatin1(text)); }

const QString kTestButtonText = QStringLiteral("Send Test Message");
const QString kTestBusyText = QStringLiteral("Sending test message...");
const QString kSslText = QStringLiteral("Use SSL connection:   ");

// A label that toggles its check box when clicked, as the box's own text would.
class ClickLabel : public QLabel {
 public:
  ClickLabel(const QString& text, QCheckBox* box) : QLabel(text), box_(box) {}

 protected:
  // The base handler runs first. The box toggles only when it is enabled and the release lands
  // inside the label, so a press dragged off the label, or a locked SSL setting, leaves it
  // unchanged.
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (box_->isEnabled() && rect().contains(event->position().toPoint())) box_->toggle();
  }

 private:
  QCheckBox* box_;
};

}  // namespace

CEmailOptionsDlg2::CEmailOptionsDlg2(QWidget* parent, EmailOptionsModel& model) : QDialog(parent), model_(model) {
  setWindowTitle(QStringLiteral("Email Options"));
  setObjectName(QStringLiteral("CEmailOptionsDlg2"));
  const EmailOptionsInput shown = model_.Shown();

  // Each line edit starts with the model's shown text and is read-only when the model says its
  // setting cannot be edited. Its minimum width is `chars` average characters of its own font, so
  // 40 characters at 7 px gives 280 px.
  const auto edit = [this](const char* name, const std::string& text, EmailSetting setting, int chars) {
    auto* box = new QLineEdit(Q(text));
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(!model_.IsEditable(setting));
    box->setMinimumWidth(box->fontMetrics().averageCharWidth() * chars);
    return box;
  };
  server_ = edit("smtpServer", shown.smtpServer, EmailSetting::SmtpServer, 40);
  port_ = edit("smtpPort", shown.portText, EmailSetting::SmtpPort, 7);
  // The port box is capped at 10 average characters, so the box stays narrow and its note has room
  // beside it.
  port_->setMaximumWidth(port_->fontMetrics().averageCharWidth() * 10);
  // The box stands in the column of the fields; its text is the label in front of it.
  ssl_ = new QCheckBox;
  ssl_->setObjectName(QStringLiteral("useSsl"));
  ssl_->setAccessibleName(kSslText.trimmed());
  ssl_->setChecked(shown.useSsl);
  ssl_->setEnabled(model_.IsEditable(EmailSetting::UseSsl));
  user_ = edit("userName", shown.userName, EmailSetting::UserName, 20);
  password_ = edit("password", shown.password, EmailSetting::Password, 20);
  password_->setEchoMode(QLineEdit::Password);
  // The second password box takes its editability from the same Password setting, so both boxes
  // lock together.
  passwordAgain_ = edit("passwordAgain", shown.passwordAgain, EmailSetting::Password, 20);
  passwordAgain_->setEchoMode(QLineEdit::Password);
  passwordHost_ = new QLabel;
  passwordHost_->setObjectName(QStringLiteral("passwordHost"));
  passwordHost_->setWordWrap(true);
  // Only the server, user and password boxes re-render the host note; typing in passwordAgain_
  // leaves the note as it is.
  for (QLineEdit* login : {server_, user_, password_}) {
    connect(login, &QLineEdit::textChanged, this, &CEmailOptionsDlg2::ShowPasswordHost);
  }
  fromName_ = edit("fromName", shown.fromName, EmailSetting::FromName, 28);
  fromAddress_ = edit("fromAddress", shown.fromAddress, EmailSetting::FromAddress, 28);
  replyTo_ = edit("replyTo", shown.replyTo, EmailSetting::ReplyTo, 28);
  destination_ = new QLineEdit;
  destination_->setObjectName(QStringLiteral("testDestination"));
  test_ = new QPushButton(kTestButtonText);
  test_->setObjectName(QStringLiteral("sendTest"));
  // Only Update is the default button, so Enter in a field does not start a test send.
  test_->setAutoDefault(false);
  // Wide enough for the text it shows while busy.
  test_->setMinimumWidth(test_->fontMetrics().horizontalAdvance(kTestBusyText) + 32);
  update_ = new QPushButton(QStringLiteral("&Update"));
  update_->setObjectName(QStringLiteral("update"));
  update_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"));
  cancel_->setObjectName(QStringLiteral("cancel"));
  cancel_->setAutoDefault(false);
  connect(test_, &QPushButton::clicked, this, &CEmailOptionsDlg2::SendTest);
  connect(update_, &QPushButton::clicked, this, &CEmailOptionsDlg2::accept);
  connect(cancel_, &QPushButton::clicked, this, &CEmailOptionsDlg2::reject);

  // Labels in the first column, the fields and their notes in the second.
  auto* grid = new QGridLayout;
  int row = 0;
  // A null label is the SSL box's: its text, and a click on it toggles the box.
  const auto field = [&](const char* label, QWidget* box, QLabel* note = nullptr) {
    QLabel* text = label != nullptr ? new QLabel(QString::fromLatin1(label)) : new ClickLabel(kSslText, ssl_);
    text->setBuddy(box);
    grid->addWidget(text, row, 0);
    auto* line = new QHBoxLayout;
    line->addWidget(box, note != nullptr ? 0 : 1);
    if (note != nullptr) {
      line->addWidget(note);
      line->addStretch(1);
    }
    grid->addLayout(line, row, 1);
    ++row;
  };
  field("SMTP server address:", server_);
  field("SMTP server port:", port_, Note("(default is 25, Gmail uses 465)"));
  field(nullptr, ssl_, Note("(use if server supports secure connections)"));
  // Rows with a 6 px minimum height and no widgets act as gaps between the groups of fields.
  grid->setRowMinimumHeight(row++, 6);
  field("User name:", user_);
  field("Password:", password_);
  field("Password again:", passwordAgain_);
  grid->addWidget(passwordHost_, row++, 1);
  grid->setRowMinimumHeight(row++, 6);
  field("From name:", fromName_);
  field("From email:", fromAddress_);
  field("Reply to email:", replyTo_);
  grid->addWidget(Line(), row++, 0, 1, 2);
  field("Test destination:", destination_);
  auto* testLine = new QHBoxLayout;
  testLine->addWidget(test_);
  testLine->addStretch(1);
  grid->addLayout(testLine, row++, 1);
  grid->addWidget(Line(), row++, 0, 1, 2);
  grid->setColumnStretch(1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(update_);
  buttons->addWidget(cancel_);
  auto* column = new QVBoxLayout(this);
  column->addLayout(grid);
  column->addLayout(buttons);
  // SetFixedSize keeps the dialog at its layout's size hint, so the user cannot resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  // Fills the host note once for the initial values: those texts were set before the textChanged
  // connections existed, so no signal carried them.
  ShowPasswordHost();
}

void CEmailOptionsDlg2::ShowPasswordHost() { passwordHost_->setText(Q(model_.PasswordHostText(Input()))); }

// worker_ is stopped first, because the job's lambda captures this and calls worker_.Keep.
CEmailOptionsDlg2::~CEmailOptionsDlg2() { worker_.Stop(); }

// UseSsl has no line edit and gives nullptr; the return after the switch covers a value outside
// the listed enumerators.
QLineEdit* CEmailOptionsDlg2::Edit(EmailOptionsField field) const {
  switch (field) {
    case EmailOptionsField::SmtpServer: return server_;
    case EmailOptionsField::SmtpPort: return port_;
    case EmailOptionsField::UseSsl: return nullptr;
    case EmailOptionsField::UserName: return user_;
    case EmailOptionsField::Password: return password_;
    case EmailOptionsField::FromName: return fromName_;
    case EmailOptionsField::FromAddress: return fromAddress_;
    case EmailOptionsField::ReplyTo: return replyTo_;
    case EmailOptionsField::TestDestination: return destination_;
  }
  return nullptr;
}

// The SSL box only takes the focus. A line edit also has its text selected, so typing replaces it.
// A field with no widget is ignored.
void CEmailOptionsDlg2::Focus(EmailOptionsField field) {
  if (field == EmailOptionsField::UseSsl) {
    ssl_->setFocus();
    return;
  }
  if (QLineEdit* box = Edit(field)) {
    box->setFocus();
    box->selectAll();
  }
}

// The focus is placed on the first show only; focused_ keeps later shows from moving it.
void CEmailOptionsDlg2::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (focused_) return;
  focused_ = true;
  Focus(model_.InitialFocus());
}

EmailOptionsInput CEmailOptionsDlg2::Input() const {
  EmailOptionsInput input;
  input.smtpServer = server_->text().toStdString();
  input.portText = port_->text().toStdString();
  input.useSsl = ssl_->isChecked();
  input.userName = user_->text().toStdString();
  input.password = password_->text().toStdString();
  input.passwordAgain = passwordAgain_->text().toStdString();
  input.fromName = fromName_->text().toStdString();
  input.fromAddress = fromAddress_->text().toStdString();
  input.replyTo = replyTo_->text().toStdString();
  return input;
}

// On failure the model's message is shown first, and then the focus goes to the field the check
// names.
bool CEmailOptionsDlg2::Check() {
  const EmailOptionsCheck check = model_.Validate(Input());
  if (check.ok) return true;
  ShowDialogBox(this, Q(check.message));
  Focus(check.focus);
  return false;
}

// A send in progress, or input that fails the check, keeps the dialog open.
void CEmailOptionsDlg2::accept() {
  if (IsSendingTest() || !Check()) return;
  QDialog::accept();
}

void CEmailOptionsDlg2::reject() {
  if (IsSendingTest()) {
    // The send is cut short; the dialog closes once the worker has stopped.
    closeWhenSent_ = true;
    worker_.Abort();
    return;
  }
  QDialog::reject();
}

// A close during a send is refused and turned into reject(), which aborts the send. The dialog
// closes later, from OnTestDone.
void CEmailOptionsDlg2::closeEvent(QCloseEvent* event) {
  if (IsSendingTest()) {
    event->ignore();
    reject();
    return;
  }
  QDialog::closeEvent(event);
}

// The settings are checked first. The model then checks the destination and fills `message`. Only
// after both pass are the server settings taken and the busy state shown.
void CEmailOptionsDlg2::SendTest() {
  if (IsSendingTest() || !Check()) return;
  EmailMessage message;
  const EmailOptionsCheck destination = model_.CheckTestDestination(destination_->text().toStdString(), message);
  if (!destination.ok) {
    ShowDialogBox(this, Q(destination.message));
    Focus(destination.focus);
    return;
  }
  const SmtpServerSettings server = model_.TestServer();
  test_->setEnabled(false);
  test_->setText(kTestBusyText);
  update_->setEnabled(false);
  setCursor(Qt::BusyCursor);
  // The worker touches only its mailer and its copies; it hands the outcome's number to this
  // window's thread, where a dialog already gone drops it.
  auto mailer = std::make_shared<SmtpMailer>();
  testSerial_ = worker_.Start(
      "EmailTest",
      [this, mailer, server, message](intptr_t serial) {
        TestOutcome outcome;
        // Any exception from the mailer becomes a failed outcome with a fixed text, so the job
        // still reaches Keep and the queued call.
        try {
          const Result<> sent = mailer->SendEmail(server, message);
          outcome.sent = sent.Ok();
          outcome.errorText = QString::fromStdString(sent.Reason());
        } catch (...) {
          outcome.errorText = QStringLiteral("The test email could not be sent.");
        }
        (void)worker_.Keep(serial, [&outcome](TestOutcome& kept, bool) {
          kept = std::move(outcome);
          return true;
        });
        // The call is queued onto this object's thread, so OnTestDone runs there and not on the
        // worker.
        QMetaObject::invokeMethod(
            this, [this, serial] { OnTestDone(serial); }, Qt::QueuedConnection);
      },
      [mailer] { mailer->Abort(); });
}

// A serial that is not the current test, or whose outcome cannot be taken, is ignored. Otherwise
// the method waits for the worker and clears testSerial_, so IsSendingTest turns false, and
// restores the idle buttons and cursor. TestFinished is emitted before any box. When Cancel asked
// for a close, the dialog closes without showing the outcome.
void CEmailOptionsDlg2::OnTestDone(intptr_t serial) {
  TestOutcome outcome;
  if (serial != testSerial_ || !worker_.Take(serial, outcome)) return;
  (void)worker_.Wait();
  testSerial_ = 0;
  const bool sent = outcome.sent;
  const QString& errorText = outcome.errorText;
  unsetCursor();
  test_->setText(kTestButtonText);
  test_->setEnabled(true);
  update_->setEnabled(true);
  emit TestFinished(sent);
  if (closeWhenSent_) {
    QDialog::reject();
    return;
  }
  if (sent) {
    ShowDialogBox(this, Q(std::string(kTestSentText)), QMessageBox::Information);
  } else {
    // An empty error text from the mailer falls back to the fixed failure text.
    ShowDialogBox(this, errorText.isEmpty() ? QStringLiteral("The test email could not be sent.") : errorText);
  }
}

}  // namespace kestrune
