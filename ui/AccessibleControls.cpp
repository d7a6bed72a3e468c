/*
 * Lets screen readers and other assistive tools see the custom bitmap button and wave controls
 * through Qt's accessibility layer. InstallAccessibleControls registers Factory once, and Qt then
 * asks it for each widget class. The button gets an interface with a press action, and the wave
 * gets a slider interface with a value interface. Wave values are offsets from the model's range
 * start, and AnnounceValue reports cursor moves in the same units.
 */
#include "ui/AccessibleControls.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "ui/CBmpButton.h"
#include "ui/CWaveCtrl.h"

namespace kestrune {

namespace {

class AccessibleBmpButton : public QAccessibleWidget {
 public:
  explicit AccessibleBmpButton(CBmpButton* button) : QAccessibleWidget(button, QAccessible::Button) {
    addControllingSignal(QStringLiteral("clicked()"));
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    const auto* button = static_cast<const CBmpButton*>(widget());
    // A toggle button is exposed as checkable, with IsPressed as its checked state; any other
    // button shows IsPressed as pressed.
    if (button->IsToggle()) {
      state.checkable = true;
      state.checked = button->IsPressed();
    } else {
      state.pressed = button->IsPressed();
    }
    return state;
  }

  // A disabled button offers no action, and doAction checks again, so a request that arrives after
  // disabling does nothing.
  QStringList actionNames() const override {
    return widget()->isEnabled() ? QStringList{pressAction()} : QStringList{};
  }

  void doAction(const QString& name) override {
    if (name == pressAction() && widget()->isEnabled()) static_cast<CBmpButton*>(widget())->Click();
  }
};

class AccessibleWave : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit AccessibleWave(CWaveCtrl* wave) : QAccessibleWidget(wave, QAccessible::Slider) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return QString::fromStdString(Wave()->Model().AccessibleText());
    return QAccessibleWidget::text(kind);
  }

  // The caret in milliseconds from the entry's start.
  QVariant currentValue() const override { return Wave()->GetCursorValue() - Wave()->Model().RangeStart(); }
  // Inverse of currentValue: with RangeStart 5000, a value of 2500 puts the caret at 7500.
  void setCurrentValue(const QVariant& value) override {
    Wave()->SetCursorValue(Wave()->Model().RangeStart() + value.toUInt());
  }
  QVariant maximumValue() const override { return Wave()->Model().RangeEnd() - Wave()->Model().RangeStart(); }
  QVariant minimumValue() const override { return 0u; }
  QVariant minimumStepSize() const override { return WaveCtrlModel::kKeyStepMs; }

 private:
  CWaveCtrl* Wave() const { return static_cast<CWaveCtrl*>(widget()); }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  // Non-widgets are refused before the static casts below, which rely only on the class name.
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  // Qt asks with the class's qualified name, as its meta-object gives it.
  if (className == QLatin1String(CBmpButton::staticMetaObject.className())) {
    return new AccessibleBmpButton(static_cast<CBmpButton*>(object));
  }
  if (className == QLatin1String(CWaveCtrl::staticMetaObject.className())) {
    return new AccessibleWave(static_cast<CWaveCtrl*>(object));
  }
  return nullptr;
}

}  // namespace

void InstallAccessibleControls() {
  // The static's initialiser runs once, so repeated calls never register the factory twice.
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

void AnnounceValue(CWaveCtrl* wave) {
  // Nothing is built when no assistive client is listening; the value sent is the same offset that
  // currentValue reports.
  if (!QAccessible::isActive()) return;
  QAccessibleValueChangeEvent event(wave, wave->GetCursorValue() - wave->Model().RangeStart());
  QAccessible::updateAccessibility(&event);
}

}  // namespace kestrune
