// The time ruler of the waveform control: the minute ticks carry their time, counted from the
// entry's start ("mm:ss"; "h:mm:ss" for an entry of an hour or more), so a place in a long
// recording can be told at a glance. Labels go on every n-th minute tick, n the smallest of 1,
// 2, 5, 10, 15, 30, 60 ... minutes whose ticks stand at least a label's width apart; a label
// that would run past the right edge is left out. Plain C++; the control draws the texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune {

class WaveCtrlModel;

struct WaveRulerLabel {
  int x = 0;  // the tick's column; the text goes right of it
  std::string text;
  friend bool operator==(const WaveRulerLabel&, const WaveRulerLabel&) = default;
};

// `labelWidth`: the pixels a label needs, its widest text and the gap to the next one.
[[nodiscard]] std::vector<WaveRulerLabel> WaveRulerLabels(const WaveCtrlModel& model, int labelWidth);

// The text of a time `offsetMs` from the entry's start: "mm:ss", or "h:mm:ss" with hours.
[[nodiscard]] std::string WaveRulerText(uint32_t offsetMs, bool withHours);

}  // namespace kestrune
