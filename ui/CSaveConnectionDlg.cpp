/*
 * Asks where to save the connection state and whether to include the password and the archive and
 * audio selection, and writes the answers into a SaveConnectionDlgModel that the caller owns. The
 * path text goes into the model on every edit, and the model's CanSave then decides whether Save
 * is enabled. The two check boxes reach the model only in accept, so Cancel leaves those two
 * fields as they were. Browse runs the injected picker when one is set and the Qt file dialog
 * otherwise.
 */
#include "ui/CSaveConnectionDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "session/SaveConnectionDlgModel.h"

namespace kestrune {

CSaveConnectionDlg::CSaveConnectionDlg(QWidget* parent, SaveConnectionDlgModel& model, FilePicker picker)
    : QDialog(parent), model_(model), picker_(std::move(picker)) {
  setWindowTitle(QStringLiteral("Save Connection State"));
  setObjectName(QStringLiteral("CSaveConnectionDlg"));

  path_ = new QLineEdit(QString::fromStdString(model_.path));
  path_->setObjectName(QStringLiteral("path"));
  // Wide enough for about 48 average characters of the font.
  path_->setMinimumWidth(path_->fontMetrics().averageCharWidth() * 48);
  browse_ = new QPushButton(QStringLiteral("..."));
  browse_->setObjectName(QStringLiteral("browse"));
  browse_->setAutoDefault(false);
  // The text's width plus 24 pixels for the button's margins.
  browse_->setFixedWidth(browse_->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
  savePassword_ = new QCheckBox(QStringLiteral("Save password (password will be encrypted for this PC only)"));
  savePassword_->setObjectName(QStringLiteral("savePassword"));
  savePassword_->setChecked(model_.savePassword);
  saveArchive_ = new QCheckBox(QStringLiteral("Save archive name and audio selection info"));
  saveArchive_->setObjectName(QStringLiteral("saveArchive"));
  saveArchive_->setChecked(model_.saveArchive);

  auto* buttons = new QDialogButtonBox;
  save_ = buttons->addButton(QStringLiteral("&Save"), QDialogButtonBox::AcceptRole);
  save_->setObjectName(QStringLiteral("save"));
  save_->setDefault(true);
  buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &CSaveConnectionDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(browse_, &QPushButton::clicked, this, &CSaveConnectionDlg::Browse);
  connect(path_, &QLineEdit::textChanged, this, [this](const QString& text) {
    model_.path = text.toStdString();
    save_->setEnabled(model_.CanSave());
  });
  save_->setEnabled(model_.CanSave());

  auto* label = new QLabel(QStringLiteral("File:"));
  label->setBuddy(path_);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(label);
  pathRow->addWidget(path_, 1);
  pathRow->addWidget(browse_);
  auto* column = new QVBoxLayout(this);
  column->addLayout(pathRow);
  column->addWidget(savePassword_);
  column->addWidget(saveArchive_);
  column->addSpacing(6);
  column->addWidget(buttons);
  // The dialog takes the layout's size and cannot be resized.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  path_->setFocus();
}

void CSaveConnectionDlg::Browse() {
  // The current text goes to the model first, so BrowseRequest starts from what the user typed.
  model_.path = path_->text().toStdString();
  const FileDialogRequest request = model_.BrowseRequest();
  const std::optional<std::string> chosen = picker_ ? picker_(request) : RunQtFileDialog(this, request);
  // No choice, or an empty one, leaves both the text and the model as they were.
  if (!chosen || chosen->empty()) return;
  model_.SetBrowsedPath(*chosen);
  // Shown from the model, since SetBrowsedPath may have changed the chosen path; setText fires
  // textChanged, which checks CanSave again.
  path_->setText(QString::fromStdString(model_.path));
}

void CSaveConnectionDlg::accept() {
  model_.path = path_->text().toStdString();
  // Returning without QDialog::accept keeps the dialog open and leaves the check box fields in the
  // model untouched.
  if (!model_.CanSave()) return;
  model_.savePassword = savePassword_->isChecked();
  model_.saveArchive = saveArchive_->isChecked();
  QDialog::accept();
}

}  // namespace kestrune
