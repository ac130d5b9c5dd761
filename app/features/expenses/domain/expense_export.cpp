/*
 * Turns a list of expenses into a CsvWriter with Turkish headers. The amount header carries the
 * currency code, and there is one row per expense in the given order, with the amount written as a
 * number.
 */
#include "expense_export.h"

namespace nv {

CsvWriter expensesCsv(const QList<ExpenseModel>& expenses, const QString& currencyCode) {
    CsvWriter csv;
    csv.setHeader({QStringLiteral("Tarih"), QStringLiteral("Açıklama"), QStringLiteral("Kategori"),
                   QStringLiteral("Proje"), QStringLiteral("Ödeme Yöntemi"),
                   QStringLiteral("Tutar (") + currencyCode + u')', QStringLiteral("Fiş Eki")});
    for (const ExpenseModel& e : expenses) {
        // If the expense has a project but no name is attached, the column reads "Proje". An
        // expense whose project id is missing or empty reads "Genel Gider".
        const QString project =
            e.hasProject() ? e.projectName.value_or(QStringLiteral("Proje")) : QStringLiteral("Genel Gider");
        // A receipt counts as attached only if its address is present and not empty.
        const bool receipt = e.receiptUrl && !e.receiptUrl->isEmpty();
        csv.addRow({CsvCell(e.date.date()), CsvCell(e.description), CsvCell(e.categoryInfo().label),
                    CsvCell(project), CsvCell(paymentMethodLabelTr(e.paymentMethod)), CsvCell(e.amount),
                    CsvCell(receipt ? QStringLiteral("Var") : QStringLiteral("Yok"))});
    }
    return csv;
}

} // namespace nv
