// The cue list's lines as a table for the cue list window: the six columns of the segment
// list (EntryRowText), the notes column editable. It follows the cue list model's changes as
// the window hands them on (Before/After), so views keep their place and selection. Setting a
// line's notes ends the notes edit in the cue list model. Main thread.
#pragma once

#include <QAbstractTableModel>

#include "cuelist/ICueListView.h"

namespace kestrune {

class CueListModel;

class CueListTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit CueListTableModel(CueListModel& list, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  void BeforeChange(const CueListChange& change);
  void AfterChange(const CueListChange& change);

 private:
  CueListModel& list_;
};

}  // namespace kestrune
