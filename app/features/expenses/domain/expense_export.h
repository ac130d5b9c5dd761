#pragma once

#include "expense_model.h"

#include "core/utils/csv_writer.h"

namespace nv {

// The filtered expense list as a table for "CSV'ye aktar": date, description, category,
// project, payment method, amount, and whether a receipt is attached ("Var" / "Yok").
CsvWriter expensesCsv(const QList<ExpenseModel>& expenses, const QString& currencyCode);

} // namespace nv
