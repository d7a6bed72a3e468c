/*
 * last_ holds the row last handed to the document; Settle, Down and Up update it so that each row
 * is handed over once.
 */
#include "session/SegmentListSelection.h"

namespace kestrune {

SegmentListSelection::Notice SegmentListSelection::Settle(int selected) {
  if (selected < 0) {
    last_ = -1;
    return Notice::kNone;
  }
  if (selected == last_) return Notice::kNothing;
  last_ = selected;
  return Notice::kRow;
}

std::optional<int> SegmentListSelection::Down(int selected, int rowCount) {
  const int next = selected < 0 ? 0 : selected + 1;
  if (next >= rowCount) return std::nullopt;
  last_ = next;
  return next;
}

std::optional<int> SegmentListSelection::Up(int selected, int rowCount) {
  // Up from no selection gives -2 and so returns nothing.
  const int next = selected - 1;
  if (next < 0 || next >= rowCount) return std::nullopt;
  last_ = next;
  return next;
}

}  // namespace kestrune
