/*
 * Keeps the rows as a grid of RecordCell values built ahead of time, together with the column
 * specs, and answers Qt's model queries from that grid. data maps each recordrole to one cell
 * field, and alignment and header text come from the column spec. A valid parent always gets zero
 * rows and columns, so the model stays flat. resetCells swaps the whole grid inside a model reset.
 */
#include "record_table_model.h"

namespace nv {

// A linear scan over keyAt; an empty key never matches, so rows without a key are never
// reselected.
int RecordTableModelBase::rowOfKey(const QString& key) const {
    if (key.isEmpty()) return -1;
    for (int r = 0; r < rowCount(); ++r)
        if (keyAt(r) == key) return r;
    return -1;
}

int RecordTableModelBase::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(cells_.size());
}

int RecordTableModelBase::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(specs_.size());
}

QVariant RecordTableModelBase::data(const QModelIndex& index, int role) const {
    // Indexes outside the grid return an empty QVariant.
    if (!index.isValid() || index.row() >= cells_.size() || index.column() >= specs_.size()) return {};
    const RecordCell& c = cells_.at(index.row()).at(index.column());
    switch (role) {
    case Qt::DisplayRole: return c.text;
    case Qt::ToolTipRole: return c.toolTip.isEmpty() ? QVariant() : QVariant(c.toolTip);
    // Alignment comes from the column spec, so every cell of a column aligns alike.
    case Qt::TextAlignmentRole: return specs_.at(index.column()).alignment.toInt();
    case Qt::AccessibleTextRole:
        // Screen readers get both lines as "text, secondary" when the second line is set.
        return c.secondary.isEmpty() ? c.text : c.text + QStringLiteral(", ") + c.secondary;
    case recordrole::Secondary: return c.secondary;
    case recordrole::Icon: return c.icon;
    case recordrole::IconColor: return c.iconColor;
    case recordrole::Tone: return c.tone;
    case recordrole::Badge: return c.badge;
    case recordrole::BadgeColor: return c.badgeColor;
    // Without a sortKey the displayed text is sorted, which the proxy compares locale-aware and
    // case-insensitively.
    case recordrole::Sort: return c.sortKey.isValid() ? c.sortKey : QVariant(c.text);
    case recordrole::Key: return keyAt(index.row());
    case recordrole::Strong: return c.strong;
    default: return {};
    }
}

QVariant RecordTableModelBase::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= specs_.size()) return {};
    if (role == Qt::DisplayRole) return specs_.at(section).title;
    if (role == Qt::TextAlignmentRole) return specs_.at(section).alignment.toInt();
    return {};
}

// The begin/end pair emits modelAboutToBeReset and modelReset, which RecordListView uses to save
// and restore the selected key.
void RecordTableModelBase::resetCells(QList<QList<RecordCell>> cells) {
    beginResetModel();
    cells_ = std::move(cells);
    endResetModel();
}

} // namespace nv
