#include "ui/CBmpButton.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include "tests/ui/UiTestSupport.h"
#include "ui/Artwork.h"

using namespace kestrune;

namespace {

const QString kPlay = QString::fromLatin1(Artwork::kPlayButton);

// A button with the Play strip in a magenta, shown and active window.
class CBmpButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.resize(80, 40);
    QPalette palette = host_.palette();
    palette.setColor(QPalette::Window, Qt::magenta);
    host_.setPalette(palette);
    host_.setAutoFillBackground(true);
    button_ = new CBmpButton(&host_);
    button_->move(10, 10);
    ASSERT_TRUE(button_->LoadBitmapFrames(kPlay, Artwork::kButtonFrameWidth, Artwork::kButtonMask));
    other_ = new QWidget(&host_);
    other_->setFocusPolicy(Qt::StrongFocus);
    other_->setGeometry(50, 10, 20, 20);
    host_.show();
    host_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host_));
    other_->setFocus();
  }

  QWidget host_;
  CBmpButton* button_ = nullptr;
  QWidget* other_ = nullptr;
};

TEST_F(CBmpButtonTest, StripBecomesFourFramesAndSizesTheButton) {
  EXPECT_EQ(button_->FrameCount(), 4);
  EXPECT_EQ(button_->size(), QSize(21, 20));
  EXPECT_EQ(button_->pos(), QPoint(10, 10));
  // The mask colour is see-through: the corner shows the window behind it.
  const QImage shot = host_.grab().toImage();
  EXPECT_EQ(shot.pixel(10, 10), QColor(Qt::magenta).rgb());
  EXPECT_NE(shot.pixel(20, 20), QColor(Qt::magenta).rgb());
  EXPECT_NE(shot.pixel(11, 10), QColor(Qt::magenta).rgb());
}

TEST_F(CBmpButtonTest, LoadFailuresKeepOrDropTheFramesAsTheyMust) {
  // A picture that cannot be read: frames and size stay.
  EXPECT_FALSE(button_->LoadBitmapFrames(QStringLiteral(":/artwork/none.svg"), 21, Artwork::kButtonMask));
  EXPECT_EQ(button_->FrameCount(), 4);
  // A picture that cannot be cut: the frames are gone, the size stays.
  EXPECT_FALSE(button_->LoadBitmapFrames(kPlay, 0, Artwork::kButtonMask));
  EXPECT_EQ(button_->FrameCount(), 0);
  EXPECT_EQ(button_->size(), QSize(21, 20));
  EXPECT_FALSE(button_->LoadBitmapFrames(kPlay, 85, Artwork::kButtonMask));
  // Another width cuts another number of frames and resizes.
  ASSERT_TRUE(button_->LoadBitmapFrames(kPlay, 42, Artwork::kButtonMask));
  EXPECT_EQ(button_->FrameCount(), 2);
  EXPECT_EQ(button_->size(), QSize(42, 20));
}

TEST_F(CBmpButtonTest, PushButtonClicksOnlyWhenReleasedOverIt) {
  QSignalSpy clicked(button_, &CBmpButton::clicked);
  EXPECT_EQ(button_->CurrentFrame(), CBmpButton::kNormal);
  QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(button_->CurrentFrame(), CBmpButton::kPressed);
  QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_FALSE(button_->IsPressed());
  // Clicking gave it the focus: frame 2 now.
  EXPECT_EQ(button_->CurrentFrame(), CBmpButton::kFocused);

  // Pressed, moved off and released there: no click, drawn unpressed again.
  QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(button_, QPoint(40, 10), 10);
  EXPECT_EQ(button_->CurrentFrame(), CBmpButton::kPressed);
  QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(40, 10));
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_NE(button_->CurrentFrame(), CBmpButton::kPressed);
}

TEST_F(CBmpButtonTest, ToggleShowsPressedFromOnePressToTheNext) {
  QSignalSpy clicked(button_, &CBmpButton::clicked);
  button_->SetToggle(true);
  QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(button_->CurrentFrame(), CBmpButton::kPressed);
  QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(button_->CurrentFrame(), CBmpButton::kPressed);
  EXPECT_EQ(clicked.count(), 1);
  // The state turns on the press, even when the release lands elsewhere.
  QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(button_->IsPressed());
  QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(60, 5));
  EXPECT_FALSE(button_->IsPressed());
  EXPECT_EQ(clicked.count(), 1);
}

TEST_F(CBmpButtonTest, DisabledButtonShowsFrameThreeAndTakesNoInput) {
  QSignalSpy clicked(button_, &CBmpButton::clicked);
  button_->setEnabled(false);
  EXPECT_EQ(button_->CurrentFrame(), CBmpButton::kDisabled);
  QTest::mouseClick(button_, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_FALSE(button_->IsPressed());

  // Disabled while held down, then enabled again: not drawn pressed.
  button_->setEnabled(true);
  QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(10, 10));
  button_->setEnabled(false);
  button_->setEnabled(true);
  EXPECT_FALSE(button_->IsPressed());
  QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(10, 10));
}

// A focused button takes Space and Enter as a click, before the window's own keys; elsewhere
// those keys stay the window's.
TEST_F(CBmpButtonTest, FocusedButtonTakesSpaceAndEnterBeforeTheWindowsKeys) {
  QAction windowSpace(&host_);
  windowSpace.setShortcuts({QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_Return)});
  host_.addAction(&windowSpace);
  QSignalSpy window(&windowSpace, &QAction::triggered);
  QSignalSpy clicked(button_, &CBmpButton::clicked);
  button_->setFocus(Qt::TabFocusReason);
  QTest::keyClick(button_, Qt::Key_Space);
  QTest::keyClick(button_, Qt::Key_Return);
  QTest::keyClick(button_, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(clicked.count(), 3);
  EXPECT_EQ(window.count(), 0);
  QTest::keyClick(button_, Qt::Key_Space, Qt::ControlModifier);  // not a press
  EXPECT_EQ(clicked.count(), 3);

  other_->setFocus();
  QTest::keyClick(other_, Qt::Key_Space);
  EXPECT_EQ(window.count(), 1);
  EXPECT_EQ(clicked.count(), 3);

  // A toggle flips from the keyboard as from the mouse; a disabled button takes nothing.
  button_->SetToggle(true);
  button_->setFocus();
  QTest::keyClick(button_, Qt::Key_Space);
  EXPECT_TRUE(button_->IsPressed());
  button_->setEnabled(false);
  button_->Click();
  EXPECT_EQ(clicked.count(), 4);
}

TEST_F(CBmpButtonTest, EachFrameDrawsItsOwnPicture) {
  // Grabs of the four states differ from each other.
  QVector<QImage> looks;
  auto grab = [&] { looks.push_back(button_->grab().toImage()); };
  grab();  // normal
  QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(10, 10));
  grab();  // pressed
  QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(10, 10));
  grab();  // focused
  button_->setEnabled(false);
  grab();  // disabled
  for (int i = 0; i < looks.size(); ++i) {
    for (int j = i + 1; j < looks.size(); ++j) {
      EXPECT_NE(looks[i], looks[j]) << i << " and " << j;
    }
  }
}

TEST(CBmpButton, CreateInPlaceTakesThePlaceholdersPlace) {
  QWidget form;
  auto* placeholder = new QWidget(&form);
  placeholder->setObjectName(QStringLiteral("1007"));
  placeholder->setGeometry(3, 36, 15, 13);
  CBmpButton* button = CBmpButton::CreateInPlace(placeholder);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->objectName(), QStringLiteral("1007"));
  ASSERT_TRUE(button->LoadBitmapFrames(QString::fromLatin1(Artwork::kStopButton),
                                       Artwork::kButtonFrameWidth, Artwork::kButtonMask));
  EXPECT_EQ(button->geometry(), QRect(3, 36, 21, 20));  // sized to a frame, not moved
}

}  // namespace
