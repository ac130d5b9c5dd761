/*
 * Shows one card per pending invitation of the signed-in user, each with accept and decline
 * buttons. rebuild follows the myPendingInvitations observable, recreating all cards and hiding
 * the banner when no list is available or the list is empty. refreshBusy follows the action
 * controller's keyStatus, disabling a card's buttons while its answer is in flight and spinning
 * the button recorded in pressed_. accept and decline record the pressed button, await the
 * controller and show a notice on success, while placeActions moves each card's buttons according
 * to the banner width.
 */
#include "pending_invitations_banner.h"

#include "core/config/app_colors.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/notice.h"
#include "core/widgets/spinner_button.h"
#include "features/workspace/domain/workspace_roles.h"
#include "features/workspace/presentation/widgets/studio_switcher_widget.h"
#include "features/workspace/presentation/workspace_action_controller.h"
#include "features/workspace/presentation/workspace_state.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace nv {

// Example: a studio named Atlas gives "Atlas" in double quotes followed by the joined message.
QString PendingInvitationsBanner::acceptedMessage(const QString& studioName) {
    return u'"' + studioName + QStringLiteral("\" stüdyosuna başarıyla katıldınız!");
}

QString PendingInvitationsBanner::invitedText(const QString& invitedByEmail) {
    return invitedByEmail + QStringLiteral(" sizi bu stüdyoya davet etti. Projelerde ve finansal süreçlerde "
                                           "birlikte çalışmak için daveti kabul edebilirsiniz.");
}

// The constructor ends with rebuild so the banner reflects the current state at once and starts
// hidden when there is nothing to show.
PendingInvitationsBanner::PendingInvitationsBanner(WorkspaceState& state, WorkspaceActionController& actions,
                                                   QWidget* parent)
    : QWidget(parent), state_(state), actions_(actions) {
    setObjectName(QStringLiteral("pendingInvitationsBanner"));
    list_ = new QVBoxLayout(this);
    list_->setContentsMargins(24, 16, 24, 0);
    list_->setSpacing(10);
    connect(&state_.myPendingInvitations, &state::Observable::changed, this,
            &PendingInvitationsBanner::rebuild);
    connect(&actions_.keyStatus, &state::Observable::changed, this, &PendingInvitationsBanner::refreshBusy);
    rebuild();
}

// Walks list_ in order and keeps only frame widgets, so the result follows the invitation list
// order.
QList<QFrame*> PendingInvitationsBanner::cards() const {
    QList<QFrame*> out;
    for (int i = 0; i < list_->count(); ++i)
        if (auto* f = qobject_cast<QFrame*>(list_->itemAt(i)->widget())) out << f;
    return out;
}

void PendingInvitationsBanner::rebuild() {
    // Old cards are hidden at once but deleted through deleteLater, leaving the actual deletion to
    // the event loop.
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // buttons_ points into the cards being discarded, so it is cleared before new cards refill it.
    buttons_.clear();
    const auto value = state_.myPendingInvitations.valueOr({});
    const QList<UserPendingInvitation>* invitations = value.value();
    // A null pointer (no list available) and an empty list both hide the banner, so it takes no
    // space in either case.
    if (!invitations || invitations->isEmpty()) {
        hide();
        return;
    }
    for (const UserPendingInvitation& inv : *invitations) list_->addWidget(makeCard(inv));
    // New cards pick up answers still in flight, e.g. a rebuild that lands during an accept keeps
    // that card's buttons disabled and the accept button spinning.
    refreshBusy();
    show();
}

// Column 0 holds the icon across two rows and column 1 the texts, stretched to take spare width;
// the action buttons are placed by placeActions using the banner's current width.
QFrame* PendingInvitationsBanner::makeCard(const UserPendingInvitation& inv) {
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("invitationCard"));
    card->setProperty("invitationId", inv.invitationId);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(16, 14, 16, 14);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);
    grid->addWidget(makeCardIcon(card), 0, 0, 2, 1, Qt::AlignTop);
    grid->addLayout(makeCardTexts(inv, card), 0, 1);
    grid->setColumnStretch(1, 1);
    makeCardActions(inv, card);
    placeActions(card, width());
    return card;
}

QWidget* PendingInvitationsBanner::makeCardIcon(QFrame* card) {
    auto* iconBox = new QFrame(card);
    iconBox->setObjectName(QStringLiteral("invitationIcon"));
    iconBox->setFixedSize(44, 44);
    auto* il = new QHBoxLayout(iconBox);
    il->setContentsMargins(0, 0, 0, 0);
    il->addWidget(
        makeIconLabel(QStringLiteral("mark_email_unread"), colors::color(colors::primary), 22, iconBox), 0,
        Qt::AlignCenter);
    return iconBox;
}

QLayout* PendingInvitationsBanner::makeCardTexts(const UserPendingInvitation& inv, QFrame* card) {
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* studio = new QLabel(inv.studioName, card);
    studio->setObjectName(QStringLiteral("invitationStudio"));
    titleRow->addWidget(studio);
    auto* badge = new Badge(roleBadgeText(inv.role), colors::argb(roleBannerBadgeColor(inv.role)), card);
    badge->setObjectName(QStringLiteral("invitationRole"));
    titleRow->addWidget(badge, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto* text = new QLabel(invitedText(inv.invitedByEmail), card);
    text->setObjectName(QStringLiteral("invitationText"));
    text->setWordWrap(true);
    texts->addWidget(text);
    return texts;
}

void PendingInvitationsBanner::makeCardActions(const UserPendingInvitation& inv, QFrame* card) {
    auto* actions = new QWidget(card);
    actions->setObjectName(QStringLiteral("invitationActions"));
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* decline = new SpinnerButton(QStringLiteral("Reddet"), actions);
    decline->setObjectName(QStringLiteral("declineInvitation"));
    decline->setProperty("variant", "outline");
    decline->setProperty("buttonSize", "small");
    decline->setIcon(materialIcon(QStringLiteral("close"), colors::color(colors::textBody), 18));
    auto* accept = new SpinnerButton(QStringLiteral("Kabul Et ve Katıl"), actions);
    accept->setObjectName(QStringLiteral("acceptInvitation"));
    accept->setProperty("variant", "success");
    accept->setProperty("buttonSize", "small");
    accept->setIcon(materialIcon(QStringLiteral("check_circle"), colors::color(colors::white), 18));
    row->addWidget(decline);
    row->addWidget(accept);
    // The lambdas copy the invitation, so a click hands its full data to accept or decline.
    connect(accept, &QPushButton::clicked, this, [this, inv] { this->accept(inv); });
    connect(decline, &QPushButton::clicked, this, [this, inv] { this->decline(inv); });
    // Keyed by invitation id; a second card with the same id would replace the first card's entry,
    // leaving its buttons out of refreshBusy.
    buttons_.insert(inv.invitationId, {accept, decline});
}

// Records the chosen placement in the wide property and returns early when it is unchanged; a new
// card has no such property yet, so its first call always places the buttons. Example: at width
// 800 the actions go in column 2 across both rows; at 600 they go under the texts in row 1, column
// 1, right-aligned.
void PendingInvitationsBanner::placeActions(QFrame* card, int width) {
    // The static_cast relies on the card's layout being the QGridLayout that makeCard installs.
    auto* grid = static_cast<QGridLayout*>(card->layout());
    QWidget* actions = card->findChild<QWidget*>(QStringLiteral("invitationActions"));
    const bool wide = width >= kWideCard;
    if (actions->property("wide").isValid() && actions->property("wide").toBool() == wide) return;
    actions->setProperty("wide", wide);
    grid->removeWidget(actions);
    // Beside the text when there is room, else under it on the right.
    if (wide) grid->addWidget(actions, 0, 2, 2, 1, Qt::AlignVCenter);
    else grid->addWidget(actions, 1, 1, Qt::AlignRight);
}

void PendingInvitationsBanner::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Uses the width from the event, so every card is placed for the new size.
    for (QFrame* card : cards()) placeActions(card, e->size().width());
}

// Each card follows its invitation's status in the controller: both buttons are
// disabled while its answer is on its way, and the pressed one turns.
void PendingInvitationsBanner::refreshBusy() {
    // Example: busy with pressed_ set to "decline" spins only the decline button and disables
    // both; when not busy neither spins and both are enabled.
    for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it) {
        const bool busy = actions_.isBusy(it.key());
        const QString pressed = pressed_.value(it.key());
        it->accept->setBusy(busy && pressed == u"accept");
        it->decline->setBusy(busy && pressed == u"decline");
        it->accept->setEnabled(!busy);
        it->decline->setEnabled(!busy);
    }
}

// A second click while the controller reports this invitation busy returns false without starting
// another call. pressed_ is filled before the await so refreshBusy, run on keyStatus changes,
// knows which button to spin; the ids are copied to locals before awaiting.
QCoro::Task<bool> PendingInvitationsBanner::accept(UserPendingInvitation inv) {
    if (actions_.isBusy(inv.invitationId)) co_return false;
    QPointer<PendingInvitationsBanner> self(this);
    pressed_.insert(inv.invitationId, QStringLiteral("accept"));
    const QString invitationId = inv.invitationId;
    const QString workspaceId = inv.workspaceId;
    const bool ok = co_await actions_.acceptInvitation(invitationId, workspaceId);
    // If the banner was destroyed during the await, the result is returned without touching
    // pressed_ or showing a notice.
    if (!self) co_return ok;
    pressed_.remove(invitationId);
    // A failed accept clears pressed_ but shows no notice here.
    if (ok) showNotice(this, acceptedMessage(inv.studioName), NoticeKind::Success);
    co_return ok;
}

// Same guard and order as accept; the controller gets only the invitation id, and success shows a
// neutral notice.
QCoro::Task<bool> PendingInvitationsBanner::decline(UserPendingInvitation inv) {
    if (actions_.isBusy(inv.invitationId)) co_return false;
    QPointer<PendingInvitationsBanner> self(this);
    pressed_.insert(inv.invitationId, QStringLiteral("decline"));
    const QString invitationId = inv.invitationId;
    const bool ok = co_await actions_.declineInvitation(invitationId);
    if (!self) co_return ok;
    pressed_.remove(invitationId);
    if (ok) showNotice(this, declinedMessage(), NoticeKind::Neutral);
    co_return ok;
}

} // namespace nv
