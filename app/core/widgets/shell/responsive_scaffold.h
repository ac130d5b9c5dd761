#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QList>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace nv {

class NavIconView;

// A destination row of the desktop sidebar (also the "Çıkış Yap" row). Checked means
// current: filled icon, white semi-bold text on the dark highlight (colors::darkBorder).
class SidebarItem : public QAbstractButton {
    Q_OBJECT
public:
    SidebarItem(const QString& text, QString icon, QString selectedIcon, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void focusInEvent(QFocusEvent* e) override;

private:
    QString icon_;
    QString selectedIcon_;
    bool keyboardFocus_ = false;
};

// The dark column of the wide layout: logo, studio switcher, the seven destinations and
// "Çıkış Yap" at the bottom.
class DesktopSidebar : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;

    DesktopSidebar(int currentIndex, std::function<void(int)> onSelect, std::function<void()> onSignOut,
                   QWidget* switcher, QWidget* parent = nullptr);

    void setCurrentIndex(int index);
    const QList<SidebarItem*>& items() const { return items_; }
    SidebarItem* signOutItem() const { return signOut_; }

private:
    QList<SidebarItem*> items_;
    SidebarItem* signOut_;
};

// The white bar above the content in the wide layout: the destination's title on the
// left, the user chip (when given) on the right.
class DesktopHeader : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHeight = 72;
    DesktopHeader(const QString& title, QWidget* trailing, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;

private:
    QLabel* title_;
};

// One entry of the bottom navigation bar: icon over label, a pill behind the icon
// when current.
class BottomNavItem : public QAbstractButton {
    Q_OBJECT
public:
    BottomNavItem(const QString& text, QString icon, QString selectedIcon, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    QString icon_;
    QString selectedIcon_;
    bool keyboardFocus_ = false;
};

// Whether a focus change came from the keyboard (focus rings are drawn only then).
bool isKeyboardFocusReason(Qt::FocusReason reason);

class BottomNavigationBar : public QFrame {
    Q_OBJECT
public:
    BottomNavigationBar(int currentIndex, std::function<void(int)> onSelect, QWidget* parent = nullptr);
    void setCurrentIndex(int index);
    const QList<BottomNavItem*>& items() const { return items_; }

private:
    QList<BottomNavItem*> items_;
};

// Lays the shell out by its width: from 800 pixels the sidebar beside a column of
// header, banner and screen; narrower a top bar, the banner, the screen and the bottom
// navigation (no switcher, no user chip, no sign-out).
class ResponsiveScaffold : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideBreakpoint = 800;
    // The smallest size the shell needs: a phone-like width, and the sidebar's height.
    static constexpr int kMinimumWidth = 320;
    static constexpr int kMinimumHeight = 560;

    struct Parts {
        QWidget* switcher = nullptr;       // sidebar, below the logo
        QWidget* notice = nullptr;         // above the banner in both layouts
        QWidget* banner = nullptr;         // above the screen in both layouts
        QWidget* headerTrailing = nullptr; // right side of the desktop header
        std::function<void()> onSignOut;
    };

    ResponsiveScaffold(int currentIndex, std::function<void(int)> onSelect, QWidget* body, Parts parts,
                       QWidget* parent = nullptr);

    int currentIndex() const { return index_; }
    void setCurrentIndex(int index);
    // Replaces the screen; the previous one is deleted.
    void setBody(QWidget* body);
    QWidget* body() const { return body_; }

    bool isWide() const { return wide_; }
    DesktopSidebar* sidebar() const { return sidebar_; }
    DesktopHeader* header() const { return header_; }
    QFrame* topBar() const { return topBar_; }
    BottomNavigationBar* bottomNavigation() const { return bottomNav_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void applyWidth(int width);
    QString titleOf(int index) const;

    int index_;
    bool wide_ = true;
    QWidget* body_ = nullptr;
    QVBoxLayout* content_;
    DesktopSidebar* sidebar_;
    DesktopHeader* header_;
    QFrame* topBar_;
    QLabel* topTitle_;
    BottomNavigationBar* bottomNav_;
};

} // namespace nv
