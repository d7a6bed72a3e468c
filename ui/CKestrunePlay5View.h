// The segment list: the upper pane of the main window. One row per entry of the document (the
// archive's index or an opened file), with skim marker, weekday, date, time, duration and
// notes. A settled selection (50 ms after the last change) becomes the document's segment-list
// selection, which the player panel shows; a double-click or "A&dd to cue list" (Ctrl+D) adds
// the selected row's whole entry to the cue list; the Up and Down commands step through the
// rows. The rows are rebuilt once the document's hint 0 has been handled (the hints of one turn
// of the event loop cost one rebuild; a wait on top would only keep a finished index off the
// screen) and removed at hint 3.
// Main thread only.
#pragma once

#include <QTimer>
#include <QWidget>

#include "session/SegmentListSelection.h"

class QTableView;

namespace kestrune {

class CKestrunePlay5Doc;
class CLoggerSegmentEntry;
class SegmentTableModel;

class CKestrunePlay5View : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRebuildDelayMs = 0;
  static constexpr int kSelectionSettleMs = 50;

  explicit CKestrunePlay5View(QWidget* parent = nullptr);

  void SetDocument(CKestrunePlay5Doc* document);

  // View hints of the document.
  void OnUpdate(int hint);
  // The document made `entry` current: its row is selected without telling the document (a reload
  // still waiting after hint 0 is done first).
  void SelectEntryInList(const CLoggerSegmentEntry* entry);

  // The view's commands (the frame routes them here while this is the active pane).
  void OnAddToCueList();
  void OnRowUp();
  void OnRowDown();
  // A selection still settling reaches the document now (a key that plays it must not wait).
  void SettleNow();

  [[nodiscard]] int SelectedRow() const;
  [[nodiscard]] bool HasSelectedRow() const { return SelectedRow() >= 0; }
  QTableView* Table() const { return table_; }
  SegmentTableModel* Model() const { return model_; }
  [[nodiscard]] bool RebuildPending() const { return rebuild_.isActive(); }
  [[nodiscard]] bool SelectionPending() const { return settle_.isActive(); }

 signals:
  // The rows were rebuilt (the count is the new row count).
  void rebuilt(int rows);

 private:
  void Rebuild();
  void OnSettled();
  void SelectRow(int row);
  void ShowFocus(bool focused);
  bool eventFilter(QObject* watched, QEvent* event) override;

  CKestrunePlay5Doc* document_ = nullptr;
  QTableView* table_ = nullptr;
  SegmentTableModel* model_ = nullptr;
  SegmentListSelection selection_;
  QTimer rebuild_;
  QTimer settle_;
};

}  // namespace kestrune
