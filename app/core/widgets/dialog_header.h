#pragma once

#include <QString>

class QDialog;
class QLabel;
class QLayout;
class QVBoxLayout;

namespace nv {

// The look every dialog shares: a white surface with one column, and a header row of
// an icon badge (indigo on #EEF2FF) beside a bold title.
QVBoxLayout* makeDialogColumn(QDialog* dialog, int minimumWidth = 440);
// Adds the header row to `column`; answers the title label (object name `titleName`).
QLabel* addDialogHeader(QVBoxLayout* column, QDialog* dialog, const QString& icon,
                        const QString& title, const QString& titleName);

} // namespace nv
