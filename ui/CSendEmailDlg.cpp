/*
 * Builds the email dialog from the model's form and the profile's recent recipients, and writes
 * every field back into the form on Send. The constructor fills the widgets first and lays them
 * out afterwards; accept copies the widgets into the model, stores the recipient list in the
 * profile and only then closes the dialog.
 */
#include "ui/CSendEmailDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Typed text is not added to the drop-down list by the box itself; the recent list fills the
// entries.
QComboBox* MakeRecipientBox() {
  auto* box = new QComboBox;
  box->setObjectName(QStringLiteral("to"));
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  return box;
}

}  // namespace

// `recipients_` is declared after `to_` in the class, so `to_` already exists when the recent list
// binds to it in this initializer list.
CSendEmailDlg::CSendEmailDlg(QWidget* parent, EmailSendDlgModel& model, ISettings& profile)
    : QDialog(parent), model_(model), profile_(profile), to_(MakeRecipientBox()), recipients_(*to_, RecipientListKeys()) {
  setWindowTitle(QStringLiteral("Email Cue List Audio"));
  setObjectName(QStringLiteral("CSendEmailDlg"));

  from_ = new QLineEdit(Q(model_.fromName + " <" + model_.fromAddress + ">"));
  from_->setObjectName(QStringLiteral("from"));
  from_->setReadOnly(true);
  recipients_.Load(profile_);
  // The model's recipient is used only when the profile gave no recent entries.
  if (to_->count() == 0 && !model_.form.recipient.empty()) to_->setEditText(Q(model_.form.recipient));
  subject_ = new QLineEdit(Q(model_.form.subject));
  subject_->setObjectName(QStringLiteral("subject"));
  ap3_ = new QRadioButton(QStringLiteral(".ap3"));
  ap3_->setObjectName(QStringLiteral("ap3"));
  mp3_ = new QRadioButton(QStringLiteral(".mp3"));
  mp3_->setObjectName(QStringLiteral("mp3"));
  auto* format = new QButtonGroup(this);
  format->addButton(ap3_, 0);
  format->addButton(mp3_, 1);
  // A saveFormat other than 0 or 1 leaves both buttons unchecked.
  ap3_->setChecked(model_.form.saveFormat == 0);
  mp3_->setChecked(model_.form.saveFormat == 1);
  // The composed message ends its lines with CR LF; the box shows plain lines.
  message_ = new QPlainTextEdit(Q(model_.form.message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  message_->setObjectName(QStringLiteral("message"));
  // Tab leaves the message box instead of inserting a tab character, so the tab order reaches
  // Send.
  message_->setTabChangesFocus(true);
  // About 80 average characters wide and 12 lines high in the box's current font.
  message_->setMinimumSize(message_->fontMetrics().averageCharWidth() * 80, message_->fontMetrics().lineSpacing() * 12);
  // Neither button is the default: Enter in a box sends nothing by accident.
  send_ = new QPushButton(QStringLiteral("Send"));
  send_->setObjectName(QStringLiteral("send"));
  send_->setAutoDefault(false);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("cancel"));
  cancel->setAutoDefault(false);
  connect(send_, &QPushButton::clicked, this, &CSendEmailDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  const auto label = [](const char* text, QWidget* buddy) {
    auto* l = new QLabel(QString::fromLatin1(text));
    l->setBuddy(buddy);
    return l;
  };
  grid->addWidget(label("From:", from_), 0, 0);
  grid->addWidget(from_, 0, 1);
  grid->addWidget(label("To:", to_), 1, 0);
  grid->addWidget(to_, 1, 1);
  grid->addWidget(label("Subject:", subject_), 2, 0);
  // Subject spans columns 1 and 2 and so runs under the button column.
  grid->addWidget(subject_, 2, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(send_);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  // The button column takes rows 0 and 1 of column 2, beside From and To.
  grid->addLayout(buttons, 0, 2, 2, 1);

  auto* formatRow = new QHBoxLayout;
  formatRow->addWidget(new QLabel(QStringLiteral("Audio file extension:")));
  formatRow->addWidget(ap3_);
  formatRow->addWidget(mp3_);
  formatRow->addStretch(1);

  auto* column = new QVBoxLayout(this);
  column->addLayout(grid);
  column->addLayout(formatRow);
  column->addWidget(label("Message:", message_));
  column->addWidget(message_, 1);

  // Focus moves from To to Subject, the format buttons, the message and then Send.
  setTabOrder(to_, subject_);
  setTabOrder(subject_, ap3_);
  setTabOrder(ap3_, message_);
  setTabOrder(message_, send_);
  to_->setFocus();
}

void CSendEmailDlg::accept() {
  model_.form.recipient = to_->currentText().toStdString();
  model_.form.subject = subject_->text().toStdString();
  model_.form.message = message_->toPlainText().toStdString();
  // With neither button checked this gives -1; a loaded saveFormat of 2 comes back as -1.
  model_.form.saveFormat = ap3_->isChecked() ? 0 : mp3_->isChecked() ? 1 : -1;
  (void)recipients_.Save(profile_);  // the store reports a write it cannot keep
  QDialog::accept();
}

}  // namespace kestrune
