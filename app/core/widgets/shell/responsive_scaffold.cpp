/*
 * Builds the shell's wide and narrow layouts and switches between them by width.
 * ResponsiveScaffold puts a DesktopSidebar beside a column that holds a DesktopHeader, a top bar,
 * the optional notice and banner, the body and a BottomNavigationBar. applyWidth shows either the
 * sidebar and header or the top bar and bottom bar. Both navigations hold one checkable item per
 * navDestinations entry, and a click only reports its index through onSelect. Checked items and
 * titles change only when the owner calls setCurrentIndex, which updates both navigations and both
 * titles together.
 */
#include "responsive_scaffold.h"

#include "core/config/app_colors.h"
#include "core/widgets/app_logo.h"
#include "core/widgets/shell/nav_destinations.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace nv {

namespace {
const QColor kSidebarText = colors::color(colors::textMuted);
const QColor kSidebarHover = colors::color(colors::slate::s300);
const QColor kHighlight = colors::color(colors::darkBorder);
const QColor kAccent = colors::color(colors::accent);
const QColor kAccentDark = colors::color(colors::primary);
const QColor kAccentLight = colors::color(colors::focusRing);

// Return and Enter click the item. Space keeps QAbstractButton's own press-and-release handling.
bool isActivationKey(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }
} // namespace

// Tab, Backtab and shortcut focus count as keyboard focus, and every other reason does not. A
// mouse click therefore never leaves a focus ring.
bool isKeyboardFocusReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

// ---- SidebarItem -----------------------------------------------------------------------

SidebarItem::SidebarItem(const QString& text, QString icon, QString selectedIcon, QWidget* parent)
    : QAbstractButton(parent), icon_(std::move(icon)), selectedIcon_(std::move(selectedIcon)) {
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With the enter and leave overrides, this keeps the underMouse() hover background in step
    // with the pointer.
    setAttribute(Qt::WA_Hover);
}

QSize SidebarItem::sizeHint() const { return {200, 42}; }

void SidebarItem::keyPressEvent(QKeyEvent* e) {
    if (isActivationKey(e)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void SidebarItem::focusInEvent(QFocusEvent* e) {
    // Recorded at each focus-in and kept until the next one. The ring also needs hasFocus(), so it
    // disappears when focus leaves.
    keyboardFocus_ = isKeyboardFocusReason(e->reason());
    QAbstractButton::focusInEvent(e);
}

void SidebarItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edges of the rounded rect inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool current = isChecked();
    if (current) {
        p.setPen(Qt::NoPen);
        p.setBrush(kHighlight);
        p.drawRoundedRect(r, 10, 10);
        // A short accent bar marks the current entry at a glance.
        p.setBrush(kAccent);
        // The bar is 3 pixels wide and 18 tall, centred vertically: in the 42-pixel item it spans
        // y 12 to 30.
        p.drawRoundedRect(QRectF(0, height() / 2.0 - 9, 3, 18), 1.5, 1.5);
    } else if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        // Hovered or pressed entries that are not current get a translucent slate fill (alpha 140
        // of 255).
        p.setBrush(QColor(30, 41, 59, 140));
        p.drawRoundedRect(r, 10, 10);
    }
    if (hasFocus() && keyboardFocus_) {
        p.setPen(QPen(colors::color(colors::indigo::s400), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 9, 9);
    }
    // The text is white when current, lighter under the mouse and muted otherwise. Only the
    // current entry gets the lighter accent on its icon.
    const QColor fg = current ? colors::color(colors::white) : (underMouse() ? kSidebarHover : kSidebarText);
    const QColor iconColor = current ? kAccentLight : fg;
    // The 20-pixel icon sits at x 14. The text starts at x 48 and ends 8 pixels before the right
    // edge, elided with "…" when it does not fit.
    paintNavIcon(p, QRectF(14, (height() - 20) / 2.0, 20, 20), current ? selectedIcon_ : icon_, iconColor);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(current ? QFont::DemiBold : QFont::Medium);
    p.setFont(f);
    p.setPen(fg);
    const QRect textRect(48, 0, width() - 56, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(text(), Qt::ElideRight, textRect.width()));
}

// ---- DesktopSidebar --------------------------------------------------------------------

DesktopSidebar::DesktopSidebar(int currentIndex, std::function<void(int)> onSelect,
                               std::function<void()> onSignOut, QWidget* switcher, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("desktopSidebar"));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_StyledBackground);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 24, 14, 16);
    col->setSpacing(0);

    auto* logoRow = new QHBoxLayout;
    logoRow->setContentsMargins(8, 0, 0, 0);
    logoRow->addWidget(new AppLogo(38, 20, this));
    logoRow->addStretch(1);
    col->addLayout(logoRow);
    col->addSpacing(24);
    // The switcher is optional. Reparenting puts it under the sidebar, so Qt deletes it with the
    // sidebar.
    if (switcher) {
        switcher->setParent(this);
        col->addWidget(switcher);
        col->addSpacing(20);
    }

    const auto& dest = navDestinations();
    for (int i = 0; i < dest.size(); ++i) {
        auto* item = new SidebarItem(dest[i].label, dest[i].icon, dest[i].selectedIcon, this);
        item->setObjectName(QStringLiteral("navItem%1").arg(i));
        item->setCheckable(true);
        // The tooltip shows the one-based number: index 0 shows "Ctrl+1".
        item->setToolTip(QStringLiteral("%1  (Ctrl+%2)").arg(dest[i].label).arg(i + 1));
        // The index decides what is checked; a click only asks for it.
        connect(item, &QAbstractButton::clicked, this, [this, i, item, onSelect] {
            // QAbstractButton toggles a checkable button before emitting clicked, so this flips it
            // back. If onSelect never calls setCurrentIndex, the item stays as it was.
            item->setChecked(!item->isChecked());
            if (onSelect) onSelect(i);
        });
        items_ << item;
        col->addWidget(item);
        col->addSpacing(3);
    }
    col->addStretch(1);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("sidebarDivider"));
    col->addWidget(divider);
    col->addSpacing(12);
    // The sign-out row uses the same icon for both states and is not checkable, so it is never
    // painted as current.
    signOut_ = new SidebarItem(QStringLiteral("Çıkış Yap"), QStringLiteral("logout"),
                               QStringLiteral("logout"), this);
    signOut_->setObjectName(QStringLiteral("signOutItem"));
    connect(signOut_, &QAbstractButton::clicked, this, [onSignOut] {
        if (onSignOut) onSignOut();
    });
    col->addWidget(signOut_);
    // An index outside 0…6 leaves every item unchecked.
    setCurrentIndex(currentIndex);
}

void DesktopSidebar::setCurrentIndex(int index) {
    // For an index in range exactly one item ends up checked, and for any other index none does.
    for (int i = 0; i < items_.size(); ++i) items_[i]->setChecked(i == index);
}

// ---- DesktopHeader ---------------------------------------------------------------------

DesktopHeader::DesktopHeader(const QString& title, QWidget* trailing, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("desktopHeader"));
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(32, 0, 24, 1);
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("headerTitle"));
    row->addWidget(title_, 1);
    if (trailing) {
        // The trailing widget, such as the user chip, becomes a child of the header and is
        // right-aligned after the stretching title.
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

void DesktopHeader::setTitle(const QString& title) { title_->setText(title); }
QString DesktopHeader::title() const { return title_->text(); }

// ---- Bottom navigation -----------------------------------------------------------------

BottomNavItem::BottomNavItem(const QString& text, QString icon, QString selectedIcon, QWidget* parent)
    : QAbstractButton(parent), icon_(std::move(icon)), selectedIcon_(std::move(selectedIcon)) {
    setText(text);
    setAccessibleName(text);
    setToolTip(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setCheckable(true);
    // Expanding in both directions, together with stretch 1 in the bar's row, gives every item an
    // equal share of the width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize BottomNavItem::sizeHint() const { return {72, 64}; }
QSize BottomNavItem::minimumSizeHint() const { return {40, 56}; }

void BottomNavItem::keyPressEvent(QKeyEvent* e) {
    if (isActivationKey(e)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void BottomNavItem::focusInEvent(QFocusEvent* e) {
    keyboardFocus_ = isKeyboardFocusReason(e->reason());
    QAbstractButton::focusInEvent(e);
}

void BottomNavItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool current = isChecked();
    const QColor fg = current ? kAccentDark : colors::color(colors::textSecondary);
    // The pill is 56 wide, or the item's width minus 8 when the item is narrower: a 40-pixel item
    // gets a 32-pixel pill.
    const qreal pillW = qMin(56.0, width() - 8.0);
    const QRectF pill((width() - pillW) / 2.0, 8, pillW, 30);
    if (current) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors::color(colors::accentSoft));
        p.drawRoundedRect(pill, 15, 15);
    }
    if (hasFocus() && keyboardFocus_) {
        p.setPen(QPen(kAccentLight, 1.5));
        p.setBrush(Qt::NoBrush);
        // The focus ring is drawn one pixel outside the pill, with a radius one larger so it
        // follows the pill's curve.
        p.drawRoundedRect(pill.adjusted(-1, -1, 1, 1), 16, 16);
    }
    // The 22-pixel icon is centred on the pill, whose centre is at y 23.
    paintNavIcon(p, QRectF(width() / 2.0 - 11, pill.center().y() - 11, 22, 22),
                 current ? selectedIcon_ : icon_, fg);
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(current ? QFont::DemiBold : QFont::Medium);
    p.setFont(f);
    p.setPen(fg);
    // The label starts 4 pixels below the pill's bottom (y 38), at y 42, and is 16 pixels tall.
    const QRect textRect(2, int(pill.bottom()) + 4, width() - 4, 16);
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(f).elidedText(text(), Qt::ElideRight, textRect.width()));
}

BottomNavigationBar::BottomNavigationBar(int currentIndex, std::function<void(int)> onSelect, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("bottomNavigation"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(68);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 1, 4, 2);
    row->setSpacing(0);
    const auto& dest = navDestinations();
    for (int i = 0; i < dest.size(); ++i) {
        auto* item = new BottomNavItem(dest[i].label, dest[i].icon, dest[i].selectedIcon, this);
        item->setObjectName(QStringLiteral("bottomNavItem%1").arg(i));
        // As in the sidebar, this undoes the automatic toggle so that only setCurrentIndex decides
        // what is checked.
        connect(item, &QAbstractButton::clicked, this, [i, item, onSelect] {
            item->setChecked(!item->isChecked());
            if (onSelect) onSelect(i);
        });
        items_ << item;
        row->addWidget(item, 1);
    }
    setCurrentIndex(currentIndex);
}

void BottomNavigationBar::setCurrentIndex(int index) {
    for (int i = 0; i < items_.size(); ++i) items_[i]->setChecked(i == index);
}

// ---- ResponsiveScaffold ----------------------------------------------------------------

ResponsiveScaffold::ResponsiveScaffold(int currentIndex, std::function<void(int)> onSelect, QWidget* body,
                                       Parts parts, QWidget* parent)
    : QWidget(parent), index_(currentIndex) {
    setObjectName(QStringLiteral("responsiveScaffold"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The sidebar receives a copy of onSelect. The bottom bar, built later, receives the moved
    // original, so moving it earlier would leave the sidebar with an empty function.
    sidebar_ = new DesktopSidebar(currentIndex, onSelect, parts.onSignOut, parts.switcher, this);
    row->addWidget(sidebar_);

    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("shellContent"));
    content_ = new QVBoxLayout(column);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    // Both titles start from the destination's label, or from an empty string when the index is
    // out of range.
    header_ = new DesktopHeader(titleOf(currentIndex), parts.headerTrailing, column);
    content_->addWidget(header_);

    topBar_ = new QFrame(column);
    topBar_->setObjectName(QStringLiteral("topBar"));
    topBar_->setProperty("appBar", true);
    topBar_->setFixedHeight(56);
    auto* tb = new QHBoxLayout(topBar_);
    tb->setContentsMargins(16, 0, 16, 1);
    topTitle_ = new QLabel(titleOf(currentIndex), topBar_);
    topTitle_->setObjectName(QStringLiteral("topBarTitle"));
    topTitle_->setProperty("appBarTitle", true);
    tb->addWidget(topTitle_, 1);
    content_->addWidget(topBar_);

    // The column runs header, top bar, notice, banner, body and bottom navigation. Only one of the
    // header and the top bar is visible at a time.
    if (parts.notice) {
        parts.notice->setParent(column);
        content_->addWidget(parts.notice);
    }
    if (parts.banner) {
        parts.banner->setParent(column);
        content_->addWidget(parts.banner);
    }
    // A null body is replaced by an empty widget, so setBody always finds a slot in the layout to
    // swap.
    body_ = body ? body : new QWidget(column);
    body_->setParent(column);
    content_->addWidget(body_, 1);

    bottomNav_ = new BottomNavigationBar(currentIndex, std::move(onSelect), column);
    content_->addWidget(bottomNav_);
    row->addWidget(column, 1);
    // Set here so the layout does not impose the wide layout's minimum: below 800 pixels
    // the narrow layout takes over, which fits any window width down to this.
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // Applies the current width once here. resizeEvent re-applies it on every later size change.
    applyWidth(width());
}

QString ResponsiveScaffold::titleOf(int index) const {
    const auto& dest = navDestinations();
    // Out-of-range indices give an empty title instead of reading past the list.
    return index >= 0 && index < dest.size() ? dest[index].label : QString();
}

// The index is not checked. An out-of-range value unchecks every item and clears both titles.
void ResponsiveScaffold::setCurrentIndex(int index) {
    index_ = index;
    sidebar_->setCurrentIndex(index);
    bottomNav_->setCurrentIndex(index);
    header_->setTitle(titleOf(index));
    topTitle_->setText(titleOf(index));
}

void ResponsiveScaffold::setBody(QWidget* body) {
    // A null screen becomes an empty, parentless widget. It is reparented just below.
    if (!body) body = new QWidget;
    // The old body's position is taken before the swap, so the new screen lands in the same place,
    // between the banner and the bottom navigation.
    const int at = content_->indexOf(body_);
    QWidget* old = body_;
    body_ = body;
    body_->setParent(old->parentWidget());
    content_->insertWidget(at, body_, 1);
    content_->removeWidget(old);
    // deleteLater defers deletion to the event loop, so setBody may be called from code running
    // inside the old screen.
    old->hide();
    old->deleteLater();
    // A widget that has been reparented stays hidden until shown, so show() is needed after
    // setParent.
    body_->show();
}

void ResponsiveScaffold::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    applyWidth(e->size().width());
}

void ResponsiveScaffold::applyWidth(int width) {
    // For example, a width of 799 gives the narrow layout and 800 gives the wide one.
    wide_ = width >= kWideBreakpoint;
    sidebar_->setVisible(wide_);
    header_->setVisible(wide_);
    topBar_->setVisible(!wide_);
    bottomNav_->setVisible(!wide_);
}

} // namespace nv
