/*
 * Implements the segment list as a read-only, single-row QTableView over SegmentTableModel, with
 * fixed row heights and column widths scaled from an 8-point template. Two single-shot timers
 * drive it. rebuild_ defers the model reload after an index-complete hint. settle_ restarts on
 * each selection change, so only the selection at rest reaches the document, through
 * SegmentListSelection. SelectEntryInList marks a row in selection_ before selecting it, and
 * OnRowUp and OnRowDown step the selection and tell the document at once. An event filter on the
 * table recolours the selection as the table gains or loses the focus.
 */
#include "ui/CKestrunePlay5View.h"

#include <QDate>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QTableView>
#include <QVBoxLayout>

#include "segments/CLoggerSegmentEntry.h"
#include "session/CKestrunePlay5Doc.h"
#include "ui/SegmentTableModel.h"

namespace kestrune {

namespace {

// Column widths in the pixels of an 8-point dialog font; scaled with the font in use.
constexpr int kColumnWidths[kEntryColumnCount] = {50, 50, 65, 65, 65, 200};
constexpr double kTemplateCharWidth = 5.0;

}  // namespace

CKestrunePlay5View::CKestrunePlay5View(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("segmentListView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("segmentList"));
  model_ = new SegmentTableModel(this);
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setShowGrid(false);
  table_->setAlternatingRowColors(true);
  table_->setWordWrap(false);
  table_->setTabKeyNavigation(false);
  table_->setIconSize(QSize(16, 16));
  // Fixed row heights: a reset of 100,000 rows must never measure them.
  QHeaderView* rows = table_->verticalHeader();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  // Row height is the font height plus 6, but at least 20: a 15 px font gives 21, and a 12 px font
  // gives 20.
  rows->setDefaultSectionSize(std::max(fontMetrics().height() + 6, 20));
  rows->hide();
  QHeaderView* columns = table_->horizontalHeader();
  columns->setHighlightSections(false);
  columns->setStretchLastSection(true);
  // The scale never falls below 1. A 7 px average character gives 1.4, so the 200 px notes column
  // gets 280; a 4 px font keeps the template widths.
  const double scale = std::max(1.0, fontMetrics().averageCharWidth() / kTemplateCharWidth);
  for (int column = 0; column < kEntryColumnCount; ++column) {
    const int header = columns->fontMetrics().horizontalAdvance(model_->headerData(column, Qt::Horizontal,
                                                                                   Qt::DisplayRole).toString());
    // Each column is at least as wide as its header text plus 24 px. A 40 px header at scale 1
    // lifts a 50 px column to 64.
    int width = std::max(static_cast<int>(kColumnWidths[column] * scale), header + 24);
    if (column == kColumnSkim) width += 18;  // the row image
    if (column == kColumnDate) {
      // The locale's short date of the widest day of the year.
      const QString widest = QLocale::system().toString(QDate(2026, 12, 28), QLocale::ShortFormat);
      width = std::max(width, fontMetrics().horizontalAdvance(widest) + 16);
    }
    columns->resizeSection(column, width);
  }
  table_->setAccessibleName(QStringLiteral("Segments"));
  layout->addWidget(table_);
  setFocusProxy(table_);
  table_->installEventFilter(this);
  // The table starts in the unfocused colours; from here on the event filter keeps them in step
  // with the focus.
  ShowFocus(false);

  rebuild_.setSingleShot(true);
  connect(&rebuild_, &QTimer::timeout, this, &CKestrunePlay5View::Rebuild);
  settle_.setSingleShot(true);
  connect(&settle_, &QTimer::timeout, this, &CKestrunePlay5View::OnSettled);
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { settle_.start(kSelectionSettleMs); });
  connect(table_, &QTableView::doubleClicked, this, [this] { OnAddToCueList(); });
}

bool CKestrunePlay5View::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    ShowFocus(event->type() == QEvent::FocusIn);
  }
  return QWidget::eventFilter(watched, event);
}

// The inactive highlight roles copy the active ones, so losing window activation does not change
// the look; only the table's focus does.
void CKestrunePlay5View::ShowFocus(bool focused) {
  // The selected row in the highlight colour while the list has the focus, in a quiet grey
  // without it: the user sees where the keys go.
  QPalette colours = palette();
  if (!focused) {
    colours.setColor(QPalette::Active, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Mid));
    colours.setColor(QPalette::Active, QPalette::HighlightedText, colours.color(QPalette::Active, QPalette::Text));
  }
  colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
  colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   colours.color(QPalette::Active, QPalette::HighlightedText));
  table_->setPalette(colours);
}

// Does nothing when no selection is waiting to settle.
void CKestrunePlay5View::SettleNow() {
  if (!settle_.isActive()) return;
  settle_.stop();
  OnSettled();
}

// The selection memory is cleared, so nothing remembered from the previous document carries over.
void CKestrunePlay5View::SetDocument(CKestrunePlay5Doc* document) {
  document_ = document;
  model_->SetDocument(document);
  selection_.Clear();
}

// kHintIndexComplete restarts the deferred rebuild, so several such hints in one turn cost one
// reload. kHintCleared cancels a pending rebuild before emptying the model, so no later reload
// refills it. Other hints are ignored.
void CKestrunePlay5View::OnUpdate(int hint) {
  if (hint == kHintIndexComplete) {
    rebuild_.start(kRebuildDelayMs);
  } else if (hint == kHintCleared) {
    rebuild_.stop();
    model_->Clear();
    selection_.Clear();
  }
}

void CKestrunePlay5View::Rebuild() {
  // The last row handed to the document stays remembered across the rebuild.
  model_->Reload();
  emit rebuilt(model_->rowCount());
}

// The first selected row, or -1 when none is selected.
int CKestrunePlay5View::SelectedRow() const {
  const QModelIndexList rows = table_->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void CKestrunePlay5View::SelectRow(int row) {
  const QModelIndex index = model_->index(row, 0);
  // ClearAndSelect with Rows moves the current index and selects the whole row. The selection
  // change this causes restarts settle_.
  table_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CKestrunePlay5View::SelectEntryInList(const CLoggerSegmentEntry* entry) {
  // A row of an index that has just arrived (a link's moment): the rows are shown now.
  if (rebuild_.isActive()) {
    rebuild_.stop();
    Rebuild();
  }
  // An entry not in the model leaves the selection unchanged. Mark runs before SelectRow, so
  // selection_ already knows the row when the settle it triggers fires.
  const int row = model_->RowOf(entry);
  if (row < 0) return;
  selection_.Mark(row);
  SelectRow(row);
}

// selection_.Settle chooses the outcome from the selected row: nothing to tell, a cleared
// selection, or that row's entry.
void CKestrunePlay5View::OnSettled() {
  if (document_ == nullptr) return;
  const int row = SelectedRow();
  switch (selection_.Settle(row)) {
    case SegmentListSelection::Notice::kNothing: break;
    case SegmentListSelection::Notice::kNone: document_->SelectSegmentEntry(nullptr); break;
    case SegmentListSelection::Notice::kRow: document_->SelectSegmentEntry(model_->EntryAt(row)); break;
  }
}

// EntryAt is given -1 when no row is selected. A null entry or document adds nothing. The
// sub-entry runs from 0 to kToEnd, which is the whole entry.
void CKestrunePlay5View::OnAddToCueList() {
  const CLoggerSegmentEntry* entry = model_->EntryAt(SelectedRow());
  if (document_ == nullptr || entry == nullptr) return;
  document_->GetCueList().Add(entry->MakeSubEntry(0, CLoggerSegmentEntry::kToEnd));
}

// Down gives no value when there is no row to move to. Otherwise the row is selected and the
// document is told at once, without waiting for settle_.
void CKestrunePlay5View::OnRowDown() {
  if (document_ == nullptr) return;
  if (const std::optional<int> row = selection_.Down(SelectedRow(), model_->rowCount())) {
    SelectRow(*row);
    document_->SelectSegmentEntry(model_->EntryAt(*row));
  }
}

void CKestrunePlay5View::OnRowUp() {
  if (document_ == nullptr) return;
  if (const std::optional<int> row = selection_.Up(SelectedRow(), model_->rowCount())) {
    SelectRow(*row);
    document_->SelectSegmentEntry(model_->EntryAt(*row));
  }
}

}  // namespace kestrune
