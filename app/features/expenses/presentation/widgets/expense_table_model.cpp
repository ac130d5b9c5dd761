/*
 * Serves expense rows to record table views. cell() builds each cell's text, icon, badge, tone and
 * sort key only when the view asks for it, and data() keeps the result in cache_, keyed by row and
 * column. reset() and setCurrency() are the only ways the rows or their formatting change. Both go
 * through a model reset that empties the cache, so no cell built for an old list or currency is
 * shown again.
 */
#include "expense_table_model.h"

#include "core/config/app_colors.h"
#include "core/utils/app_formatters.h"

namespace nv {

namespace {
// Once the cache holds more cells than this, data() discards all of them rather than evicting
// some, which costs one clear per roughly two thousand newly visited cells.
constexpr int kCacheLimit = 2000;
}

ExpenseTableModel::ExpenseTableModel(QObject* parent) : RecordTableModelBase(parent) {
    // The column order here must match the Column enum; the receipt and unnamed actions columns
    // pass a fourth value, false.
    setSpecs({
        {QStringLiteral("Gider")},
        {QStringLiteral("Kategori"), Qt::AlignLeft | Qt::AlignVCenter, 210},
        {QStringLiteral("Fiş"), Qt::AlignLeft | Qt::AlignVCenter, 64, false},
        {QStringLiteral("Tutar"), Qt::AlignRight | Qt::AlignVCenter, 150},
        {QString(), Qt::AlignRight | Qt::AlignVCenter, 96, false},
    });
}

void ExpenseTableModel::reset(const QList<ExpenseModel>& rows) {
    beginResetModel();
    rows_ = rows;
    // Cached cells describe the old rows by position, so they must be dropped before views read
    // again.
    cache_.clear();
    endResetModel();
}

void ExpenseTableModel::setCurrency(const QString& code) {
    if (code == currency_) return;
    currency_ = code;
    // New amount formatting needs the same invalidation as a new list, so the current rows are
    // passed back through reset().
    reset(QList<ExpenseModel>(rows_));
}

QString ExpenseTableModel::keyAt(int row) const {
    return row >= 0 && row < rows_.size() ? rows_.at(row).id : QString();
}

int ExpenseTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QString ExpenseTableModel::dateText(const QDateTime& date) {
    static const QLocale tr(QLocale::Turkish, QLocale::Turkey);
    return tr.toString(date.date(), QStringLiteral("MMM dd, yyyy"));
}

RecordCell ExpenseTableModel::cell(int row, int column) const {
    const ExpenseModel& e = rows_.at(row);
    RecordCell c;
    switch (column) {
    case DescriptionColumn: {
        const ExpenseCategory& category = e.categoryInfo();
        c.text = e.description;
        c.strong = true;
        c.icon = category.icon;
        c.iconColor = colors::argb(category.color);
        c.secondary = dateText(e.date);
        // Sorting the first column orders rows by date, not by the description shown.
        c.sortKey = e.date;
        if (e.hasProject()) {
            c.badge = e.projectName.value_or(QStringLiteral("Proje"));
            c.badgeColor = colors::color(colors::indigo::s700);
        } else {
            c.badge = QStringLiteral("Genel Gider");
            c.badgeColor = colors::color(colors::amber::s700);
        }
        break;
    }
    case CategoryColumn:
        c.text = e.categoryInfo().label;
        c.secondary = paymentMethodLabelTr(e.paymentMethod);
        break;
    case ReceiptColumn:
        if (e.receiptUrl && !e.receiptUrl->isEmpty()) {
            c.icon = QStringLiteral("receipt_long");
            c.iconColor = colors::color(colors::accent);
            c.toolTip = QStringLiteral("Fişi Görüntüle");
            // Numeric keys group the rows that have a receipt apart from the rows that don't.
            c.sortKey = 1;
        } else {
            c.icon = QStringLiteral("attach_file");
            c.iconColor = colors::color(colors::borderStrong);
            c.sortKey = 0;
        }
        break;
    case AmountColumn:
        // The minus sign goes only on the shown text, while sortKey keeps the raw number, so 1200
        // sorts above 300 by value rather than as text.
        c.text = u'-' + AppFormatters::currency(currency_, 2).format(e.amount);
        c.tone = QStringLiteral("danger");
        c.strong = true;
        c.sortKey = e.amount;
        break;
    default: break;
    }
    return c;
}

QVariant ExpenseTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columnCount()) return {};
    if (role == recordrole::Key) return keyAt(index.row());
    if (role == Qt::TextAlignmentRole) return columnSpec(index.column()).alignment.toInt();
    // Eight slots per row keep the keys unique for the five columns; row 3, column 2 maps to 26.
    const qint64 at = qint64(index.row()) * 8 + index.column();
    auto it = cache_.constFind(at);
    if (it == cache_.cend()) {
        // The cache is cleared before the insert, so the cell just built is kept.
        if (cache_.size() > kCacheLimit) cache_.clear();
        it = cache_.insert(at, cell(index.row(), index.column()));
    }
    const RecordCell& c = *it;
    switch (role) {
    case Qt::DisplayRole: return c.text;
    case Qt::ToolTipRole: return c.toolTip.isEmpty() ? QVariant() : QVariant(c.toolTip);
    case Qt::AccessibleTextRole:
        return c.secondary.isEmpty() ? c.text : c.text + QStringLiteral(", ") + c.secondary;
    case recordrole::Secondary: return c.secondary;
    case recordrole::Icon: return c.icon;
    case recordrole::IconColor: return c.iconColor;
    case recordrole::Tone: return c.tone;
    case recordrole::Badge: return c.badge;
    case recordrole::BadgeColor: return c.badgeColor;
    // Columns with no sortKey, such as the category column, sort by their display text.
    case recordrole::Sort: return c.sortKey.isValid() ? c.sortKey : QVariant(c.text);
    case recordrole::Strong: return c.strong;
    default: return {};
    }
}

} // namespace nv
