/*
 * Presents the cue list model's entries to Qt item views as a flat table. Row count and cell text
 * come straight from CueListModel: each cell is built by MakeEntryRowText and EntryColumnText, the
 * skim column also gets a row icon, and only the notes column can be edited. The owning window has
 * to bracket every cue list change with BeforeChange and AfterChange, in that order and with the
 * same change. That pairs each Qt begin call with its end call, so views keep their selection. A
 * notes change reaches the views only through AfterChange, as a dataChanged on one cell.
 */
#include "ui/CueListTableModel.h"

#include "cuelist/CueListModel.h"
#include "session/EntryRowText.h"
#include "ui/Artwork.h"
#include "ui/SegmentTableModel.h"

namespace kestrune {

CueListTableModel::CueListTableModel(CueListModel& list, QObject* parent) : QAbstractTableModel(parent), list_(list) {}

int CueListTableModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: any valid parent index has no children, and top-level rows follow the
  // list's count.
  return parent.isValid() ? 0 : static_cast<int>(list_.GetCount());
}

int CueListTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kEntryColumnCount; }

QVariant CueListTableModel::data(const QModelIndex& index, int role) const {
  // The entry is looked up by row only; a row without an entry gives an empty variant for every
  // role.
  const CLoggerSegmentEntry* entry = list_.GetEntry(index.row());
  if (entry == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
      // The tooltip repeats the display text, but only in the notes column; other columns give no
      // tooltip.
      if (role == Qt::ToolTipRole && index.column() != kColumnNotes) return {};
      // Columns outside the fixed set give nothing rather than being passed on to EntryColumnText.
      if (index.column() < 0 || index.column() >= kEntryColumnCount) return {};
      return EntryColumnText(MakeEntryRowText(*entry), index.column());
    case Qt::DecorationRole:
      // The row image of the segment list: a microphone on skim entries, else a loudspeaker.
      if (index.column() != kColumnSkim) return {};
      return Artwork::Icon(entry->IsSkim() ? QStringLiteral("row-skim") : QStringLiteral("row-audio"));
    // These alignments must stay in step with the ones in headerData, so each header lines up with
    // its cells.
    case Qt::TextAlignmentRole:
      switch (index.column()) {
        case kColumnSkim: return QVariant(Qt::AlignCenter);
        case kColumnDay:
        case kColumnNotes: return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        default: return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      }
    default: return {};
  }
}

QVariant CueListTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(EntryColumnHeader(section));
  if (role == Qt::TextAlignmentRole) {
    return section == kColumnSkim                                ? QVariant(Qt::AlignCenter)
           : (section == kColumnDay || section == kColumnNotes) ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                                                 : QVariant(Qt::AlignRight | Qt::AlignVCenter);
  }
  return {};
}

Qt::ItemFlags CueListTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  // Only notes cells get the editable flag, which is what lets a view open an editor on them.
  if (index.isValid() && index.column() == kColumnNotes) flags |= Qt::ItemIsEditable;
  return flags;
}

bool CueListTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // An edit is refused unless the list is in a notes edit, so a stale editor commit after the edit
  // ended changes nothing.
  if (role != Qt::EditRole || index.column() != kColumnNotes || !list_.IsEditing()) return false;
  // The model says which line changed (kNotes), and the table follows from there.
  list_.EndEditNotes(value.toString().toStdString());
  return true;
}

void CueListTableModel::BeforeChange(const CueListChange& change) {
  switch (change.kind) {
    case CueListChange::kInsert: beginInsertRows({}, change.index, change.index); break;
    case CueListChange::kRemove: beginRemoveRows({}, change.index, change.index); break;
    case CueListChange::kMove: {
      // Qt names the row the moved one goes before.
      const int before = change.to > change.index ? change.to + 1 : change.to;
      (void)beginMoveRows({}, change.index, change.index, {}, before);
      break;
    }
    // A reset drops every row and index the views hold, and they ask again after endResetModel.
    case CueListChange::kReset: beginResetModel(); break;
    default: break;
  }
}

void CueListTableModel::AfterChange(const CueListChange& change) {
  switch (change.kind) {
    case CueListChange::kInsert: endInsertRows(); break;
    case CueListChange::kRemove: endRemoveRows(); break;
    case CueListChange::kMove: endMoveRows(); break;
    case CueListChange::kReset: endResetModel(); break;
    case CueListChange::kNotes:
      // Only the one notes cell of that row is reported, so views repaint just that cell.
      emit dataChanged(index(change.index, kColumnNotes), index(change.index, kColumnNotes));
      break;
    default: break;
  }
}

}  // namespace kestrune
