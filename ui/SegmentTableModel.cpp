/*
 * Serves document entries to a Qt view by row index. SetDocument, Reload and Clear only reset the
 * row count through SetRows, which also drops the text cache. data() fetches each entry through
 * EntryAt and formats it into a one-row cache, so rows appear only once Reload follows
 * SetDocument.
 */
#include "ui/SegmentTableModel.h"

#include <QDate>
#include <QLocale>

#include "session/CKestrunePlay5Doc.h"
#include "ui/Artwork.h"

namespace kestrune {

namespace {

// One alignment per column, indexed by column number; vertical centring is added where it is used.
constexpr Qt::Alignment kAlignment[kEntryColumnCount] = {
    Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight, Qt::AlignRight, Qt::AlignLeft,
};

}  // namespace

QString EntryColumnText(const EntryRowText& row, int column) {
  // With year 0 no QDate is built, and the column's stored text is shown as it is.
  if (column == kColumnDate && row.year != 0) {
    return QLocale::system().toString(QDate(row.year, row.month, row.day), QLocale::ShortFormat);
  }
  return QString::fromStdString(row.column[column]);
}

SegmentTableModel::SegmentTableModel(QObject* parent)
    : QAbstractTableModel(parent), skimIcon_(Artwork::RowIcon(true)), audioIcon_(Artwork::RowIcon(false)) {}

// Clears rather than counts, so the new document's rows appear only after Reload.
void SegmentTableModel::SetDocument(const CKestrunePlay5Doc* document) {
  document_ = document;
  Clear();
}

void SegmentTableModel::Reload() {
  SetRows(document_ == nullptr ? 0 : static_cast<int>(document_->GetSegmentCount()));
}

void SegmentTableModel::Clear() { SetRows(0); }

// The cached row number may now stand for another entry, so the cache is dropped inside the reset.
void SegmentTableModel::SetRows(int rows) {
  beginResetModel();
  rows_ = rows;
  cachedRow_ = -1;
  endResetModel();
}

const CLoggerSegmentEntry* SegmentTableModel::EntryAt(int row) const {
  // The document may have dropped its entries before the hint that clears the rows.
  if (document_ == nullptr || row < 0 || row >= rows_ || static_cast<size_t>(row) >= document_->GetSegmentCount()) {
    return nullptr;
  }
  return document_->GetEntry(static_cast<size_t>(row));
}

// A linear scan comparing entry pointers, so its cost grows with the row count.
int SegmentTableModel::RowOf(const CLoggerSegmentEntry* entry) const {
  if (entry == nullptr) return -1;
  for (int row = 0; row < rows_; ++row) {
    if (EntryAt(row) == entry) return row;
  }
  return -1;
}

int SegmentTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int SegmentTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kEntryColumnCount; }

QVariant SegmentTableModel::data(const QModelIndex& index, int role) const {
  const int column = index.column();
  if (column < 0 || column >= kEntryColumnCount) return {};
  switch (role) {
    // Alignment is answered before any entry lookup.
    case Qt::TextAlignmentRole: return QVariant::fromValue(kAlignment[column] | Qt::AlignVCenter);
    case Qt::DisplayRole:
    case Qt::DecorationRole:
    case Qt::ToolTipRole: break;
    default: return {};
  }
  const CLoggerSegmentEntry* entry = EntryAt(index.row());
  if (entry == nullptr) return {};
  // A painted row asks for each column in turn; only the first request builds the texts, and the
  // rest reuse cached_.
  if (cachedRow_ != index.row()) {
    cached_ = MakeEntryRowText(*entry);
    cachedRow_ = index.row();
  }
  if (role == Qt::DecorationRole) {
    if (column != kColumnSkim) return {};
    return cached_.skim ? skimIcon_ : audioIcon_;
  }
  // Only the notes column has a tooltip, and it shows the same text that column displays.
  if (role == Qt::ToolTipRole && column != kColumnNotes) return {};
  return EntryColumnText(cached_, column);
}

QVariant SegmentTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kEntryColumnCount) return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(EntryColumnHeader(section));
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(kAlignment[section] | Qt::AlignVCenter);
  return {};
}

}  // namespace kestrune
