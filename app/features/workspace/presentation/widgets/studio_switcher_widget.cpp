/*
 * Implements the sidebar studio switcher, its popup menu and the menu's rows. StudioSwitcherWidget
 * mirrors WorkspaceState's current workspace and workspace list through refresh, keeping a copy of
 * the list in studios_. A click, Return/Enter or Down builds a fresh StudioSwitcherMenu from that
 * copy. The menu makes one StudioMenuItem per studio, marks the current one, and emits chosen with
 * its id when an item is clicked; the switcher then closes the menu, calls selectWorkspace and
 * takes focus back. Each item paints its own highlight, check glyph, role badge and shortened
 * name.
 */
#include "studio_switcher_widget.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/material_icon.h"
#include "features/workspace/domain/workspace_roles.h"
#include "features/workspace/presentation/workspace_state.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace nv {

namespace {
// Name shown while there is no usable current workspace.
const QString kLoading = QStringLiteral("Stüdyo Yükleniyor...");

// Return is the main keyboard's key and Enter is the keypad's, so both are accepted.
bool isActivationKey(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }
} // namespace

// Upper-cases with the Turkish locale rather than QString::toUpper, which ignores locale, so the
// dotted and dotless i follow Turkish rules.
QString roleBadgeText(const QString& role) {
    return QLocale(QLocale::Turkish, QLocale::Turkey).toUpper(getRoleLabelTr(role));
}

// ---- StudioSwitcherWidget --------------------------------------------------------------

StudioSwitcherWidget::StudioSwitcherWidget(WorkspaceState& state, QWidget* parent)
    : QPushButton(parent), state_(state) {
    setObjectName(QStringLiteral("studioSwitcher"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Stüdyo değiştir"));
    setFixedHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 6, 10);
    row->setSpacing(8);

    auto* square = new QFrame(this);
    square->setObjectName(QStringLiteral("studioSwitcherSquare"));
    square->setFixedSize(34, 34);
    auto* sq = new QHBoxLayout(square);
    sq->setContentsMargins(0, 0, 0, 0);
    sq->addWidget(makeIconLabel(QStringLiteral("business"), colors::color(colors::white), 20, square), 0,
                  Qt::AlignCenter);
    row->addWidget(square);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("studioSwitcherName"));
    name_->setMinimumWidth(10);
    // The Ignored horizontal policy stops a long studio name from widening the sidebar. The text
    // is shortened by hand in refresh and resizeEvent instead.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(name_);
    auto* roleRow = new QHBoxLayout;
    roleRow->setContentsMargins(0, 0, 0, 0);
    roleRow->setSpacing(6);
    dot_ = new ColorDot(colors::color(colors::neutral), 6, this);
    dot_->setObjectName(QStringLiteral("studioSwitcherDot"));
    roleRow->addWidget(dot_, 0, Qt::AlignVCenter);
    role_ = new ColorText(QString(), colors::color(colors::neutral), this);
    role_->setObjectName(QStringLiteral("studioSwitcherRole"));
    roleRow->addWidget(role_, 1);
    texts->addLayout(roleRow);
    row->addLayout(texts, 1);

    row->addWidget(makeIconLabel(QStringLiteral("unfold_more"), colors::color(colors::textMuted), 18, this));
    // Makes every child QLabel ignore the mouse so clicks on the name, role or icons reach the
    // button underneath.
    for (QLabel* l : findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(this, &QPushButton::clicked, this, &StudioSwitcherWidget::openMenu);
    connect(&state_.currentWorkspace, &state::Observable::changed, this, &StudioSwitcherWidget::refresh);
    connect(&state_.userWorkspaces, &state::Observable::changed, this, &StudioSwitcherWidget::refresh);
    refresh();
}

StudioSwitcherWidget::~StudioSwitcherWidget() {
    if (menu_) delete menu_.data();
}

QString StudioSwitcherWidget::studioNameText() const { return fullName_; }
QString StudioSwitcherWidget::roleText() const { return role_->text(); }

void StudioSwitcherWidget::refresh() {
    // studios_ is replaced only by a loaded list without an error. Otherwise the previous list
    // stays and the menu still shows it.
    if (const auto* list = state_.userWorkspaces.peek().value(); list && !state_.userWorkspaces.hasError())
        studios_ = *list;
    const std::optional<WorkspaceModel> current =
        state_.currentWorkspace.hasError() ? std::nullopt : state_.currentWorkspace.peek();
    fullName_ = current ? current->studioName : kLoading;
    // With no workspace, the badge and dot use the "member" role's text and color.
    const QString role = current ? current->role : QStringLiteral("member");
    const QColor color = QColor::fromRgba(roleBadgeColor(role));
    role_->setText(roleBadgeText(role));
    role_->setColor(color);
    dot_->setColor(color);
    setAccessibleName(fullName_);
    setAccessibleDescription(role_->text());
    // Shortens the name to the label's current width, with a minimum of 10 px. Before the first
    // layout that width can be wrong, which is why resizeEvent shortens it again.
    name_->setText(name_->fontMetrics().elidedText(fullName_, Qt::ElideRight, qMax(10, name_->width())));
    name_->setToolTip(fullName_);
}

void StudioSwitcherWidget::resizeEvent(QResizeEvent* e) {
    QPushButton::resizeEvent(e);
    // The name is cut to the width it gets once laid out.
    QMetaObject::invokeMethod(
        this,
        [this] {
            name_->setText(
                name_->fontMetrics().elidedText(fullName_, Qt::ElideRight, qMax(10, name_->width())));
        },
        Qt::QueuedConnection);
}

void StudioSwitcherWidget::focusInEvent(QFocusEvent* e) {
    // Tab, Backtab and Popup focus count as keyboard focus. Popup covers the return from the menu,
    // since choose refocuses with PopupFocusReason.
    const bool keyboard = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                          e->reason() == Qt::PopupFocusReason;
    // The property is written only when its value changes, so AppTheme::setRole is not called on
    // every focus-in.
    if (property("keyboardFocus").toBool() != keyboard) {
        AppTheme::setRole(this, "keyboardFocus", keyboard);
    }
    QPushButton::focusInEvent(e);
}

void StudioSwitcherWidget::keyPressEvent(QKeyEvent* e) {
    // Return, Enter and Down open the menu directly. Other keys, Space included, go to
    // QPushButton, whose click reaches openMenu through the clicked connection.
    if (isActivationKey(e) || e->key() == Qt::Key_Down) {
        openMenu();
        return;
    }
    QPushButton::keyPressEvent(e);
}

StudioSwitcherMenu* StudioSwitcherWidget::openMenu() {
    // Any menu that is already open is scheduled for deletion. A new one is built every time, so
    // it reflects the current studios_ and the current id.
    if (menu_) menu_->deleteLater();
    const auto current = state_.currentWorkspace.hasError() ? std::nullopt : state_.currentWorkspace.peek();
    auto* menu = new StudioSwitcherMenu(studios_, current ? current->id : QString(), this);
    menu_ = menu;
    connect(menu, &StudioSwitcherMenu::chosen, this, &StudioSwitcherWidget::choose);
    // The menu is at least 288 px wide, or as wide as the switcher if that is wider.
    const int w = qMax(width(), 288);
    menu->setFixedWidth(w);
    menu->adjustSize();
    // Opens 6 px below the switcher and flips above it if it would pass the screen's usable
    // bottom. For example, a switcher at global y 900 with height 64 and a 300 px menu below a
    // bottom of 1040 gives 970 + 300 > 1040, so y becomes 900 − 300 − 6 = 594.
    QPoint at = mapToGlobal(QPoint(0, height() + 6));
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        if (at.y() + menu->height() > avail.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - menu->height() - 6);
    }
    menu->move(at);
    menu->show();
    return menu;
}

void StudioSwitcherWidget::choose(const QString& workspaceId) {
    // Closing the menu deletes it, because it sets WA_DeleteOnClose.
    if (menu_) menu_->close();
    state_.selectWorkspace(workspaceId);
    // Refocusing with PopupFocusReason makes focusInEvent mark the switcher as keyboard-focused.
    setFocus(Qt::PopupFocusReason);
}

// ---- StudioMenuItem --------------------------------------------------------------------

StudioMenuItem::StudioMenuItem(const WorkspaceModel& studio, bool current, QWidget* parent)
    : QAbstractButton(parent), id_(studio.id), current_(current), badge_(roleBadgeText(studio.role)),
      roleColor_(QColor::fromRgba(roleBadgeColor(studio.role))) {
    // The badge text and role color are computed once from the studio's role in the initializer
    // list and reused on every paint.
    setObjectName(QStringLiteral("studioMenuItem"));
    setText(studio.studioName);
    setAccessibleName(studio.studioName);
    setAccessibleDescription(badge_);
    setProperty("workspaceId", id_);
    setProperty("current", current_);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Every row asks for 42 px of height, and paintEvent centers its glyph, badge and name in that
// height.
QSize StudioMenuItem::sizeHint() const { return {220, 42}; }

void StudioMenuItem::enterEvent(QEnterEvent*) {
    setFocus(Qt::MouseFocusReason); // the pointer and the keyboard share one highlight
    update();
}

void StudioMenuItem::keyPressEvent(QKeyEvent* e) {
    // Return or Enter clicks the item, which makes the menu emit chosen. Space is left to
    // QAbstractButton.
    if (isActivationKey(e)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void StudioMenuItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps antialiased edges inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Focus and hover produce the same highlight, since enterEvent moves focus to the hovered
    // item.
    if (hasFocus() || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors::color(colors::darkRaised));
        p.drawRoundedRect(r, 8, 8);
    }
    // Check mark or empty circle.
    QFont icon(QStringLiteral("Material Icons"));
    icon.setPixelSize(18);
    p.setFont(icon);
    p.setPen(colors::color(current_ ? colors::accent : colors::textSecondary));
    // Draws a Material Icons ligature name as the glyph, centered in a 20 px slot that starts at x
    // 10.
    p.drawText(QRectF(10, 0, 20, height()), Qt::AlignCenter,
               current_ ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"));

    // Role badge on the right.
    QFont bf = font();
    bf.setPixelSize(10);
    bf.setWeight(QFont::Bold);
    bf.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    const QFontMetrics bfm(bf);
    // The badge is the text width plus 14 px (7 px on each side) wide, 20 px tall, and ends 10 px
    // from the right edge. At a height of 42 it starts at y (42 − 20) / 2 = 11.
    const int bw = bfm.horizontalAdvance(badge_) + 14;
    const QRectF badge(width() - 10 - bw, (height() - 20) / 2.0, bw, 20);
    QColor tint = roleColor_;
    tint.setAlphaF(0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(badge, 6, 6);
    p.setFont(bf);
    // The badge text is the role color lightened, by 125 on the current studio and 115 on the
    // others.
    p.setPen(roleColor_.lighter(current_ ? 125 : 115));
    p.drawText(badge, Qt::AlignCenter, badge_);

    // The studio name, cut to the room left.
    QFont nf = font();
    nf.setPixelSize(14);
    nf.setWeight(current_ ? QFont::Bold : QFont::Normal);
    p.setFont(nf);
    p.setPen(colors::color(current_ ? colors::white : colors::slate::s300));
    // The name runs from x 38, just past the glyph slot, to 10 px before the badge, and is
    // shortened to fit that width.
    const QRectF nameRect(38, 0, badge.left() - 38 - 10, height());
    p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(nf).elidedText(text(), Qt::ElideRight, int(nameRect.width())));
}

// ---- StudioSwitcherMenu ----------------------------------------------------------------

StudioSwitcherMenu::StudioSwitcherMenu(const QList<WorkspaceModel>& studios, const QString& currentId,
                                       QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("studioSwitcherMenu"));
    // With a translucent background, only the styled inner panel paints, not the frameless popup
    // window.
    setAttribute(Qt::WA_TranslucentBackground);
    // The menu is deleted whenever it closes, whether by choose, Escape or a click outside the
    // Qt::Popup.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("studioMenuPanel"));
    outer->addWidget(panel);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(6, 10, 6, 6);
    col->setSpacing(2);
    heading_ = new QLabel(QStringLiteral("STÜDYOLARINIZ"), panel);
    heading_->setObjectName(QStringLiteral("studioMenuHeading"));
    col->addWidget(heading_);
    for (const WorkspaceModel& w : studios) {
        auto* item = new StudioMenuItem(w, w.id == currentId, panel);
        const QString id = w.id;
        // Each connection captures its own copy of the id, so the emitted id does not depend on
        // the loop variable.
        connect(item, &QAbstractButton::clicked, this, [this, id] { emit chosen(id); });
        items_ << item;
        col->addWidget(item);
    }
}

void StudioSwitcherMenu::showEvent(QShowEvent* e) {
    QFrame::showEvent(e);
    // Focus starts on the current studio's item, or on the first item if none is current. With no
    // items the frame takes focus so its arrow and Escape keys still work.
    StudioMenuItem* start = items_.isEmpty() ? nullptr : items_.first();
    for (StudioMenuItem* i : items_)
        if (i->isCurrent()) start = i;
    if (start) start->setFocus(Qt::PopupFocusReason);
    else setFocus(Qt::PopupFocusReason);
}

// Focus wraps around. With 3 items, Down from index 2 gives (2 + 1 + 3) % 3 = 0, and Up from 0
// gives 2. With no item focused, Down goes to the first item and Up to the last.
void StudioSwitcherMenu::moveFocus(int delta) {
    if (items_.isEmpty()) return;
    int at = -1;
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i]->hasFocus()) at = i;
    const int next = at < 0 ? (delta > 0 ? 0 : int(items_.size()) - 1)
                            : (at + delta + int(items_.size())) % int(items_.size());
    items_[next]->setFocus(Qt::TabFocusReason);
}

void StudioSwitcherMenu::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Down:
    case Qt::Key_Tab: moveFocus(1); return;
    case Qt::Key_Up:
    case Qt::Key_Backtab: moveFocus(-1); return;
    case Qt::Key_Escape: close(); return;
    default: QFrame::keyPressEvent(e);
    }
}

} // namespace nv
