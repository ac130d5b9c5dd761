#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QVariant>

#include <functional>

namespace nv {

// What one cell of a record list shows. The kit's delegate draws every field; a
// screen fills only the ones it needs.
struct RecordCell {
    RecordCell() = default;
    RecordCell(QString first, QString second = {}) : text(std::move(first)), secondary(std::move(second)) {}

    QString text;      // first line
    QString secondary; // second line, smaller and grey
    QString icon;      // Material ligature drawn in a tinted square before the text
    QColor iconColor;  // the icon's colour (a token or a record colour)
    QString tone;      // text colour: "" | "success" | "danger" | "warning" | "muted" | "accent"
    QString badge;     // a small pill after the text
    QColor badgeColor; // the pill's colour (background at 10 %, border at 30 %)
    QVariant sortKey;  // sorting uses this, else `text`
    QString toolTip;
    bool strong = false; // semi-bold first line
};

// Item roles the delegate reads (beside Qt::DisplayRole and Qt::ToolTipRole).
namespace recordrole {
enum : int {
    Secondary = Qt::UserRole + 1,
    Icon,
    IconColor,
    Tone,
    Badge,
    BadgeColor,
    Sort,
    Key,
    Strong,
};
} // namespace recordrole

// The part of the model the list view needs, without knowing the record type.
class RecordTableModelBase : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    struct ColumnSpec {
        QString title;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        int width = 0; // 0 stretches
        bool sortable = true;
    };

    virtual QString keyAt(int row) const = 0;
    int rowOfKey(const QString& key) const;
    ColumnSpec columnSpec(int column) const { return specs_.value(column); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    void setSpecs(QList<ColumnSpec> specs) { specs_ = std::move(specs); }
    // Rebuilds the cached cells (rows × columns) inside a model reset.
    void resetCells(QList<QList<RecordCell>> cells);

private:
    QList<ColumnSpec> specs_;
    QList<QList<RecordCell>> cells_;
};

// A table over a live list of records: the screen gives the columns (a cell function
// each) and hands over every new list the state delivers with reset(). Rows are
// identified by a key (the record id), so the view keeps the selection across resets.
//
//   RecordTableModel<ExpenseModel> model([](const ExpenseModel& e) { return e.id; });
//   model.setColumns({
//       {{"Açıklama"}, [](const ExpenseModel& e) { return RecordCell(e.description, date(e.date)); }},
//       {{"Tutar", Qt::AlignRight | Qt::AlignVCenter, 140}, [](const ExpenseModel& e) {
//            RecordCell c(money(e.amount));
//            c.tone = QStringLiteral("danger");
//            c.sortKey = e.amount;
//            return c;
//        }},
//   });
//   bind(state.filtered, [&](const auto& rows) { model.reset(rows); });
template <typename T>
class RecordTableModel : public RecordTableModelBase {
public:
    struct Column {
        ColumnSpec header;
        std::function<RecordCell(const T&)> cell;
    };

    explicit RecordTableModel(std::function<QString(const T&)> key, QObject* parent = nullptr)
        : RecordTableModelBase(parent), key_(std::move(key)) {}

    void setColumns(QList<Column> columns) {
        columns_ = std::move(columns);
        QList<ColumnSpec> specs;
        for (const Column& c : columns_) specs << c.header;
        setSpecs(specs);
        reset(rows_);
    }

    void reset(const QList<T>& rows) {
        rows_ = rows;
        QList<QList<RecordCell>> cells;
        cells.reserve(rows_.size());
        for (const T& r : rows_) {
            QList<RecordCell> line;
            line.reserve(columns_.size());
            for (const Column& c : columns_) line << (c.cell ? c.cell(r) : RecordCell{});
            cells << line;
        }
        resetCells(std::move(cells));
    }

    const QList<T>& rows() const { return rows_; }
    const T& at(int row) const { return rows_.at(row); }
    QString keyAt(int row) const override {
        return row >= 0 && row < rows_.size() ? key_(rows_.at(row)) : QString();
    }

private:
    std::function<QString(const T&)> key_;
    QList<Column> columns_;
    QList<T> rows_;
};

} // namespace nv
