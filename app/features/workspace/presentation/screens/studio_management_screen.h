#pragma once

#include "features/workspace/presentation/widgets/workspace_dialogs.h"

#include <QFrame>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace nv {

class Badge;
class OptionComboBox;
class SpinnerButton;

// The "Stüdyo" destination: the current studio in a header card and its tabs (general
// settings, team members, option lists, pending invitations, all studios, the activity
// of the studio's money records for those who manage the team, the danger zone). What
// may be changed follows the current studio's canManage; the danger zone its owner.
class StudioManagementScreen : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;
    struct Parts {
        // The option lists' tab for a studio (canManage given); null: DropdownOptionsManagementTab.
        std::function<QWidget*(bool canManage, QWidget* parent)> makeOptionsTab;
        // The treasury card of the general settings; null leaves its place empty.
        Factory makeTreasuryCard;
        // The activity tab's content for managers; null: the trail of the studio's money records.
        Factory makeActivityTab;
    };

    enum Tab { General, Members, Options, Invitations, Studios, Activity, Danger };

    StudioManagementScreen(WorkspaceDialogContext ctx, Parts parts, QWidget* parent = nullptr);

    QTabBar* tabBar() const { return tabs_; }
    // The index in the tab bar of a tab (-1 when it is not shown).
    int tabIndex(Tab tab) const;
    void showTab(Tab tab);
    QWidget* tabPage(Tab tab) const;

    // Header.
    QLabel* studioNameLabel() const { return headerName_; }
    QLabel* factsLabel() const { return facts_; }
    Badge* roleBadge() const { return roleBadge_; }
    QPushButton* headerInviteButton() const { return headerInvite_; }

    // General settings.
    QLineEdit* nameEdit() const { return nameEdit_; }
    OptionComboBox* currencyBox() const { return currency_; }
    SpinnerButton* saveButton() const { return save_; }
    QFrame* treasurySlot() const { return treasurySlot_; }
    QPushButton* copyIdButton() const { return copyId_; }

    // Members.
    QLineEdit* memberSearch() const { return search_; }
    QPushButton* newMemberButton() const { return newMember_; }
    // One row per shown member (object name "memberRow", property "memberId").
    QList<QFrame*> memberRows() const;

    // Invitations: one card per invitation ("invitationRow", property "invitationId").
    QList<QFrame*> invitationRows() const;

    // All studios: one card per studio ("studioCard", property "workspaceId").
    QList<QFrame*> studioCards() const;
    QPushButton* createStudioButton() const { return createStudio_; }

    // Danger zone (null when not shown).
    QPushButton* leaveButton() const { return leave_; }
    QPushButton* deleteButton() const { return delete_; }

    // The counts the header and tabs show: members (1 while loading or failed) and
    // pending invitations (0 while loading or failed).
    int memberCount() const;
    int invitationCount() const;

    QCoro::Task<bool> saveGeneral();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void build();
    QWidget* buildHeader();
    QWidget* scrolling(QWidget* content);
    QWidget* buildGeneral();
    QWidget* buildMembers();
    QWidget* buildInvitations();
    QWidget* buildStudios();
    QWidget* buildDanger();

    void onStudioChanged();
    void rebuildTabs();
    void refreshHeader();
    void refreshTabTitles();
    void refreshMembers();
    void refreshInvitations();
    void refreshStudios();
    void refreshBusy();
    void placeStudioCards();

    QFrame* memberRow(const WorkspaceMemberModel& m, const WorkspaceModel& studio, const QString& selfId);
    QFrame* invitationRow(const WorkspaceInvitationModel& inv, bool canManage);
    QFrame* studioCard(const WorkspaceModel& w, bool current);

    QCoro::Task<> resend(WorkspaceInvitationModel inv);
    QCoro::Task<> cancel(QString invitationId);

    WorkspaceDialogContext ctx_;
    Parts parts_;
    std::optional<QString> studioId_;
    bool canManage_ = false;
    QString role_;

    QVBoxLayout* page_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* avatar_ = nullptr;
    QLabel* headerName_ = nullptr;
    Badge* roleBadge_ = nullptr;
    QLabel* facts_ = nullptr;
    QPushButton* headerInvite_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QList<Tab> shown_;
    QWidget* spinner_ = nullptr;

    QLineEdit* nameEdit_ = nullptr;
    OptionComboBox* currency_ = nullptr;
    SpinnerButton* save_ = nullptr;
    QFrame* treasurySlot_ = nullptr;
    QPushButton* copyId_ = nullptr;
    bool saving_ = false;

    QLineEdit* search_ = nullptr;
    QPushButton* newMember_ = nullptr;
    QWidget* memberList_ = nullptr;
    QVBoxLayout* memberRows_ = nullptr;

    QVBoxLayout* invitationRows_ = nullptr;
    QHash<QString, SpinnerButton*> resendButtons_;

    QLabel* studiosHeading_ = nullptr;
    QPushButton* createStudio_ = nullptr;
    QGridLayout* studioGrid_ = nullptr;
    QList<QFrame*> studioCards_;
    int studioColumns_ = 0;

    QPushButton* leave_ = nullptr;
    QPushButton* delete_ = nullptr;
};

} // namespace nv
