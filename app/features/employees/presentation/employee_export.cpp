/*
 * Builds the employee CSV: a fixed Turkish header, then one row per employee in the given order,
 * using the same department, type and status texts as the screen. The IBAN column is appended to
 * the header and to every row together, so the columns stay aligned.
 */
#include "employee_export.h"

namespace nv {

CsvWriter employeeCsv(const QList<EmployeeModel>& employees, bool includeIban) {
    CsvWriter csv;
    QStringList header{QStringLiteral("Ad Soyad"),       QStringLiteral("Unvan"),
                       QStringLiteral("Departman"),      QStringLiteral("Çalışma Şekli"),
                       QStringLiteral("Durum"),          QStringLiteral("Maliyet Sahibi"),
                       QStringLiteral("Aylık Net Maaş"), QStringLiteral("SGK & Ek İşveren Yükü"),
                       QStringLiteral("Aylık Toplam"),   QStringLiteral("Para Birimi"),
                       QStringLiteral("Ödeme Günü"),     QStringLiteral("Ödeme Yöntemi"),
                       QStringLiteral("İşe Başlama")};
    if (includeIban) header << QStringLiteral("IBAN");
    csv.setHeader(header);
    for (const EmployeeModel& e : employees) {
        // The same owner text as the screen's owner column: overhead salaries show the shared
        // studio label, others the project name, or a generic placeholder when the name is not
        // resolved.
        const QString owner = e.isStudioOverhead ? QStringLiteral("Ortak Stüdyo Gideri")
                                                 : e.projectName.value_or(QStringLiteral("Atanan Proje"));
        QList<CsvCell> row{e.fullName,
                           e.roleTitle,
                           e.departmentInfo().label,
                           e.employmentTypeInfo().label,
                           employeeStatusBadge(e.status).text,
                           owner,
                           CsvCell(e.baseSalary),
                           CsvCell(e.employerCost),
                           CsvCell(e.totalMonthlyCost()),
                           e.currencyCode,
                           CsvCell(double(e.paymentDay), 0),
                           e.paymentMethod,
                           CsvCell(e.hireDate.date())};
        // A missing IBAN writes an empty cell, keeping the row as long as the header.
        if (includeIban) row << CsvCell(e.iban.value_or(QString()));
        csv.addRow(row);
    }
    return csv;
}

} // namespace nv
