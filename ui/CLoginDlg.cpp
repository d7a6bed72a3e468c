/*
 * Builds the login dialog over LoginDlgModel: a user box, a password box and an editable server
 * list, all filled from the model, with two Remember boxes and a vertical OK/Cancel column. Each
 * Remember box writes straight to the model when toggled. After the password box changes,
 * ShowRememberBoxes re-reads both boxes' checked and enabled states, so they show whatever the
 * model now reports. accept hands the three texts to the model and keeps its result in values_
 * before closing.
 */
#include "ui/CLoginDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

namespace kestrune {

namespace {

// The user name box writes every ASCII letter in lower case, as the login digest reads it.
class LowerCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Lower-cases A to Z in place and accepts every input, so typed or pasted capitals change as
  // they arrive. Other characters, including non-ASCII letters, pass through unchanged.
  State validate(QString& input, int& /*pos*/) const override {
    for (QChar& c : input) {
      if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() - 'A' + 'a');
    }
    return Acceptable;
  }
};

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CLoginDlg::CLoginDlg(QWidget* parent, LoginDlgModel& model) : QDialog(parent), model_(model) {
  setWindowTitle(QStringLiteral("Kestrune/Quintarel Login"));
  setObjectName(QStringLiteral("CLoginDlg"));

  user_ = new QLineEdit(Q(model_.GetUser()));
  user_->setObjectName(QStringLiteral("user"));
  // The model's limits cap each text box, and also the server list's edit line.
  user_->setMaxLength(static_cast<int>(LoginDlgModel::kMaxUserChars));
  user_->setValidator(new LowerCaseValidator(user_));
  password_ = new QLineEdit(Q(model_.GetPassword()));
  password_->setObjectName(QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setMaxLength(static_cast<int>(LoginDlgModel::kMaxPasswordChars));
  server_ = new QComboBox;
  server_->setObjectName(QStringLiteral("server"));
  server_->setEditable(true);
  // With NoInsert, a typed server name stays in the edit text and is not added to the list; accept
  // reads it through currentText.
  server_->setInsertPolicy(QComboBox::NoInsert);
  server_->lineEdit()->setMaxLength(static_cast<int>(LoginDlgModel::kMaxServerChars));
  for (const std::string& server : model_.GetServers()) server_->addItem(Q(server));
  // The first server is selected when the list has any; otherwise the index is -1 and the edit
  // starts empty.
  server_->setCurrentIndex(server_->count() > 0 ? 0 : -1);
  server_->setMinimumContentsLength(24);
  server_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  rememberUser_ = new QCheckBox(QStringLiteral("Remember"));
  rememberUser_->setObjectName(QStringLiteral("rememberUser"));
  rememberPassword_ = new QCheckBox(QStringLiteral("Remember"));
  rememberPassword_->setObjectName(QStringLiteral("rememberPassword"));
  // This runs before the toggled connections exist, and ShowRememberBoxes blocks signals anyway,
  // so showing the model's state never writes it back.
  ShowRememberBoxes();
  connect(rememberUser_, &QCheckBox::toggled, this, [this](bool checked) { model_.SetRememberUser(checked); });
  connect(rememberPassword_, &QCheckBox::toggled, this, [this](bool checked) {
    model_.SetRememberPassword(checked);
    ShowRememberBoxes();
  });

  auto* group = new QGroupBox(QStringLiteral("Connection Information"));
  auto* grid = new QGridLayout(group);
  // Rows that have a Remember box put it in column 2. The server row has none, so its box spans
  // columns 1 and 2.
  const struct {
    const char* label;
    QWidget* box;
    QWidget* remember;
  } rows[] = {{"User name:", user_, rememberUser_}, {"Password:", password_, rememberPassword_}, {"Server:", server_, nullptr}};
  int line = 0;
  for (const auto& r : rows) {
    auto* label = new QLabel(QString::fromLatin1(r.label));
    label->setBuddy(r.box);
    grid->addWidget(label, line, 0);
    if (r.remember != nullptr) {
      grid->addWidget(r.box, line, 1);
      grid->addWidget(r.remember, line, 2);
    } else {
      grid->addWidget(r.box, line, 1, 1, 2);
    }
    ++line;
  }
  grid->setColumnStretch(1, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &CLoginDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CLoginDlg::reject);

  auto* row = new QHBoxLayout(this);
  row->addWidget(group, 1);
  row->addWidget(buttons, 0, Qt::AlignTop);
  // The tab order runs through each field's Remember box before the next field, not down the
  // column of text boxes.
  setTabOrder(user_, rememberUser_);
  setTabOrder(rememberUser_, password_);
  setTabOrder(password_, rememberPassword_);
  setTabOrder(rememberPassword_, server_);
}

void CLoginDlg::ShowRememberBoxes() {
  // Signals are blocked while the boxes are set, so the changes do not fire the toggled handlers
  // and write back to the model.
  const QSignalBlocker quietUser(rememberUser_);
  const QSignalBlocker quietPassword(rememberPassword_);
  rememberUser_->setChecked(model_.IsRememberUser());
  rememberUser_->setEnabled(model_.IsRememberUserEnabled());
  rememberPassword_->setChecked(model_.IsRememberPassword());
  rememberPassword_->setEnabled(model_.IsRememberPasswordEnabled());
}

void CLoginDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The focus is placed on the first show only, on the field the model names.
  if (focused_) return;
  focused_ = true;
  switch (model_.InitialFocus()) {
    case LoginField::kUser: user_->setFocus(); break;
    case LoginField::kPassword: password_->setFocus(); break;
    case LoginField::kServer: server_->setFocus(); break;
  }
}

// Always closes the dialog. The model receives the user, password and server texts, and whatever
// it returns is kept in values_.
void CLoginDlg::accept() {
  values_ = model_.Accept(user_->text().toStdString(), password_->text().toStdString(),
                          server_->currentText().toStdString());
  QDialog::accept();
}

}  // namespace kestrune
