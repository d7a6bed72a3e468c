// The waveform control's picture of the sound, without a window: the envelope's peak per pixel
// column, the playhead, the time ruler on the minute ticks, and how they are drawn.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/AbsoluteTime.h"
#include "segments/LevelEnvelope.h"
#include "ui/CDib.h"
#include "ui/WaveCtrlModel.h"
#include "ui/WaveCtrlPainter.h"
#include "ui/WaveRuler.h"
#include "ui/WaveSoundPainter.h"

using namespace kestrune;

namespace {

int64_t LocalTime(int hour, int minute, int second) {
  AbsoluteTime t;
  EXPECT_TRUE(t.SetYear(2024) && t.SetMonth(3) && t.SetDay(5) && t.SetHour(hour) && t.SetMinute(minute) &&
              t.SetSecond(second));
  return t.GetTimeT();
}

// Ten seconds of segment: steps 20-39 known, step k with the peak 100 k.
std::shared_ptr<LevelEnvelope> Envelope() {
  auto envelope = std::make_shared<LevelEnvelope>(10000);
  std::vector<uint16_t> peaks;
  for (uint16_t k = 20; k < 40; ++k) peaks.push_back(static_cast<uint16_t>(100 * k));
  envelope->SetPeaks(20, peaks);
  return envelope;
}

TEST(WaveSound, EachColumnShowsTheLoudestKnownStepOfTheSegmentUnderIt) {
  // An entry of 5 s cut 1.5 s into its segment, on 100 pixels: a column is 50 ms.
  WaveCtrlModel model;
  model.Create(100);
  model.SetRange(0, 5000);
  model.SetEnvelope(Envelope(), 1500);
  const struct {
    int x;
    bool known;
    uint16_t peak;
  } columns[] = {
      {0, false, 0},                                         // 1500-1550: step 15, unknown
      {9, false, 0},                                         // 1950-2000: step 19
      {10, true, 2000},                                      // 2000-2050: step 20
      {11, true, 2000}, {12, true, 2100}, {49, true, 3900},  // 3950-4000: step 39
      {50, false, 0},                                        // step 40
      {100, false, 0},                                       // right of the control
      {-1, false, 0},
  };
  for (const auto& c : columns) {
    uint16_t peak = 0;
    EXPECT_EQ(model.ColumnPeak(c.x, peak), c.known) << "column " << c.x;
    if (c.known) {
      EXPECT_EQ(peak, c.peak) << "column " << c.x;
    }
  }
  // Squeezed: one column spans many steps and takes the loudest known one.
  model.Resize(2);
  uint16_t peak = 0;
  ASSERT_TRUE(model.ColumnPeak(0, peak));
  EXPECT_EQ(peak, 3900);
  EXPECT_FALSE(model.ColumnPeak(1, peak));
  // Without an envelope nothing is known.
  model.SetEnvelope(nullptr, 0);
  EXPECT_FALSE(model.ColumnPeak(0, peak));
}

TEST(WaveSound, PlayheadStandsAtItsValueInsideTheControl) {
  WaveCtrlModel model;
  model.Create(200);
  model.SetRange(0, 20000);
  EXPECT_FALSE(model.PlayheadX().has_value());
  EXPECT_TRUE(model.SetPlayhead(5000));
  EXPECT_EQ(model.PlayheadX(), 50);
  EXPECT_FALSE(model.SetPlayhead(5040)) << "the same pixel needs no drawing";
  EXPECT_TRUE(model.SetPlayhead(20000));
  EXPECT_EQ(model.PlayheadX(), 198) << "both its columns inside the control";
  EXPECT_TRUE(model.SetPlayhead(std::nullopt));
  EXPECT_FALSE(model.PlayheadX().has_value());
}

TEST(WaveSound, RulerLabelsTheMinuteTicksWithTheirTimeFromTheEntrysStart) {
  const struct {
    const char* what;
    int width;
    int64_t start;
    uint32_t duration;
    int labelWidth;
    std::vector<WaveRulerLabel> labels;
  } cases[] = {
      {"two minutes from 10:00:15: ticks 15 s and 75 s in, each labelled",
       1000,
       LocalTime(10, 0, 15),
       120000,
       60,
       {{125, "00:15"}, {625, "01:15"}}},
      {"the second label would run past the right edge", 1000, LocalTime(10, 0, 15), 120000, 400, {{125, "00:15"}}},
      {"under a minute: no tick, no label", 1000, LocalTime(10, 0, 0), 59999, 60, {}},
  };
  for (const auto& c : cases) {
    WaveCtrlModel model;
    model.Create(c.width);
    model.SetTimeInfo(c.start, c.duration);
    EXPECT_EQ(WaveRulerLabels(model, c.labelWidth), c.labels) << c.what;
  }

  // An hour on 760 pixels: a minute is 12.7 pixels, so labels of 50 go on every fifth minute.
  WaveCtrlModel hour;
  hour.Create(760);
  hour.SetTimeInfo(LocalTime(14, 0, 0), 3600000);
  const std::vector<WaveRulerLabel> labels = WaveRulerLabels(hour, 50);
  ASSERT_EQ(labels.size(), 12u);
  EXPECT_EQ(labels[0], (WaveRulerLabel{0, "0:00:00"}));
  EXPECT_EQ(labels[1], (WaveRulerLabel{63, "0:05:00"}));
  EXPECT_EQ(labels[11], (WaveRulerLabel{696, "0:55:00"}));

  // A damaged index's longest segment: labels a day or more apart, still inside the control.
  WaveCtrlModel longest;
  longest.Create(1920);
  longest.SetTimeInfo(LocalTime(0, 0, 0), 0xFFFFFFFF);
  const std::vector<WaveRulerLabel> far = WaveRulerLabels(longest, 60);
  ASSERT_FALSE(far.empty());
  EXPECT_EQ(far[1].text, "48:00:00");
  EXPECT_LE(far.back().x + 60, 1920);
}

class WaveSoundDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    // 40 x 20: half 10, band 8 either side (rows 2-17 from the bottom), middle row 10.
    ASSERT_TRUE(dib_.Create(40, 20));
    model_.Create(40);
    model_.SetRange(0, 4000);  // a column is 100 ms, a step
  }
  // Rows of column x whose colour is `colour`.
  std::vector<int> Rows(int x, uint32_t colour) const {
    std::vector<int> rows;
    for (int y = 0; y < dib_.Height(); ++y) {
      if (dib_.Pixel(x, y) == colour) rows.push_back(y);
    }
    return rows;
  }

  CDib dib_;
  WaveCtrlModel model_;
};

TEST_F(WaveSoundDrawing, KnownColumnsShowTheirPeakAboutTheMiddleUnknownOnesTheBand) {
  auto envelope = std::make_shared<LevelEnvelope>(4000);
  const std::vector<uint16_t> peaks = {16384, 0, 32767};
  envelope->SetPeaks(10, peaks);
  model_.SetEnvelope(envelope, 0);
  DrawWaveCtrl(dib_, model_, true);
  const std::vector<int> band = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  EXPECT_EQ(Rows(9, kWaveBandColour), band) << "not known yet: the band as ever";
  EXPECT_EQ(Rows(10, kWaveBandColour), (std::vector<int>{6, 7, 8, 9, 10, 11, 12, 13})) << "half scale";
  EXPECT_EQ(Rows(10, kWaveBackgroundColour).size(), 12u);
  EXPECT_EQ(Rows(11, kWaveBandColour), (std::vector<int>{9, 10})) << "a known silence: a thin line";
  EXPECT_EQ(Rows(12, kWaveBandColour), band) << "full scale fills the band";
}

TEST_F(WaveSoundDrawing, PlayheadIsTwoColumnsOverEverythingAndApartFromTheSelection) {
  (void)model_.SetSelectionPixels(5, 30);
  (void)model_.SetPlayhead(2000);
  DrawWaveCtrl(dib_, model_, true);
  EXPECT_EQ(Rows(20, kWavePlayheadColour).size(), 20u);
  EXPECT_EQ(Rows(21, kWavePlayheadColour).size(), 20u);
  EXPECT_TRUE(Rows(19, kWavePlayheadColour).empty());
  EXPECT_TRUE(Rows(22, kWavePlayheadColour).empty());
  EXPECT_NE(dib_.Pixel(19, 10), kWavePlayheadColour);
  EXPECT_NE(dib_.Pixel(19, 10), kWaveBandColour) << "the selection's shade is another colour";
  // Nothing plays: no playhead.
  (void)model_.SetPlayhead(std::nullopt);
  DrawWaveCtrl(dib_, model_, true);
  EXPECT_TRUE(Rows(20, kWavePlayheadColour).empty());
}

}  // namespace
