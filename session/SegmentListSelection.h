// The segment list's selection rules without the list: which row the document last heard of,
// when a settled selection is worth telling, and where Up and Down go. The list tells the
// document once per settled row: a row already handed over (re-selected, or marked by Up and
// Down) is not handed again.
//
// Window thread only.
#pragma once

#include <optional>

namespace kestrune {

class SegmentListSelection {
 public:
  // What a settled selection asks of the document.
  enum class Notice {
    kNothing,  // the same row as last time
    kNone,     // SelectSegmentEntry(none)
    kRow,      // SelectSegmentEntry(the row's entry)
  };

  // The selection settled on `selected` (-1: none).
  Notice Settle(int selected);
  // The row Down (or Up) selects, given the selected row (-1: none) and the row count; nothing
  // when it would leave the list. The row becomes the one handed over.
  std::optional<int> Down(int selected, int rowCount);
  std::optional<int> Up(int selected, int rowCount);
  // The document itself made `row` the current one: it is not handed back.
  void Mark(int row) { last_ = row; }
  // Everything cleared (hint 3).
  void Clear() { last_ = -1; }
  int GetLast() const { return last_; }

 private:
  int last_ = -1;
};

}  // namespace kestrune
