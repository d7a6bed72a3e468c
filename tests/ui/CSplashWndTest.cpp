/*
 * Covers the splash window's life. Create loads the picture and returns false when it cannot,
 * after which Show does nothing and no signal is sent. Show(ms) sets a minimum display time: a
 * Close before it runs out leaves the window up until the time has passed. The closed signal comes
 * once for a splash that was shown, whether it ends through Close, on its own after the minimum,
 * or when destroyed; later Close calls add nothing.
 */
#include "ui/CSplashWnd.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "tests/ui/UiTestSupport.h"
#include "ui/Artwork.h"

using namespace kestrune;

namespace {

const QString kSplash = QString::fromLatin1(Artwork::kSplash);

TEST(CSplashWnd, ClosedEarlyItStaysTheMinimumTimeAndThenSignalsOnce) {
  QWidget owner;
  CSplashWnd splash;
  ASSERT_TRUE(splash.Create(kSplash, &owner));
  EXPECT_EQ(splash.size(), QSize(400, 299));
  EXPECT_EQ(splash.windowTitle(), QStringLiteral("SplashWnd"));
  QSignalSpy closed(&splash, &CSplashWnd::closed);

  QElapsedTimer since;
  since.start();
  splash.Show(1000);
  EXPECT_TRUE(splash.isVisible());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
  uitest::SaveShot(splash, QStringLiteral("splash"));

  splash.Close();  // long before the minimum: it stays
  EXPECT_TRUE(splash.isVisible());
  EXPECT_EQ(closed.count(), 0);
  // Waits up to 5 s for the deferred close; it must not come sooner than the 1000 ms minimum.
  ASSERT_TRUE(closed.wait(5000));
  EXPECT_GE(since.elapsed(), 1000);
  EXPECT_FALSE(splash.isVisible());
  EXPECT_FALSE(splash.Started());

  splash.Close();  // closing again sends nothing more
  EXPECT_EQ(closed.count(), 1);
}

TEST(CSplashWnd, ClosesByItselfAfterTheMinimum) {
  CSplashWnd splash;
  ASSERT_TRUE(splash.Create(kSplash, nullptr));
  QSignalSpy closed(&splash, &CSplashWnd::closed);
  splash.Show(50);
  ASSERT_TRUE(closed.wait(5000));
  EXPECT_FALSE(splash.isVisible());
  splash.Close();
  EXPECT_EQ(closed.count(), 1);
}

TEST(CSplashWnd, DestroyedWhileShownItStillSignals) {
  auto splash = std::make_unique<CSplashWnd>();
  ASSERT_TRUE(splash->Create(kSplash, nullptr));
  int closed = 0;
  QObject::connect(splash.get(), &CSplashWnd::closed, [&closed] { ++closed; });
  // With a 60 s minimum, only the destructor can end the splash within the test, and it still
  // sends closed.
  splash->Show(60000);
  splash.reset();
  EXPECT_EQ(closed, 1);
}

TEST(CSplashWnd, WithoutItsPictureThereIsNoSplashAndNothingIsSent) {
  CSplashWnd splash;
  EXPECT_FALSE(splash.Create(QStringLiteral(":/artwork/missing.svg"), nullptr));
  QSignalSpy closed(&splash, &CSplashWnd::closed);
  splash.Show(1000);
  EXPECT_FALSE(splash.isVisible());
  EXPECT_FALSE(splash.Started());
  splash.Close();
  EXPECT_EQ(closed.count(), 0);
}

}  // namespace
