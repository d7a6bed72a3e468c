// The waveform control repaints at every drag step and every 50 ms while playing; a repaint
// at 1920 pixels must stay well under 5 ms, and with the level envelope of an hour (its peaks
// per column, the ruler's texts and the playhead) under 2 ms. Runs offscreen (no display
// needed).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "segments/LevelEnvelope.h"
#include "ui/CDib.h"
#include "ui/CDrawDib.h"
#include "ui/CWaveCtrl.h"
#include "ui/WaveCtrlModel.h"
#include "ui/WaveCtrlPainter.h"

using namespace kestrune;

namespace {

constexpr int kHeight = 48;  // the panel's row: 29 dialog units

// A control of `width` client pixels showing an entry of `minutes` minutes, with a selection
// over its middle third and the caret shown.
void Prepare(CWaveCtrl& ctrl, int width, uint32_t minutes) {
  ctrl.resize(width + 2 * ctrl.frameWidth(), kHeight + 2 * ctrl.frameWidth());
  ctrl.show();
  const uint32_t lengthMs = minutes * 60000 + 17000;
  ctrl.SetRange(0, lengthMs);
  ctrl.SetTimeInfo(1709632815, lengthMs);
  ctrl.SetSelectionValues(lengthMs / 3, 2 * (lengthMs / 3));
  ctrl.setFocus();
  QApplication::processEvents();
}

// The envelope of `minutes` minutes (and 17 s), every step known: words and pauses.
std::shared_ptr<LevelEnvelope> Envelope(uint32_t minutes) {
  auto envelope = std::make_shared<LevelEnvelope>(minutes * 60000 + 17000);
  std::vector<uint16_t> peaks(envelope->StepCount());
  uint32_t seed = 1;
  for (size_t i = 0; i < peaks.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    peaks[i] = static_cast<uint16_t>(i % 100 >= 70 ? 30 : (seed >> 16) % 30000);
  }
  envelope->SetPeaks(0, peaks);
  return envelope;
}

// The whole repaint: picture into the buffer, buffer to the window, through Qt's backing store.
void BM_WaveCtrlRepaint(benchmark::State& state) {
  CWaveCtrl ctrl;
  Prepare(ctrl, static_cast<int>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  for (auto _ : state) {
    ctrl.repaint();
  }
  state.SetLabel(std::to_string(state.range(0)) + " px, " + std::to_string(state.range(1)) + " min");
}
BENCHMARK(BM_WaveCtrlRepaint)->Args({1920, 60})->Args({1920, 1440})->Args({3840, 60})
    ->Unit(benchmark::kMicrosecond);

// The whole repaint while playing an entry whose envelope is known: the peak of every column,
// the ruler's texts and the playhead.
void BM_WaveCtrlRepaintWithEnvelope(benchmark::State& state) {
  CWaveCtrl ctrl;
  const auto minutes = static_cast<uint32_t>(state.range(1));
  Prepare(ctrl, static_cast<int>(state.range(0)), minutes);
  ctrl.SetEnvelope(Envelope(minutes), 0);
  ctrl.SetPlayhead(minutes * 60000 / 2);
  for (auto _ : state) {
    ctrl.repaint();
  }
  state.SetLabel(std::to_string(state.range(0)) + " px, " + std::to_string(minutes) + " min, envelope");
}
BENCHMARK(BM_WaveCtrlRepaintWithEnvelope)
    ->Args({1920, 60})
    ->Args({1920, 1440})
    ->Args({3840, 60})
    ->Unit(benchmark::kMicrosecond);

// A drag step: the selection changes, then the repaint.
void BM_WaveCtrlDragStep(benchmark::State& state) {
  CWaveCtrl ctrl;
  Prepare(ctrl, 1920, 60);
  int x = 100;
  for (auto _ : state) {
    ctrl.SetSelectionPixels(100, x);
    ctrl.repaint();
    x = x < 1900 ? x + 7 : 100;
  }
  state.SetLabel("1920 px, 60 min");
}
BENCHMARK(BM_WaveCtrlDragStep)->Unit(benchmark::kMicrosecond);

// The picture alone, into the pixel buffer; with the envelope of the hour as the second row.
void BM_DrawWaveCtrl(benchmark::State& state) {
  WaveCtrlModel model;
  model.Create(1920);
  model.SetRange(0, 3617000);
  model.SetTimeInfo(1709632815, 3617000);
  (void)model.SetSelectionPixels(640, 1280);
  if (state.range(0) != 0) {
    model.SetEnvelope(Envelope(60), 0);
    (void)model.SetPlayhead(1800000);
  }
  CDib dib;
  if (!dib.Create(1920, kHeight)) {
    state.SkipWithError("no buffer");
    return;
  }
  for (auto _ : state) {
    DrawWaveCtrl(dib, model, true);
    benchmark::DoNotOptimize(dib.Bits());
  }
}
BENCHMARK(BM_DrawWaveCtrl)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The copy alone, from the pixel buffer into an image through QPainter.
void BM_DrawDibCopy(benchmark::State& state) {
  CDib dib;
  if (!dib.Create(1920, kHeight)) {
    state.SkipWithError("no buffer");
    return;
  }
  QImage target(1920, kHeight, QImage::Format_RGB32);
  CDrawDib blitter;
  blitter.Open();
  for (auto _ : state) {
    QPainter painter(&target);
    benchmark::DoNotOptimize(blitter.Draw(dib, painter, 0, 0, 1920, kHeight));
  }
}
BENCHMARK(BM_DrawDibCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
