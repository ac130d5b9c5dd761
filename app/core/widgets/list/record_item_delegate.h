#pragma once

#include <QSet>
#include <QStyledItemDelegate>

namespace nv {

// One action button drawn at the end of each row (edit, delete, resend…).
struct RowAction {
    QString id;   // reported by RecordListView::actionTriggered
    QString icon; // Material ligature
    QString toolTip;
    QString tone; // "" | "danger"
};

// Draws the cells of a record list: an optional tinted icon square, one or two lines of
// text in the cell's tone, an optional badge; and the row actions in the last column
// (a small spinner instead while the row's key is busy).
class RecordItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RecordItemDelegate(QObject* parent = nullptr);

    void setActions(QList<RowAction> actions, int column);
    const QList<RowAction>& actions() const { return actions_; }
    int actionColumn() const { return actionColumn_; }
    void setBusyKeys(QSet<QString> keys) { busy_ = std::move(keys); }
    bool isBusy(const QString& key) const { return busy_.contains(key); }
    // Which action is under `pos` in a cell of the action column (-1: none).
    int actionAt(const QStyleOptionViewItem& option, const QPoint& pos) const;
    // The spinner's phase; the view advances it while a row is busy.
    void setPhase(int degrees) { phase_ = degrees; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    static constexpr int kActionSize = 32;

private:
    QRect actionRect(const QRect& cell, int i) const;

    QList<RowAction> actions_;
    int actionColumn_ = -1;
    QSet<QString> busy_;
    int phase_ = 0;
};

} // namespace nv
