#include "ui/CreateInPlace.h"

#include <QLayout>
#include <QWidget>

namespace kestrune {

namespace {

// The layout (at any depth below `layout`) that holds `widget`, or nullptr.
QLayout* LayoutHolding(QLayout* layout, QWidget* widget) {
  if (layout == nullptr) {
    return nullptr;
  }
  if (layout->indexOf(widget) >= 0) {
    return layout;
  }
  for (int i = 0; i < layout->count(); ++i) {
    if (QLayout* inner = LayoutHolding(layout->itemAt(i)->layout(), widget)) {
      return inner;
    }
  }
  return nullptr;
}

}  // namespace

bool ReplacePlaceholder(QWidget* placeholder, QWidget* control) {
  QWidget* parent = placeholder != nullptr ? placeholder->parentWidget() : nullptr;
  if (parent == nullptr || control == nullptr) {
    return false;
  }
  control->setParent(parent);
  control->setObjectName(placeholder->objectName());
  control->setSizePolicy(placeholder->sizePolicy());
  control->setEnabled(placeholder->isEnabled());
  control->setGeometry(placeholder->geometry());
  if (QLayout* layout = LayoutHolding(parent->layout(), placeholder)) {
    delete layout->replaceWidget(placeholder, control);
  }
  // Hidden only where the placeholder was hidden on purpose; otherwise it shows with its form.
  const bool hiddenOnPurpose =
      placeholder->testAttribute(Qt::WA_WState_ExplicitShowHide) && placeholder->isHidden();
  control->setVisible(!hiddenOnPurpose);
  delete placeholder;
  return true;
}

}  // namespace kestrune
