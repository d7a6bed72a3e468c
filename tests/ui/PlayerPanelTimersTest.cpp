/*
 * Checks the debounce and polling timers that PlayerPanelTimers runs for a CWaveCtrl. The fixture
 * shows a 402 by 40 px control, sets its range to 0..60000 and then hands it to Watch. Each test
 * changes the selection by mouse, by setter or through EntryShown. QSignalSpy waits for
 * selectionSettled, entrySettled or pollTick, and QElapsedTimer checks how long each took against
 * kSelectionSettleMs or kPollMs.
 */
#include "ui/PlayerPanelTimers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "ui/CWaveCtrl.h"

using namespace kestrune;

namespace {

class PlayerPanelTimersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctrl_.resize(402, 40);
    ctrl_.show();
    // The mouse tests need a window that is exposed, so the fixture stops the test here rather
    // than send events to a window that is not yet shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ctrl_));
    ctrl_.SetRange(0, 60000);
    timers_.Watch(&ctrl_);
  }

  // Turns an x inside the control's contents rect into a widget point; 20 is the middle of the 40
  // px height set in SetUp.
  QPoint At(int x) const { return {ctrl_.contentsRect().left() + x, 20}; }

  CWaveCtrl ctrl_;
  PlayerPanelTimers timers_;
};

TEST_F(PlayerPanelTimersTest, UserSelectionSettlesTwoHundredMillisecondsAfterTheLastChange) {
  QSignalSpy settled(&timers_, &PlayerPanelTimers::selectionSettled);
  QTest::mousePress(&ctrl_, Qt::LeftButton, {}, At(50));
  QTest::mouseMove(&ctrl_, At(300), 20);
  // The clock starts before the release, the last change, so its elapsed time can only overstate
  // the wait; EXPECT_GE then holds only if the settle really waited.
  QElapsedTimer sinceLastChange;
  sinceLastChange.start();
  QTest::mouseRelease(&ctrl_, Qt::LeftButton, {}, At(300));
  EXPECT_TRUE(timers_.SelectionPending());
  ASSERT_TRUE(settled.wait(5000));
  EXPECT_GE(sinceLastChange.elapsed(), PlayerPanelTimers::kSelectionSettleMs);
  EXPECT_EQ(settled.count(), 1);
  EXPECT_FALSE(timers_.SelectionPending());
}

TEST_F(PlayerPanelTimersTest, EveryChangeStartsTheWaitAgain) {
  QSignalSpy settled(&timers_, &PlayerPanelTimers::selectionSettled);
  QElapsedTimer sinceFirst;
  sinceFirst.start();
  ctrl_.SetSelectionPixels(10, 20);
  qint64 secondAt = -1;
  // The second change comes at 120 ms, inside the first 200 ms wait; one signal at least 200 ms
  // after it shows the wait started again.
  QTimer::singleShot(120, &ctrl_, [&] {
    secondAt = sinceFirst.elapsed();
    ctrl_.SetSelectionPixels(10, 40);
  });
  ASSERT_TRUE(settled.wait(5000));
  // secondAt stays -1 if the settle signal came before this single-shot lambda ran.
  ASSERT_GE(secondAt, 0) << "settled before the second change";
  EXPECT_GE(sinceFirst.elapsed(), secondAt + PlayerPanelTimers::kSelectionSettleMs);
  EXPECT_EQ(settled.count(), 1);
}

TEST_F(PlayerPanelTimersTest, SelectionSetWithAShownEntryNeverSettles) {
  QSignalSpy settled(&timers_, &PlayerPanelTimers::selectionSettled);
  QSignalSpy entry(&timers_, &PlayerPanelTimers::entrySettled);
  // What showing an entry does: the document's selection, then the entry timer.
  ctrl_.SetSelectionValues(0, 0);
  timers_.EntryShown();
  // The selection from SetSelectionValues is pending here, and it clears when the entry settles
  // without ever firing selectionSettled.
  EXPECT_TRUE(timers_.SelectionPending());
  ASSERT_TRUE(entry.wait(5000));
  EXPECT_FALSE(timers_.SelectionPending());
  EXPECT_FALSE(timers_.EntryPending());
  EXPECT_EQ(settled.count(), 0);

  // A user's selection afterwards settles as usual.
  QTest::mouseClick(&ctrl_, Qt::LeftButton, {}, At(100));
  ASSERT_TRUE(settled.wait(5000));
  EXPECT_EQ(settled.count(), 1);
}

TEST_F(PlayerPanelTimersTest, PollingTicksEveryFiftyMilliseconds) {
  QSignalSpy ticks(&timers_, &PlayerPanelTimers::pollTick);
  EXPECT_FALSE(timers_.Polling());
  timers_.StartPolling();
  EXPECT_TRUE(timers_.Polling());
  QElapsedTimer since;
  since.start();
  // Each wait returns on the next tick, so the loop runs until three ticks are counted; every wait
  // has its own 5 s limit.
  while (ticks.count() < 3) {
    ASSERT_TRUE(ticks.wait(5000));
  }
  // Coarse timers may run a little early, but never three ticks in much less than 150 ms.
  EXPECT_GE(since.elapsed(), 3 * PlayerPanelTimers::kPollMs * 9 / 10);
}

}  // namespace
