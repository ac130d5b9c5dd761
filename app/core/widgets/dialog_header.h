#pragma once

#include <QString>

class QDialog;
class QFrame;
class QLabel;
class QLayout;
class QVBoxLayout;
class QWidget;

namespace nv {

// The look every dialog shares: a white surface with one column, and a header row of
// an icon badge (indigo on a soft indigo square) beside a bold title.
QVBoxLayout* makeDialogColumn(QDialog* dialog, int minimumWidth = 440);
// Adds the header row to `column`; answers the title label (object name `titleName`).
QLabel* addDialogHeader(QVBoxLayout* column, QDialog* dialog, const QString& icon, const QString& title,
                        const QString& titleName);
// A rounded square with an icon in the tone's colour: "accent", "danger", "success",
// "warning".
QFrame* makeIconBadge(const QString& icon, const char* tone, QWidget* parent, int size = 40);

} // namespace nv
