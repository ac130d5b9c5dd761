#pragma once

#include <QString>

#include <optional>

namespace nv {

// The rules of the expense form that need no widgets.
namespace expense_form {

inline const QString kSalaries = QStringLiteral("salaries");

// The amount as the form reads it: commas become dots, the text must be a number above 0.
std::optional<double> parseAmount(const QString& text);
// "Tutar giriniz" for an empty or blank text, "Geçersiz tutar" for one that is not a
// number above 0, else empty.
QString amountError(const QString& text);
// "Lütfen bir açıklama girin" for an empty or blank description, else empty.
QString descriptionError(const QString& text);

// The employee selector shows only while the category is exactly "salaries".
inline bool showsEmployeeSelector(const QString& category) { return category == kSalaries; }
// full name + " (" + role title + ")"
QString employeeLabel(const QString& fullName, const QString& roleTitle);

// What choosing an employee fills in.
struct EmployeeChoice {
    QString fullName;
    QString roleTitle;
    double totalMonthlyCost = 0;
    bool isStudioOverhead = true;
    std::optional<QString> primaryProjectId;
};
struct SalaryFill {
    QString amountText;                 // the monthly cost with two decimals
    std::optional<QString> description; // a new description, or none to keep it
    bool changeProject = false;         // whether `projectId` replaces the selection
    std::optional<QString> projectId;   // none: general studio expense
};
SalaryFill salaryFill(const EmployeeChoice& employee, const QString& currentDescription);

// The receipt area: what it shows for the form's receipt state.
enum class ReceiptArea {
    None,             // nothing attached
    Existing,         // the edited expense's receipt stays
    MarkedForRemoval, // the stored receipt goes on save ("Geri Al" undoes)
    Picked,           // a new file replaces or adds one
};
ReceiptArea receiptArea(bool hasStoredReceipt, bool removeFlag, bool filePicked);
// "Fatura Dosyasını Değiştir" while a file is picked or a stored one stays, else
// "Fiş / Fatura Ekle (PNG, JPG, PDF)".
QString receiptButtonText(ReceiptArea area);

} // namespace expense_form
} // namespace nv
