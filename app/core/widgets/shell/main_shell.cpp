/*
 * Assembles the main window's content around a ResponsiveScaffold from the Parts it is given. The
 * navigation index drives the body: scaffold selections and the Ctrl+number shortcuts only write
 * the index, and its changed signal leads to showIndex, which builds the screen from makeScreen
 * or, without one, a placeholder from makeEmptyDestination. The user value drives the chip's
 * visibility and contents, and an optional reachable value adds a ConnectionNotice. The switcher
 * and banner factories run once, in the constructor, with the shell as parent.
 */
#include "main_shell.h"

#include "core/config/app_colors.h"

#include "core/widgets/shell/connection_notice.h"
#include "core/widgets/shell/nav_destinations.h"
#include "core/widgets/shell/responsive_scaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

namespace nv {

namespace {

// The sentence under each destination's title until its screen arrives.
QString emptyText(int index) {
    // Indexes 0 to 5 each have their own sentence; every other index, negative ones included, gets
    // the settings sentence.
    switch (index) {
    case 0:
        return QStringLiteral(
            "Stüdyonuzun nakit durumu, gelir-gider özeti ve yaklaşan ödemeler burada görünecek.");
    case 1: return QStringLiteral("Oyun projeleriniz, bütçeleri ve aşamaları burada listelenecek.");
    case 2: return QStringLiteral("Harcamalarınız ve fişleri burada listelenecek.");
    case 3: return QStringLiteral("Mağaza satışları, hibeler ve yatırımlar burada listelenecek.");
    case 4: return QStringLiteral("Yazılım ve hizmet abonelikleriniz burada listelenecek.");
    case 5: return QStringLiteral("Ekip üyeleriniz ve maaş ödemeleri burada listelenecek.");
    default:
        return QStringLiteral("Stüdyo ayarları, ekip davetleri ve seçenek listeleri burada yönetilecek.");
    }
}

} // namespace

QWidget* makeEmptyDestination(int index, QWidget* parent) {
    const auto& dest = navDestinations();
    // The index is clamped for the item, so one past the end shows the last destination and a
    // negative one the first, while the unclamped index still picks the sentence and is stored as
    // destinationIndex.
    const NavDestinationItem& item = dest[qBound(0, index, int(dest.size()) - 1)];
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("emptyDestination"));
    view->setProperty("destinationIndex", index);
    view->setAttribute(Qt::WA_StyledBackground);
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(32, 32, 32, 32);
    // Stretches of 3 above and 4 below place the block a little above the vertical centre.
    col->addStretch(3);

    auto* badge = new QFrame(view);
    badge->setObjectName(QStringLiteral("emptyBadge"));
    badge->setFixedSize(80, 80);
    auto* bl = new QVBoxLayout(badge);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(new NavIconView(item.selectedIcon, colors::color(colors::accent), 36, badge), 0,
                  Qt::AlignCenter);
    col->addWidget(badge, 0, Qt::AlignHCenter);
    col->addSpacing(20);

    auto* title = new QLabel(item.label, view);
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setProperty("textStyle", "title");
    col->addWidget(title);
    col->addSpacing(8);
    auto* text = new QLabel(emptyText(index), view);
    text->setObjectName(QStringLiteral("emptyText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setMaximumWidth(440);
    text->setProperty("tone", "secondary");
    // Centred through stretches so the wrapped text keeps its height for the width.
    auto* textRow = new QHBoxLayout;
    textRow->addStretch(1);
    // Stretch 100 against 1 on each side gives the text nearly all the width, up to its 440 px
    // maximum.
    textRow->addWidget(text, 100);
    textRow->addStretch(1);
    col->addLayout(textRow);
    col->addStretch(4);
    return view;
}

MainShell::MainShell(Parts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
    // navigationIndex is dereferenced without further checks everywhere below, so it must be
    // given.
    Q_ASSERT(parts_.navigationIndex);
    setObjectName(QStringLiteral("mainShell"));
    // The shell itself holds the focus at first, so no control shows a focus ring
    // before the keyboard is used.
    setFocusPolicy(Qt::ClickFocus);
    chip_ = new UserChip(this);
    connect(chip_, &QAbstractButton::clicked, this, [this] {
        // editProfile is optional; without it a click on the chip does nothing.
        if (parts_.editProfile) parts_.editProfile(this);
    });

    ResponsiveScaffold::Parts sp;
    sp.switcher = parts_.makeSwitcher ? parts_.makeSwitcher(this) : nullptr;
    // The connection notice exists only when a reachable value is given; lastSynced may still be
    // null.
    if (parts_.reachable) notice_ = new ConnectionNotice(*parts_.reachable, parts_.lastSynced, this);
    sp.notice = notice_;
    sp.banner = parts_.makeBanner ? parts_.makeBanner(this) : nullptr;
    sp.headerTrailing = chip_;
    sp.onSignOut = parts_.signOut;
    const int index = currentIndex();
    // This first screen is parented to the shell, whereas later ones from showIndex are built
    // without a parent and handed to setBody.
    QWidget* screen = parts_.makeScreen ? parts_.makeScreen(index, this) : makeEmptyDestination(index, this);
    scaffold_ = new ResponsiveScaffold(
        index, [this](int i) { parts_.navigationIndex->set(i); }, screen, sp, this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(scaffold_);

    for (int i = 0; i < navDestinationCount(); ++i) {
        // Ctrl+1 selects the first destination, Ctrl+2 the second, and so on, each by setting the
        // index.
        auto* sc = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), this);
        sc->setObjectName(QStringLiteral("navShortcut%1").arg(i + 1));
        connect(sc, &QShortcut::activated, this, [this, i] { parts_.navigationIndex->set(i); });
    }

    connect(parts_.navigationIndex, &state::Observable::changed, this, &MainShell::showIndex);
    if (parts_.user) connect(parts_.user, &state::Observable::changed, this, &MainShell::showUser);
    // Called once so the chip matches the user before any change arrives; with no user value the
    // chip stays hidden.
    showUser();
}

void MainShell::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Focus goes to the shell only when nothing in the window has it, so a focus set before
    // showing is kept.
    if (!window()->focusWidget()) setFocus(Qt::OtherFocusReason);
}

// Out-of-range indexes clamp to the first or last destination, e.g. -1 becomes 0.
int MainShell::clamped(int index) const { return qBound(0, index, navDestinationCount() - 1); }

int MainShell::currentIndex() const { return clamped(parts_.navigationIndex->peek()); }

void MainShell::showIndex() {
    // The index only notifies on a real change: every change builds the screen afresh.
    const int index = currentIndex();
    scaffold_->setCurrentIndex(index);
    // Each navigation builds a fresh screen, so none of the previous screen's widget state carries
    // over.
    scaffold_->setBody(parts_.makeScreen ? parts_.makeScreen(index, nullptr) : makeEmptyDestination(index));
}

void MainShell::showUser() {
    const std::optional<UserChipInfo> info =
        parts_.user && !parts_.user->hasError() ? parts_.user->peek() : std::nullopt;
    chip_->setVisible(info.has_value());
    if (info) chip_->setInfo(*info);
}

} // namespace nv
