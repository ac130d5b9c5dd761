#include "dialog_header.h"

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
    dialog->setStyleSheet(QStringLiteral("#%1 { background: white; }").arg(dialog->objectName()));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(28, 26, 28, 22);
    column->setSpacing(12);
    return column;
}

QLabel* addDialogHeader(QVBoxLayout* column, QDialog* dialog, const QString& icon, const QString& title,
                        const QString& titleName) {
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* badge = new QFrame(dialog);
    badge->setObjectName(QStringLiteral("dialogBadge"));
    badge->setFixedSize(40, 40);
    badge->setStyleSheet(QStringLiteral("#dialogBadge { background: #EEF2FF; border-radius: 10px; }"));
    auto* inner = new QHBoxLayout(badge);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(makeIconLabel(icon, QColor(0x4F46E5), 22, badge), 0, Qt::AlignCenter);
    head->addWidget(badge);
    auto* label = new QLabel(title, dialog);
    label->setObjectName(titleName);
    label->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    head->addWidget(label, 1);
    column->addLayout(head);
    return label;
}

} // namespace nv
