// The document's entries as a table for the segment list: one row per whole-segment entry,
// the six columns of EntryRowText, a microphone on skim rows and a loudspeaker on the others.
// The rows are counted when the list is rebuilt (Reload) and read from the document when
// painted, so 100,000 rows cost nothing until they are seen; data() is constant time and keeps
// the texts of the row it made last (a painted row asks for every column).
// Main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>

#include "session/EntryRowText.h"

namespace kestrune {

class CKestrunePlay5Doc;
class CLoggerSegmentEntry;

// The text of `column` as both lists show it: the date in the locale's short form (as the
// status texts write dates), every other column as EntryRowText has it.
QString EntryColumnText(const EntryRowText& row, int column);

class SegmentTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit SegmentTableModel(QObject* parent = nullptr);

  void SetDocument(const CKestrunePlay5Doc* document);
  // Rows for every entry the document holds now.
  void Reload();
  // No rows.
  void Clear();
  // The entry of `row`; null outside the rows.
  const CLoggerSegmentEntry* EntryAt(int row) const;
  // The first row showing `entry`; -1 when none.
  int RowOf(const CLoggerSegmentEntry* entry) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  void SetRows(int rows);

  const CKestrunePlay5Doc* document_ = nullptr;
  int rows_ = 0;
  QIcon skimIcon_;
  QIcon audioIcon_;
  mutable int cachedRow_ = -1;
  mutable EntryRowText cached_;
};

}  // namespace kestrune
