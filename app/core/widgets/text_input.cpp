/*
 * Adds two behaviours to a QLineEdit. capitalizeWords upper-cases the first letter of each word as
 * it is typed, using Turkish case rules. addPasswordToggle masks the text and adds a trailing
 * action that switches between hidden and shown, swapping its icon and tooltip.
 */
#include "text_input.h"

#include "core/config/app_colors.h"
#include "material_icon.h"

#include <QAction>
#include <QLineEdit>
#include <QLocale>

namespace nv {

void capitalizeWords(QLineEdit* edit) {
    // textEdited fires only for user edits, so the setText below does not re-enter this handler.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const int cursor = edit->cursorPosition();
        if (cursor <= 0 || cursor > text.size()) return;
        const QChar typed = text.at(cursor - 1);
        // Only the character just before the cursor is checked: a lowercase letter typed at the
        // start or after a space is raised. Letters pasted or typed mid-word are left alone.
        const bool wordStart = cursor == 1 || text.at(cursor - 2).isSpace();
        if (!wordStart || !typed.isLower()) return;
        // The Turkish locale raises "i" to "İ" rather than "I".
        static const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
        QString changed = text;
        changed.replace(cursor - 1, 1, turkish.toUpper(QString(typed)));
        edit->setText(changed);
        // setText moves the cursor to the end, so its old position is restored.
        edit->setCursorPosition(cursor);
    });
}

void addPasswordToggle(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    const QColor grey = colors::color(colors::textSecondary);
    auto* toggle =
        edit->addAction(materialIcon(QStringLiteral("visibility"), grey, 18), QLineEdit::TrailingPosition);
    toggle->setObjectName(edit->objectName() + QStringLiteral("Toggle"));
    toggle->setToolTip(QStringLiteral("Şifreyi göster"));
    QObject::connect(toggle, &QAction::triggered, edit, [edit, toggle, grey] {
        const bool hidden = edit->echoMode() == QLineEdit::Password;
        edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        toggle->setIcon(
            materialIcon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), grey, 18));
        toggle->setToolTip(hidden ? QStringLiteral("Şifreyi gizle") : QStringLiteral("Şifreyi göster"));
    });
}

} // namespace nv
