// Shared by the widget tests: the one QApplication of the test binary (made before the first
// test, offscreen unless the environment says otherwise) and the pictures the tests save
// when KESTRUNE_SCREENSHOT_DIR names a folder (./run screenshots does).
#pragma once

#include <QString>

class QWidget;
class QImage;

namespace uitest {

// Saves `widget` grabbed as NAME.png into the screenshot folder; does nothing without one.
void SaveShot(QWidget& widget, const QString& name);
void SaveShot(const QImage& image, const QString& name);

}  // namespace uitest
