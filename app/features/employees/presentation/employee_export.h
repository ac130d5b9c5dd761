#pragma once

#include "core/utils/csv_writer.h"
#include "features/employees/domain/employee_model.h"

namespace nv {

// The employee list as a table for spreadsheets. IBANs are written only for those who may
// manage the team (`includeIban`); everybody else gets the list without that column.
CsvWriter employeeCsv(const QList<EmployeeModel>& employees, bool includeIban);

} // namespace nv
