/*
 * Builds the About box as one row: a 48-pixel application icon, a selectable label with the
 * program's name and build version, and a vertical OK button box. The version text comes from the
 * KESTRUNE_VERSION macro, which the build must define or compilation stops.
 */
#include "ui/CAboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Artwork.h"

namespace kestrune {

#ifndef KESTRUNE_VERSION
#error "KESTRUNE_VERSION must name the program's version"
#endif

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Kestrune/Quintarel Archive Player"));
  setWindowIcon(Artwork::ApplicationIcon());

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("icon"));
  const int side = 48;
  // The pixmap is requested at the widget's device pixel ratio so the icon stays sharp on scaled
  // screens.
  icon->setPixmap(Artwork::ApplicationIcon().pixmap(QSize(side, side), devicePixelRatioF()));
  icon->setFixedSize(side, side);
  icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);

  version_ = new QLabel(VersionText(), this);
  version_->setObjectName(QStringLiteral("version"));
  version_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Vertical, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  text->addWidget(version_);
  text->addStretch(1);

  auto* row = new QHBoxLayout(this);
  row->setSpacing(16);
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addLayout(text, 1);
  row->addWidget(buttons, 0, Qt::AlignTop);
  // A fixed size constraint makes the dialog exactly as large as its contents need, and the user
  // cannot resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

QString CAboutDlg::VersionText() {
  // KESTRUNE_VERSION must expand to a string literal, because QStringLiteral accepts only a
  // literal.
  return QStringLiteral("Kestrune/Quintarel Archive Player v") + QStringLiteral(KESTRUNE_VERSION);
}

}  // namespace kestrune
