/*
 * Turns a user's e-mail and profile into the chip's texts and shows them in a clickable header
 * button. userChipInfo picks the initials, name and second line, each with a fallback. UserChip
 * lays out an avatar label, name and e-mail labels and an edit icon, and setInfo refreshes them.
 * Its key and focus handlers add Enter activation and a "keyboardFocus" style role.
 */
#include "user_chip.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/shell/responsive_scaffold.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace nv {

UserChipInfo userChipInfo(const std::optional<QString>& email, const std::optional<QString>& profileName,
                          const std::optional<QString>& profileInitials) {
    const QString mail = email.value_or(QString());
    UserChipInfo info;
    // Without profile initials, an e-mail gives its upper-cased first letter, and a missing or
    // empty e-mail gives "U".
    if (profileInitials && !profileInitials->isEmpty()) info.initials = *profileInitials;
    else info.initials = mail.isEmpty() ? QStringLiteral("U") : mail.left(1).toUpper();
    if (profileName && !profileName->isEmpty()) info.name = *profileName;
    else info.name = mail.isEmpty() ? QStringLiteral("Kullanıcı") : mail;
    // The e-mail appears as a second line only when it differs from the name. With no profile, the
    // name is the e-mail itself, so the second line stays empty.
    if (!mail.isEmpty() && mail != info.name) info.secondLine = mail;
    return info;
}

UserChip::UserChip(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("userChip"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Profili Düzenle"));
    setAccessibleName(QStringLiteral("Profili Düzenle"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 10, 6);
    row->setSpacing(10);

    avatar_ = new QLabel(this);
    avatar_->setObjectName(QStringLiteral("userChipAvatar"));
    avatar_->setFixedSize(38, 38);
    avatar_->setAlignment(Qt::AlignCenter);
    row->addWidget(avatar_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->setContentsMargins(0, 0, 0, 0);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("userChipName"));
    email_ = new QLabel(this);
    email_->setObjectName(QStringLiteral("userChipEmail"));
    texts->addStretch(1);
    texts->addWidget(name_);
    texts->addWidget(email_);
    texts->addStretch(1);
    row->addLayout(texts);

    row->addWidget(makeIconLabel(QStringLiteral("edit"), colors::color(colors::textMuted), 16, this));
    // The labels let clicks pass through, so a press anywhere on the chip reaches the button.
    for (QLabel* l : findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Starts with empty texts: a blank avatar and name, and a hidden e-mail line.
    setInfo({});
}

void UserChip::setInfo(const UserChipInfo& info) {
    info_ = info;
    avatar_->setText(info.initials);
    name_->setText(info.name);
    email_->setText(info.secondLine);
    // Hiding the empty e-mail label lets the name sit centred between the two stretches.
    email_->setVisible(!info.secondLine.isEmpty());
    setAccessibleDescription(info.name);
    // sizeHint follows the layout, so changed texts must trigger a new geometry request.
    updateGeometry();
}

QSize UserChip::sizeHint() const { return layout()->sizeHint(); }

void UserChip::focusInEvent(QFocusEvent* e) {
    const bool keyboard = isKeyboardFocusReason(e->reason());
    // Skips the role change when the property already matches how focus arrived.
    if (property("keyboardFocus").toBool() != keyboard) {
        AppTheme::setRole(this, "keyboardFocus", keyboard);
    }
    QPushButton::focusInEvent(e);
}

void UserChip::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(e);
}

} // namespace nv
