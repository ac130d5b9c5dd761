#pragma once

#include "core/state/async_value.h"
#include "record_item_delegate.h"
#include "record_table_model.h"
#include "state_view.h"

#include <QSet>
#include <QWidget>

class QSortFilterProxyModel;
class QTableView;
class QTimer;

namespace nv {

// A card with a table of records over a RecordTableModel: sortable by the column
// headers, one selected row kept across new lists (by key), keyboard use (arrows, Home/
// End, Enter opens, Delete asks to delete), row actions drawn at the end of each row,
// and the loading, empty and error faces of StateView (the error with "Tekrar Dene").
//
//   auto* list = new RecordListView(&model_, this);
//   list->setRowActions({{"edit", "edit", "Gideri Düzenle"}, {"delete", "delete_outline", "Gideri Sil",
//   "danger"}}); list->setEmptyState("receipt_long", "Henüz Kayıtlı Gider Yok", "…", "İlk Gideri Kaydet");
//   list->follow(state_.filtered.get(), model_);     // on every change of the state
//   connect(list, &RecordListView::activated, this, &ExpensesScreen::openEditor);
class RecordListView : public QWidget {
    Q_OBJECT
public:
    explicit RecordListView(RecordTableModelBase* model, QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    StateView* states() const { return states_; }
    RecordTableModelBase* model() const { return model_; }

    void setRowActions(const QList<RowAction>& actions);
    // Rows whose action is on its way show a spinner instead of their actions.
    void setBusyKeys(const QSet<QString>& keys);
    void setEmptyState(const QString& icon, const QString& heading, const QString& text,
                       const QString& actionText = {});
    // Column to sort by at start (-1: the order delivered).
    void sortBy(int column, Qt::SortOrder order = Qt::AscendingOrder);

    void showLoading() { states_->showLoading(); }
    void showError(const QString& message) { states_->showError(message); }
    // The content, or the empty face when the model has no rows.
    void showRows();
    StateView::Face face() const { return states_->face(); }

    // Shows an asynchronous list: the previous rows stay while a refresh loads.
    template <typename T>
    void follow(const state::AsyncValue<QList<T>>& value, RecordTableModel<T>& model) {
        if (const QList<T>* rows = value.value()) {
            const QString kept = currentKey();
            model.reset(*rows);
            if (!kept.isEmpty()) selectKey(kept);
            showRows();
        } else if (value.hasError()) {
            showError(value.errorMessage());
        } else if (model.rowCount() == 0) {
            showLoading();
        }
    }

    // The selected row in the model's order (-1: none) and its key.
    int currentRow() const;
    QString currentKey() const;
    void selectKey(const QString& key);

signals:
    void activated(int row); // double click or Enter; the model's row
    void currentChanged(int row);
    void deleteRequested(int row);
    void actionTriggered(const QString& action, int row);
    void retryRequested();
    void emptyActionTriggered();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Sets the fixed columns' widths for the table's width (see the .cpp).
    void fitColumns();
    int toModelRow(const QModelIndex& index) const;

    RecordTableModelBase* model_;
    QSortFilterProxyModel* proxy_;
    QTableView* table_;
    RecordItemDelegate* delegate_;
    StateView* states_;
    QTimer* spin_;
    QString keptKey_;
    int phase_ = 0;
};

} // namespace nv
