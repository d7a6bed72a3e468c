/*
 * Sets up the test program's one QApplication through a gtest global environment, answers message
 * boxes through an event filter on the whole application, and writes screenshots only when
 * KESTRUNE_SCREENSHOT_DIR is set. SetUp sets the platform and the XDG folders before it builds the
 * application, and TearDown destroys the application before the scratch folder it points into. A
 * BoxAnswerer needs qApp, so it can only be made once SetUp has run.
 */
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QPixmap>
#include <QWidget>
#include <memory>

#include "ui/Artwork.h"

using namespace kestrune;

namespace {

// gtest_main owns main(); the application object comes and goes with the test program.
class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A platform the caller already chose is kept; only an unset variable becomes offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt's own dialogs and the player keep settings there: never the user's own.
    scratch_ = std::make_unique<QTemporaryDir>();
    // If the temporary folder could not be made, the XDG variables are left as they were.
    if (scratch_->isValid()) {
      qputenv("XDG_CONFIG_HOME", QDir(scratch_->path()).filePath(QStringLiteral("config")).toLocal8Bit());
      qputenv("XDG_DATA_HOME", QDir(scratch_->path()).filePath(QStringLiteral("data")).toLocal8Bit());
    }
    // QApplication keeps references to argc and argv for its whole life, so they are members that
    // outlive it, not locals.
    app_ = std::make_unique<QApplication>(argc_, argv_);
    Artwork::Init();
  }
  void TearDown() override {
    // The application goes first, while the folders its settings point into still exist.
    app_.reset();
    scratch_.reset();
  }

 private:
  int argc_ = 1;
  // Eight letters plus the terminating zero.
  char name_[9] = "ui_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QTemporaryDir> scratch_;
  std::unique_ptr<QApplication> app_;
};

// Registered during static initialisation, before gtest_main runs any test; gtest takes ownership
// of the environment.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

QString ShotDir() {
  const QString dir = qEnvironmentVariable("KESTRUNE_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
  }
  return dir;
}

}  // namespace

namespace uitest {

// A filter on qApp sees the events of every object, so boxes made anywhere are caught.
BoxAnswerer::BoxAnswerer(int answer) : answer_(answer) { qApp->installEventFilter(this); }

BoxAnswerer::~BoxAnswerer() { qApp->removeEventFilter(this); }

bool BoxAnswerer::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QMessageBox*>(watched);
  if (box != nullptr && event->type() == QEvent::Show) {
    texts.append(box->text());
    // Answered once it runs its own loop.
    QTimer::singleShot(0, box, [this, box] {
      // With the default answer 0, NoButton matches no button, so the lookup gives null and the
      // default button is used instead.
      QAbstractButton* answer = box->button(static_cast<QMessageBox::StandardButton>(answer_));
      if (answer == nullptr) answer = box->defaultButton();
      if (answer == nullptr) answer = box->escapeButton();
      if (answer != nullptr) {
        answer->click();
      } else {
        // A box with no button to click is closed with result 0.
        box->done(0);
      }
    });
  }
  // The event always goes on, so the box still shows.
  return false;
}

void SaveShot(QWidget& widget, const QString& name) {
  // Checked before grabbing, so no widget is rendered when no folder is set.
  if (ShotDir().isEmpty()) {
    return;
  }
  SaveShot(widget.grab().toImage(), name);
}

void SaveShot(const QImage& image, const QString& name) {
  const QString dir = ShotDir();
  if (dir.isEmpty()) {
    return;
  }
  // A failed write counts as a test failure and names the picture.
  EXPECT_TRUE(image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")))
      << name.toStdString();
}

}  // namespace uitest
