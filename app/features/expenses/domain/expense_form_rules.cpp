/*
 * Holds the widget-free logic behind the expense form: parsing the amount and its error text, the
 * autofill when a salary employee is chosen, and what the receipt area shows. amountError calls
 * parseAmount, so the error text and the parsed value always agree on what counts as valid.
 */
#include "expense_form_rules.h"

namespace nv::expense_form {

std::optional<double> parseAmount(const QString& text) {
    QString t = text.trimmed();
    // Example: "12,5" becomes "12.5", which parses as 12.5. "1.234,5" becomes "1.234.5", which
    // fails to parse.
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Written as !(v > 0) so that a NaN is rejected along with zero and negative values.
    if (!ok || !(v > 0)) return std::nullopt;
    return v;
}

QString amountError(const QString& text) {
    if (text.trimmed().isEmpty()) return QStringLiteral("Tutar giriniz");
    if (!parseAmount(text)) return QStringLiteral("Geçersiz tutar");
    return {};
}

QString descriptionError(const QString& text) {
    return text.trimmed().isEmpty() ? QStringLiteral("Lütfen bir açıklama girin") : QString();
}

QString employeeLabel(const QString& fullName, const QString& roleTitle) {
    return fullName + QStringLiteral(" (") + roleTitle + u')';
}

SalaryFill salaryFill(const EmployeeChoice& employee, const QString& currentDescription) {
    SalaryFill fill;
    // Example: a cost of 4500 becomes "4500.00".
    fill.amountText = QString::number(employee.totalMonthlyCost, 'f', 2);
    // The description is replaced only when it is empty or starts with "Maaş", so an earlier
    // autofill is overwritten when the employee changes while a typed description is kept.
    if (currentDescription.isEmpty() || currentDescription.startsWith(QStringLiteral("Maaş")))
        fill.description =
            QStringLiteral("Maaş Ödemesi - ") + employeeLabel(employee.fullName, employee.roleTitle);
    // A studio-overhead employee clears the project, making the expense general. Otherwise a
    // non-empty primary project replaces the selection. If neither applies, the project selection
    // is left as it is.
    if (employee.isStudioOverhead) {
        fill.changeProject = true;
    } else if (employee.primaryProjectId && !employee.primaryProjectId->isEmpty()) {
        fill.changeProject = true;
        fill.projectId = employee.primaryProjectId;
    }
    return fill;
}

ReceiptArea receiptArea(bool hasStoredReceipt, bool removeFlag, bool filePicked) {
    // A picked file takes precedence over the removal flag. The removal flag only matters when a
    // stored receipt exists.
    if (filePicked) return ReceiptArea::Picked;
    if (hasStoredReceipt && removeFlag) return ReceiptArea::MarkedForRemoval;
    if (hasStoredReceipt) return ReceiptArea::Existing;
    return ReceiptArea::None;
}

QString receiptButtonText(ReceiptArea area) {
    return area == ReceiptArea::Picked || area == ReceiptArea::Existing
               ? QStringLiteral("Fatura Dosyasını Değiştir")
               : QStringLiteral("Fiş / Fatura Ekle (PNG, JPG, PDF)");
}

} // namespace nv::expense_form
