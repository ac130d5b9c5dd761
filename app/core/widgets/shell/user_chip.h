#pragma once

#include <QPushButton>
#include <QString>

#include <optional>

class QLabel;

namespace nv {

// What the header's user chip shows.
struct UserChipInfo {
    QString initials;
    QString name;
    QString secondLine; // the e-mail, or empty when it is missing or equals the name

    bool operator==(const UserChipInfo&) const = default;
};

// The chip's texts for a signed-in user. With a profile its display name and initials
// are used; without one the e-mail's first letter (or "U") and the e-mail (or
// "Kullanıcı").
UserChipInfo userChipInfo(const std::optional<QString>& email, const std::optional<QString>& profileName,
                          const std::optional<QString>& profileInitials);

// The avatar, name, e-mail and edit mark on the right of the desktop header. A button:
// click, Space or Enter opens the profile dialog.
class UserChip : public QPushButton {
    Q_OBJECT
public:
    explicit UserChip(QWidget* parent = nullptr);

    void setInfo(const UserChipInfo& info);
    const UserChipInfo& info() const { return info_; }

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    UserChipInfo info_;
    QLabel* avatar_;
    QLabel* name_;
    QLabel* email_;
};

} // namespace nv
