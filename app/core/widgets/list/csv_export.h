#pragma once

#include "core/utils/csv_writer.h"

#include <functional>

class QPushButton;
class QWidget;

namespace nv {

// Writes `table` to `path` and tells the user how it went with a notice on `host`'s
// window. Answers whether the file was written.
bool exportCsv(QWidget* host, const CsvWriter& table, const QString& path);

// The "CSV'ye aktar" button: asks where to save (suggesting `baseName`-YYYY-MM-DD.csv
// in the documents folder) and writes the table `build` makes at that moment.
QPushButton* makeCsvExportButton(const QString& baseName, std::function<CsvWriter()> build, QWidget* parent);

} // namespace nv
