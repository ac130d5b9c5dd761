#pragma once

#include "core/widgets/list/record_table_model.h"
#include "features/expenses/domain/expense_model.h"

#include <QHash>
#include <QLocale>

namespace nv {

// The expense list's rows. Cells are made when the view asks for them (and kept for the
// rows on screen), so a new list of tens of thousands of expenses costs one copy of the
// list, not a pass that formats every row.
class ExpenseTableModel : public RecordTableModelBase {
    Q_OBJECT
public:
    enum Column { DescriptionColumn, CategoryColumn, ReceiptColumn, AmountColumn, ActionsColumn };

    explicit ExpenseTableModel(QObject* parent = nullptr);

    void reset(const QList<ExpenseModel>& rows);
    void setCurrency(const QString& code);

    const QList<ExpenseModel>& rows() const { return rows_; }
    const ExpenseModel& at(int row) const { return rows_.at(row); }
    QString keyAt(int row) const override;
    RecordCell cell(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // "MMM dd, yyyy" in the Turkish locale.
    static QString dateText(const QDateTime& date);

private:
    QList<ExpenseModel> rows_;
    QString currency_ = QStringLiteral("USD");
    mutable QHash<qint64, RecordCell> cache_;
};

} // namespace nv
