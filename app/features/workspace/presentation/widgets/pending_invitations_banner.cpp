#include "pending_invitations_banner.h"

#include "core/widgets/material_icon.h"
#include "core/widgets/notice.h"
#include "core/widgets/spinner_button.h"
#include "features/workspace/domain/workspace_roles.h"
#include "features/workspace/presentation/widgets/studio_switcher_widget.h"
#include "features/workspace/presentation/workspace_action_controller.h"
#include "features/workspace/presentation/workspace_state.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace nv {

QString PendingInvitationsBanner::acceptedMessage(const QString& studioName) {
    return u'"' + studioName + QStringLiteral("\" stüdyosuna başarıyla katıldınız!");
}

QString PendingInvitationsBanner::invitedText(const QString& invitedByEmail) {
    return invitedByEmail + QStringLiteral(" sizi bu stüdyoya davet etti. Projelerde ve finansal süreçlerde "
                                           "birlikte çalışmak için daveti kabul edebilirsiniz.");
}

PendingInvitationsBanner::PendingInvitationsBanner(WorkspaceState& state, WorkspaceActionController& actions,
                                                   QWidget* parent)
    : QWidget(parent), state_(state), actions_(actions) {
    setObjectName(QStringLiteral("pendingInvitationsBanner"));
    list_ = new QVBoxLayout(this);
    list_->setContentsMargins(24, 16, 24, 0);
    list_->setSpacing(10);
    connect(&state_.myPendingInvitations, &state::Observable::changed, this, &PendingInvitationsBanner::rebuild);
    rebuild();
}

QList<QFrame*> PendingInvitationsBanner::cards() const {
    QList<QFrame*> out;
    for (int i = 0; i < list_->count(); ++i)
        if (auto* f = qobject_cast<QFrame*>(list_->itemAt(i)->widget())) out << f;
    return out;
}

void PendingInvitationsBanner::rebuild() {
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const auto& value = state_.myPendingInvitations.peek();
    const QList<UserPendingInvitation>* invitations =
        state_.myPendingInvitations.hasError() ? nullptr : value.value();
    if (!invitations || invitations->isEmpty()) {
        hide();
        return;
    }
    for (const UserPendingInvitation& inv : *invitations) list_->addWidget(makeCard(inv));
    show();
}

QFrame* PendingInvitationsBanner::makeCard(const UserPendingInvitation& inv) {
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("invitationCard"));
    card->setProperty("invitationId", inv.invitationId);
    card->setStyleSheet(QStringLiteral(
        "#invitationCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #EEF2FF, stop:1 #F5F3FF);"
        " border: 1px solid #C7D2FE; border-radius: 14px; }"
        "#invitationCard QLabel { background: transparent; }"));
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(16, 14, 16, 14);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);

    auto* iconBox = new QFrame(card);
    iconBox->setObjectName(QStringLiteral("invitationIcon"));
    iconBox->setFixedSize(44, 44);
    iconBox->setStyleSheet(QStringLiteral("#invitationIcon { background: white; border: 1px solid #E0E7FF; border-radius: 22px; }"));
    auto* il = new QHBoxLayout(iconBox);
    il->setContentsMargins(0, 0, 0, 0);
    il->addWidget(makeIconLabel(QStringLiteral("mark_email_unread"), QColor(0x4F46E5), 22, iconBox), 0, Qt::AlignCenter);
    grid->addWidget(iconBox, 0, 0, 2, 1, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* studio = new QLabel(inv.studioName, card);
    studio->setObjectName(QStringLiteral("invitationStudio"));
    studio->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700; color: #0F172A;"));
    titleRow->addWidget(studio);
    const QColor roleColor = QColor::fromRgba(roleBannerBadgeColor(inv.role));
    auto* badge = new QLabel(roleBadgeText(inv.role), card);
    badge->setObjectName(QStringLiteral("invitationRole"));
    badge->setStyleSheet(QStringLiteral("#invitationRole { color: %1; background: rgba(%2, %3, %4, 0.12);"
                                        " border: 1px solid rgba(%2, %3, %4, 0.28); border-radius: 6px;"
                                        " padding: 2px 8px; font-size: 10px; font-weight: 700; letter-spacing: 0.5px; }")
                             .arg(roleColor.name())
                             .arg(roleColor.red())
                             .arg(roleColor.green())
                             .arg(roleColor.blue()));
    titleRow->addWidget(badge, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto* text = new QLabel(invitedText(inv.invitedByEmail), card);
    text->setObjectName(QStringLiteral("invitationText"));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: #475569; font-size: 13px;"));
    texts->addWidget(text);
    grid->addLayout(texts, 0, 1);
    grid->setColumnStretch(1, 1);

    auto* actions = new QWidget(card);
    actions->setObjectName(QStringLiteral("invitationActions"));
    auto* buttons = new QHBoxLayout(actions);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);

    auto* decline = new SpinnerButton(QStringLiteral("Reddet"), actions);
    decline->setObjectName(QStringLiteral("declineInvitation"));
    decline->setProperty("variant", "outline");
    decline->setIcon(materialIcon(QStringLiteral("close"), QColor(0x475569), 18));
    decline->setStyleSheet(QStringLiteral("QPushButton { padding: 8px 14px; font-size: 14px; }"
                                          "QPushButton:focus { padding: 7px 13px; border: 2px solid #A5B4FC; }"));
    auto* accept = new SpinnerButton(QStringLiteral("Kabul Et ve Katıl"), actions);
    accept->setObjectName(QStringLiteral("acceptInvitation"));
    accept->setIcon(materialIcon(QStringLiteral("check_circle"), Qt::white, 18));
    accept->setStyleSheet(QStringLiteral(
        "QPushButton { background: #059669; padding: 8px 16px; font-size: 14px; }"
        "QPushButton:hover { background: #047857; } QPushButton:pressed { background: #065F46; }"
        "QPushButton:focus { padding: 7px 15px; border: 2px solid #6EE7B7; }"
        "QPushButton:disabled { background: #A7F3D0; color: #ECFDF5; }"));
    buttons->addWidget(decline);
    buttons->addWidget(accept);
    placeActions(card, width());

    connect(accept, &QPushButton::clicked, this, [this, inv] { this->accept(inv); });
    connect(decline, &QPushButton::clicked, this, [this, inv] { this->decline(inv); });
    if (busy_.contains(inv.invitationId)) {
        accept->setEnabled(false);
        decline->setEnabled(false);
    }
    return card;
}

void PendingInvitationsBanner::placeActions(QFrame* card, int width) {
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
    for (QFrame* card : cards()) placeActions(card, e->size().width());
}

void PendingInvitationsBanner::setBusy(const QString& invitationId, bool busy) {
    if (busy) busy_.insert(invitationId);
    else busy_.remove(invitationId);
    for (QFrame* card : cards()) {
        if (card->property("invitationId").toString() != invitationId) continue;
        for (SpinnerButton* b : card->findChildren<SpinnerButton*>()) {
            b->setBusy(false);
            b->setEnabled(!busy);
        }
    }
}

QCoro::Task<bool> PendingInvitationsBanner::accept(UserPendingInvitation inv) {
    if (busy_.contains(inv.invitationId)) co_return false;
    QPointer<PendingInvitationsBanner> self(this);
    setBusy(inv.invitationId, true);
    for (QFrame* card : cards())
        if (card->property("invitationId").toString() == inv.invitationId)
            if (auto* b = card->findChild<SpinnerButton*>(QStringLiteral("acceptInvitation"))) b->setBusy(true);
    const QString invitationId = inv.invitationId;
    const QString workspaceId = inv.workspaceId;
    const bool ok = co_await actions_.acceptInvitation(invitationId, workspaceId);
    if (!self) co_return ok;
    setBusy(invitationId, false);
    if (ok) showNotice(this, acceptedMessage(inv.studioName), NoticeKind::Success);
    co_return ok;
}

QCoro::Task<bool> PendingInvitationsBanner::decline(UserPendingInvitation inv) {
    if (busy_.contains(inv.invitationId)) co_return false;
    QPointer<PendingInvitationsBanner> self(this);
    setBusy(inv.invitationId, true);
    for (QFrame* card : cards())
        if (card->property("invitationId").toString() == inv.invitationId)
            if (auto* b = card->findChild<SpinnerButton*>(QStringLiteral("declineInvitation"))) b->setBusy(true);
    const QString invitationId = inv.invitationId;
    const bool ok = co_await actions_.declineInvitation(invitationId);
    if (!self) co_return ok;
    setBusy(invitationId, false);
    if (ok) showNotice(this, declinedMessage(), NoticeKind::Neutral);
    co_return ok;
}

} // namespace nv
