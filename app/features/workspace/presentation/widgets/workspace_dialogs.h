#pragma once

#include "core/widgets/form/form_dialog.h"
#include "features/workspace/domain/team_access.h"
#include "features/workspace/domain/workspace_member_model.h"
#include "features/workspace/domain/workspace_model.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace nv {

class LabeledField;
class OptionComboBox;
class StudioDropdownOptionsNotifier;
class WorkspaceActionController;
class WorkspaceState;

// What the studio dialogs read and call: the studio state, its controller and the
// option lists (currencies, role presets).
struct WorkspaceDialogContext {
    WorkspaceState& state;
    WorkspaceActionController& actions;
    StudioDropdownOptionsNotifier& options;
    // Opens the form for a new role preset and hands back what the user built (the
    // "Ekle" link of the member dialogs); null: CustomOptionDialog.
    std::function<void(QWidget* parent, std::function<void(const CustomDropdownOption&)>)> openPresetForm;
};

// The nine permission check boxes in four groups. The invite dialog shows upper-case
// group headings, the edit dialog plain separators and its own tile texts. A tile for a
// right the granter may not give is disabled.
class PermissionTiles : public QWidget {
    Q_OBJECT
public:
    enum class Look { Invite, Edit };
    explicit PermissionTiles(Look look, QWidget* parent = nullptr);

    void setPermissions(const WorkspacePermissions& p);
    WorkspacePermissions permissions() const;
    void setLimit(const team::GrantLimit& limit);
    QList<QCheckBox*> boxes() const { return boxes_; }
    // The tile texts of a look, in field order.
    static QStringList texts(Look look);

signals:
    void toggled(int index, bool on); // by the user

private:
    QList<QCheckBox*> boxes_;
};

// "Yeni Stüdyo Oluştur".
class CreateStudioDialog : public FormDialog {
    Q_OBJECT
public:
    CreateStudioDialog(WorkspaceDialogContext ctx, QWidget* parent = nullptr);
    LabeledField* nameField() const { return name_; }
    OptionComboBox* currencyBox() const { return currency_; }

protected:
    bool validate() override;

private:
    WorkspaceDialogContext ctx_;
    LabeledField* name_;
    OptionComboBox* currency_;
};

// "Ekip Üyesi Davet Et": e-mail, preset, and the permission panel.
class InviteMemberDialog : public FormDialog {
    Q_OBJECT
public:
    InviteMemberDialog(WorkspaceDialogContext ctx, QWidget* parent = nullptr);

    LabeledField* emailField() const { return email_; }
    OptionComboBox* presetBox() const { return preset_; }
    QPushButton* panelToggle() const { return toggle_; }
    PermissionTiles* tiles() const { return tiles_; }
    QPushButton* addPresetLink() const { return addPreset_; }
    team::AccessDraft draft() const { return draft_; }
    // Picks a preset (or team::kCustomPreset) as the drop-down does.
    void choosePreset(const QString& id);
    // The presets the signed-in user may grant.
    OptionList presets() const;

protected:
    bool validate() override;

private:
    void showDraft();
    void setPanelOpen(bool open);

    WorkspaceDialogContext ctx_;
    team::GrantLimit limit_;
    team::AccessDraft draft_;
    LabeledField* email_;
    OptionComboBox* preset_;
    QPushButton* addPreset_ = nullptr;
    QPushButton* toggle_;
    QWidget* panel_;
    PermissionTiles* tiles_;
};

// "Rol ve Yetkileri Düzenle" for one member.
class EditMemberRoleDialog : public FormDialog {
    Q_OBJECT
public:
    EditMemberRoleDialog(WorkspaceDialogContext ctx, WorkspaceMemberModel member, QWidget* parent = nullptr);

    OptionComboBox* roleBox() const { return role_; }
    OptionComboBox* presetBox() const { return preset_; }
    PermissionTiles* tiles() const { return tiles_; }
    team::AccessDraft draft() const { return draft_; }
    void chooseRole(const QString& role);
    void choosePreset(const QString& id);
    OptionList presets() const;

private:
    void showDraft();

    WorkspaceDialogContext ctx_;
    WorkspaceMemberModel member_;
    team::GrantLimit limit_;
    team::AccessDraft draft_;
    OptionComboBox* role_;
    OptionComboBox* preset_;
    PermissionTiles* tiles_;
};

// "Stüdyoyu Kalıcı Olarak Sil": the studio's name must be typed exactly.
class DeleteStudioDialog : public FormDialog {
    Q_OBJECT
public:
    DeleteStudioDialog(WorkspaceDialogContext ctx, WorkspaceModel studio, QWidget* parent = nullptr);
    LabeledField* confirmField() const { return confirm_; }

protected:
    bool validate() override;

private:
    WorkspaceDialogContext ctx_;
    WorkspaceModel studio_;
    LabeledField* confirm_;
};

// The six dialogs; each is deleted when closed. The remove and leave dialogs close on
// confirm and then report the operation's result on `parent`'s window.
CreateStudioDialog* showCreateStudioDialog(WorkspaceDialogContext ctx, QWidget* parent);
InviteMemberDialog* showInviteMemberDialog(WorkspaceDialogContext ctx, QWidget* parent);
EditMemberRoleDialog* showEditMemberRoleDialog(WorkspaceDialogContext ctx, const WorkspaceMemberModel& member,
                                               QWidget* parent);
ConfirmDialog* showRemoveMemberDialog(WorkspaceDialogContext ctx, const WorkspaceMemberModel& member,
                                      QWidget* parent);
DeleteStudioDialog* showDeleteStudioConfirmationDialog(WorkspaceDialogContext ctx,
                                                       const WorkspaceModel& studio, QWidget* parent);
ConfirmDialog* showLeaveStudioConfirmationDialog(WorkspaceDialogContext ctx, const WorkspaceModel& studio,
                                                 const QString& userId, QWidget* parent);

// Texts built from data.
namespace studio_text {
QString created(const QString& studioName);
QString removeQuestion(const WorkspaceMemberModel& member);
QString removed(const WorkspaceMemberModel& member);
QString deleteWarning(const QString& studioName);
QString deletePrompt(const QString& studioName);
QString deleted(const QString& studioName);
QString leaveQuestion(const QString& studioName);
QString left(const QString& studioName);
} // namespace studio_text

} // namespace nv
