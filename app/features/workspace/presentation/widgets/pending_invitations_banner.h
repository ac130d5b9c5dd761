#pragma once

#include "features/workspace/domain/workspace_invitation_model.h"

#include <QCoro/QCoroTask>

#include <QFrame>
#include <QHash>
#include <QWidget>

class QLayout;
class QVBoxLayout;

namespace nv {

class WorkspaceState;
class WorkspaceActionController;
class SpinnerButton;

// The invitations addressed to the signed-in user, one card each, above every
// destination. It takes no space while the list is loading, has failed or is empty.
class PendingInvitationsBanner : public QWidget {
    Q_OBJECT
public:
    PendingInvitationsBanner(WorkspaceState& state, WorkspaceActionController& actions,
                             QWidget* parent = nullptr);

    // The cards shown, in list order (object name "invitationCard", property "invitationId").
    QList<QFrame*> cards() const;

    // What the card buttons do; public for keyboard-free tests.
    QCoro::Task<bool> accept(UserPendingInvitation invitation);
    QCoro::Task<bool> decline(UserPendingInvitation invitation);

    static QString acceptedMessage(const QString& studioName);
    static QString declinedMessage() { return QStringLiteral("Davet reddedildi."); }
    static QString invitedText(const QString& invitedByEmail);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    static constexpr int kWideCard = 760; // narrower banners put the buttons under the text
    void placeActions(QFrame* card, int width);
    void rebuild();
    void refreshBusy();
    QFrame* makeCard(const UserPendingInvitation& invitation);
    QWidget* makeCardIcon(QFrame* card);
    QLayout* makeCardTexts(const UserPendingInvitation& invitation, QFrame* card);
    void makeCardActions(const UserPendingInvitation& invitation, QFrame* card);

    struct CardButtons {
        SpinnerButton* accept;
        SpinnerButton* decline;
    };

    WorkspaceState& state_;
    WorkspaceActionController& actions_;
    QVBoxLayout* list_;
    QHash<QString, CardButtons> buttons_; // by invitation id, for the cards shown
    QHash<QString, QString> pressed_;     // invitation id → "accept" | "decline" while answering
};

} // namespace nv
