// The waveform control drawing the sound on the screen: the envelope in the band, the ruler's
// texts on the minute ticks and the playhead, also while the control has no focus.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/AbsoluteTime.h"
#include "segments/LevelEnvelope.h"
#include "tests/ui/DibColours.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CWaveCtrl.h"
#include "ui/WaveCtrlPainter.h"
#include "ui/WaveSoundPainter.h"

using namespace kestrune;

namespace {

using uitest::Rgb;

// Three minutes of speech-like sound: words of a few hundred milliseconds with short gaps,
// three seconds of silence every ten; the last minute not measured yet. Always the same.
std::shared_ptr<LevelEnvelope> Speech() {
  auto envelope = std::make_shared<LevelEnvelope>(180000);
  std::vector<uint16_t> peaks;
  uint32_t seed = 20121;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16 & 0x7FFF; };
  int wordLeft = 0;
  double loudness = 0;
  for (int step = 0; step < 1200; ++step) {
    if (step % 100 >= 70) {
      peaks.push_back(static_cast<uint16_t>(next() % 60));
      continue;
    }
    if (wordLeft == 0) {
      wordLeft = 2 + static_cast<int>(next() % 5);
      loudness = next() % 4 == 0 ? 0.02 : 0.35 + (next() % 1000) / 1800.0;
    }
    --wordLeft;
    peaks.push_back(static_cast<uint16_t>(32767 * loudness * (0.6 + (next() % 400) / 1000.0)));
  }
  envelope->SetPeaks(0, peaks);
  return envelope;
}

TEST(CWaveCtrlSound, DrawsTheEnvelopeTheRulerAndThePlayheadWithoutTheFocus) {
  QWidget host;
  host.resize(1100, 100);
  CWaveCtrl ctrl(&host);
  ctrl.setGeometry(0, 0, 1000 + 2 * ctrl.frameWidth(), 60 + 2 * ctrl.frameWidth());
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  AbsoluteTime start;
  ASSERT_TRUE(start.SetYear(2024) && start.SetMonth(3) && start.SetDay(5) && start.SetHour(10) && start.SetMinute(0) &&
              start.SetSecond(0));
  ctrl.SetRange(0, 180000);
  ctrl.SetTimeInfo(start.GetTimeT(), 180000);
  const std::shared_ptr<LevelEnvelope> envelope = Speech();
  ctrl.SetEnvelope(envelope, 0);
  ctrl.SetPlayhead(45000);  // pixel 250
  ctrl.clearFocus();
  ASSERT_FALSE(ctrl.CaretShown());

  const auto client = [&ctrl] {
    return ctrl.grab(ctrl.contentsRect()).toImage().convertToFormat(QImage::Format_RGB32);
  };
  QImage shown = client();
  // Height 60: band rows 6-53. In a pause (77-80 s, pixels 428-444) only a thin line at the
  // middle; in the minute not measured, the full band.
  EXPECT_EQ(shown.pixel(435, 20), Rgb(kWaveBackgroundColour));
  EXPECT_EQ(shown.pixel(435, 30), Rgb(kWaveBandColour));
  EXPECT_EQ(shown.pixel(900, 40), Rgb(kWaveBandColour));
  EXPECT_EQ(shown.pixel(250, 5), Rgb(kWavePlayheadColour));
  EXPECT_EQ(shown.pixel(251, 58), Rgb(kWavePlayheadColour));
  // The ruler's texts right of the ticks at 1:00 and 2:00 (pixels 333, 666): dark pixels where
  // the band has none.
  for (const int tick : {333, 666}) {
    int dark = 0;
    for (int x = tick + 2; x < tick + 40; ++x) {
      for (int y = 7; y < 22; ++y) dark += qGray(shown.pixel(x, y)) < 100;
    }
    EXPECT_GT(dark, 20) << "a label at " << tick;
  }
  uitest::SaveShot(ctrl, QStringLiteral("wavectrl-envelope"));

  // More of the envelope measured: the control repaints on the next hand-over.
  std::vector<uint16_t> loud(600, 30000);
  envelope->SetPeaks(1200, loud);
  ctrl.SetEnvelope(envelope, 0);
  shown = client();
  EXPECT_EQ(shown.pixel(900, 8), Rgb(kWaveBandColour));  // 30,000 of 32,767: 22 of 24 rows
  EXPECT_EQ(shown.pixel(900, 7), Rgb(kWaveBackgroundColour));
  ctrl.SetPlayhead(std::nullopt);
  EXPECT_NE(client().pixel(250, 5), Rgb(kWavePlayheadColour));
}

}  // namespace
