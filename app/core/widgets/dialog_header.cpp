/*
 * Helpers that give modal dialogs a shared layout. makeDialogColumn makes the dialog modal, sets
 * its minimum width and installs a padded vertical layout. addDialogHeader then adds a row with an
 * icon badge and a wrapping title to that column. makeIconBadge builds a fixed-size square frame
 * with a centred icon tinted by tone.
 */
#include "dialog_header.h"

#include "core/config/app_colors.h"
#include "material_icon.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace nv {

QVBoxLayout* makeDialogColumn(QDialog* dialog, int minimumWidth) {
    dialog->setModal(true);
    dialog->setMinimumWidth(minimumWidth);
    dialog->setProperty("dialog", true);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(28, 26, 28, 22);
    column->setSpacing(12);
    return column;
}

QFrame* makeIconBadge(const QString& icon, const char* tone, QWidget* parent, int size) {
    auto* badge = new QFrame(parent);
    badge->setObjectName(QStringLiteral("dialogBadge"));
    badge->setProperty("iconBadge", tone);
    badge->setFixedSize(size, size);
    // Any tone other than danger, success or warning, such as the "accent" used by the header,
    // falls back to the primary colour.
    QRgb color = colors::primary;
    if (qstrcmp(tone, "danger") == 0) color = colors::danger;
    else if (qstrcmp(tone, "success") == 0) color = colors::success;
    else if (qstrcmp(tone, "warning") == 0) color = colors::warning;
    auto* inner = new QHBoxLayout(badge);
    inner->setContentsMargins(0, 0, 0, 0);
    // The icon is 11/20 of the badge side, rounded down by integer division: 22 px in a 40 px
    // badge.
    inner->addWidget(makeIconLabel(icon, colors::color(color), size * 11 / 20, badge), 0, Qt::AlignCenter);
    return badge;
}

QLabel* addDialogHeader(QVBoxLayout* column, QDialog* dialog, const QString& icon, const QString& title,
                        const QString& titleName) {
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(makeIconBadge(icon, "accent", dialog));
    // The title label is returned to the caller. Stretch 1 gives it all the width left beside the
    // badge, and word wrap lets long titles break onto more lines.
    auto* label = new QLabel(title, dialog);
    label->setObjectName(titleName);
    label->setProperty("textStyle", "title");
    label->setWordWrap(true);
    head->addWidget(label, 1);
    column->addLayout(head);
    return label;
}

} // namespace nv
