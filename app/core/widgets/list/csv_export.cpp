/*
 * Exports table data to a CSV file chosen by the user. exportCsv saves a CsvWriter and reports
 * success with the row count, or failure with the save error, as a notice. makeCsvExportButton
 * builds the button whose click opens a save dialog in the documents folder and calls exportCsv on
 * it.
 */
#include "csv_export.h"

#include "core/config/app_colors.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/notice.h"

#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QStandardPaths>

namespace nv {

bool exportCsv(QWidget* host, const CsvWriter& table, const QString& path) {
    QString error;
    if (!table.save(path, &error)) {
        showNotice(host, QStringLiteral("CSV dosyası kaydedilemedi: ") + error, NoticeKind::Failure);
        return false;
    }
    showNotice(host,
               QStringLiteral("%1 kayıt CSV dosyasına aktarıldı: %2")
                   .arg(table.rowCount())
                   .arg(QDir::toNativeSeparators(path)),
               NoticeKind::Success);
    return true;
}

QPushButton* makeCsvExportButton(const QString& baseName, std::function<CsvWriter()> build, QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("CSV'ye aktar"), parent);
    button->setObjectName(QStringLiteral("csvExport"));
    button->setProperty("variant", "outline");
    button->setProperty("buttonSize", "small");
    button->setIcon(materialIcon(QStringLiteral("download"), colors::color(colors::text), 18));
    button->setCursor(Qt::PointingHandCursor);
    // The button is the context, so the connection ends with the button. `build` runs only after a
    // path is chosen, so the table reflects the data at that moment.
    QObject::connect(button, &QPushButton::clicked, button, [button, baseName, build] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString path = QFileDialog::getSaveFileName(
            button->window(), QStringLiteral("CSV'ye aktar"),
            QDir(folder).filePath(CsvWriter::suggestedFileName(baseName)), QStringLiteral("CSV (*.csv)"));
        // A cancelled dialog returns an empty path: nothing is built or written, and no notice is
        // shown.
        if (path.isEmpty()) return;
        exportCsv(button, build(), path);
    });
    return button;
}

} // namespace nv
