/*
 * Builds the workspace dialogs for creating a studio, inviting a member, editing a member's role
 * and permissions and deleting a studio, plus the confirm dialogs for removing a member and
 * leaving a studio. Each dialog gets a WorkspaceDialogContext with the state, the option lists and
 * the action controller, and gives FormDialog a submit coroutine that calls one controller action.
 * The invite and edit dialogs keep a team::AccessDraft that preset choices, role choices and
 * permission tiles rewrite through team:: functions; afterwards showDraft redraws the combo boxes
 * and tiles from the draft. Presets are filtered by a team::GrantLimit, and the show* openers set
 * each dialog to delete itself on close before calling open.
 */
#include "workspace_dialogs.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/notice.h"
#include "core/widgets/spinner_button.h"
#include "features/workspace/domain/workspace_roles.h"
#include "features/workspace/presentation/studio_dropdown_options_notifier.h"
#include "features/workspace/presentation/widgets/custom_option_dialog.h"
#include "features/workspace/presentation/workspace_action_controller.h"
#include "features/workspace/presentation/workspace_state.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace nv {

namespace studio_text {
QString created(const QString& studioName) {
    return u'"' + studioName + QStringLiteral("\" stüdyosu başarıyla oluşturuldu!");
}
QString removeQuestion(const WorkspaceMemberModel& member) {
    QString who = member.effectiveName();
    // The email is added in parentheses only when the member has one.
    if (!member.email.isEmpty()) who += QStringLiteral(" (") + member.email + u')';
    return who +
           QStringLiteral(" adlı üyeyi bu stüdyodan çıkarmak istediğinize emin misiniz? Bu işlem sonucunda "
                          "kullanıcının stüdyo projelerine ve verilerine erişimi kesilecektir.");
}
QString removed(const WorkspaceMemberModel& member) {
    return member.email + QStringLiteral(" stüdyodan çıkarıldı.");
}
QString deleteWarning(const QString& studioName) {
    return QStringLiteral("DİKKAT: \"") + studioName +
           QStringLiteral(
               "\" stüdyosunu silmek üzeresiniz. Bu işlem stüdyoya ait tüm projeleri, harcamaları, "
               "gelirleri ve üyelikleri kalıcı olarak siler ve GERİ ALINAMAZ.");
}
QString deletePrompt(const QString& studioName) {
    return QStringLiteral("Onaylamak için stüdyo adını (\"") + studioName + QStringLiteral("\") yazın:");
}
QString deleted(const QString& studioName) {
    return u'"' + studioName + QStringLiteral("\" stüdyosu kalıcı olarak silindi.");
}
QString leaveQuestion(const QString& studioName) {
    return u'"' + studioName +
           QStringLiteral(
               "\" stüdyosundan ayrılmak istediğinize emin misiniz? Tekrar erişim sağlamak için stüdyo "
               "yöneticisinden davet almanız gerekecektir.");
}
QString left(const QString& studioName) {
    return u'"' + studioName + QStringLiteral("\" stüdyosundan ayrıldınız.");
}
} // namespace studio_text

namespace {

// Turns dropdown options into combo entries, carrying over each option's icon ligature and its
// color as ARGB.
QList<OptionEntry> entriesOf(const OptionList& options) {
    QList<OptionEntry> out;
    for (const CustomDropdownOption& o : options)
        out << OptionEntry{o.id, o.label, o.iconLigature(), colors::argb(o.color())};
    return out;
}

// The returned pointer points into options, so it must not outlive that list. choosePreset keeps
// the list in a local for exactly that reason.
const CustomDropdownOption* findOption(const OptionList& options, const QString& id) {
    for (const CustomDropdownOption& o : options)
        if (o.id == id) return &o;
    return nullptr;
}

QLabel* bodyText(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setProperty("tone", "body");
    return l;
}

// A label row with a widget at its right ("Ekle", the panel toggle).
QWidget* labelRow(const QString& text, QWidget* trailing, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* l = new QLabel(text, row);
    l->setProperty("textStyle", "label");
    h->addWidget(l, 1);
    if (trailing) h->addWidget(trailing);
    return row;
}

QPushButton* linkButton(const QString& text, const QString& icon, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setProperty("variant", "link");
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    if (!icon.isEmpty()) b->setIcon(materialIcon(icon, colors::color(colors::accent), 16));
    return b;
}

// The "Ekle" link: a new preset is saved to the studio's list and then chosen.
QPushButton* makePresetLink(const WorkspaceDialogContext& ctx, QWidget* dialog,
                            std::function<void(const QString&)> choose) {
    auto* link = linkButton(QStringLiteral("Ekle"), QStringLiteral("add"), dialog);
    link->setObjectName(QStringLiteral("addPresetLink"));
    // The notifier is captured by pointer because the context is a parameter that goes out of
    // scope once the dialog is built.
    StudioDropdownOptionsNotifier* options = &ctx.options;
    auto open = ctx.openPresetForm;
    // When the context supplies no form opener, CustomOptionDialog is used for a new
    // role-permission preset with no starting option.
    if (!open)
        open = [](QWidget* parent, std::function<void(const CustomDropdownOption&)> answer) {
            CustomOptionDialog::show(parent, DropdownType::rolePermissionPreset, std::nullopt,
                                     std::move(answer));
        };
    QObject::connect(link, &QPushButton::clicked, dialog, [dialog, options, open, choose] {
        // self becomes null if the dialog closes before the new preset finishes saving.
        QPointer<QWidget> self(dialog);
        open(dialog, [self, options, choose](const CustomDropdownOption& option) {
            // This lambda is called at once and takes its values as parameters. That way they live
            // in the coroutine frame rather than in a temporary closure that is destroyed when the
            // call returns.
            [](QPointer<QWidget> self, StudioDropdownOptionsNotifier* options, CustomDropdownOption option,
               std::function<void(const QString&)> choose) -> QCoro::Task<> {
                const bool ok = co_await options->addOption(DropdownType::rolePermissionPreset, option);
                // The new preset is chosen only if it saved and the dialog still exists.
                if (ok && self) choose(option.id);
            }(self, options, option, choose);
        });
    });
    return link;
}

// Runs a write after its dialog has closed and reports the outcome on `host`.
QCoro::Task<> reportAfterClose(QPointer<QWidget> host, std::function<QCoro::Task<bool>()> op, QString success,
                               QString failure) {
    // The action runs after the dialog is gone, so the notice is shown only if host still exists.
    const bool ok = co_await op();
    if (host) showNotice(host, ok ? success : failure, ok ? NoticeKind::Success : NoticeKind::Failure);
}

template <typename D>
D* opened(D* dialog) {
    // Each dialog deletes itself on close, so callers must not keep the pointer past that point.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

} // namespace

// ---- Permission tiles -------------------------------------------------------------------

QStringList PermissionTiles::texts(Look look) {
    // Both looks list the same nine permissions in the same order. Tile i is read and written
    // through team::permissionAt and withPermission at index i, so the order must not change.
    if (look == Look::Invite)
        return {QStringLiteral("Yeni Proje Oluşturma"),
                QStringLiteral("Projeleri Düzenleme"),
                QStringLiteral("Projeleri Silme"),
                QStringLiteral("Harcamaları Görüntüleme"),
                QStringLiteral("Harcama Ekleme"),
                QStringLiteral("Harcama Silme"),
                QStringLiteral("Gelirleri Görüntüleme"),
                QStringLiteral("Gelir Ekleme"),
                QStringLiteral("Ekip Üyelerini Davet Etme ve Yönetme")};
    return {QStringLiteral("Proje Oluşturma"),       QStringLiteral("Projeleri Düzenleme"),
            QStringLiteral("Projeleri Silme"),       QStringLiteral("Harcamaları Görüntüleme"),
            QStringLiteral("Harcama Ekleme"),        QStringLiteral("Harcama Silme"),
            QStringLiteral("Gelirleri Görüntüleme"), QStringLiteral("Gelir Ekleme"),
            QStringLiteral("Ekip Yönetimi ve Davet")};
}

PermissionTiles::PermissionTiles(Look look, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("permissionTiles"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    static const char* headings[] = {"PROJELER", "HARCAMALAR VE BÜTÇE", "GELİRLER VE NAKİT AKIŞI",
                                     "STÜDYO VE EKİP"};
    // Group g covers indices groupStart[g] up to groupStart[g+1] − 1, which gives 0–2, 3–5, 6–7
    // and 8. The closing 9 matches the nine texts.
    static const int groupStart[] = {0, 3, 6, 8, 9};
    const QStringList names = texts(look);
    for (int g = 0; g < 4; ++g) {
        // The invite look puts a heading over each group, while the edit look separates groups
        // with divider lines.
        if (look == Look::Invite) {
            auto* h = new QLabel(QString::fromUtf8(headings[g]), this);
            h->setProperty("textStyle", "overline");
            if (g > 0) column->addSpacing(6);
            column->addWidget(h);
        } else if (g > 0) {
            auto* line = new QFrame(this);
            line->setProperty("divider", true);
            column->addWidget(line);
        }
        for (int i = groupStart[g]; i < groupStart[g + 1]; ++i) {
            auto* box = new QCheckBox(names[i], this);
            box->setObjectName(QStringLiteral("permissionTile"));
            box->setProperty("permissionIndex", i);
            box->setCursor(Qt::PointingHandCursor);
            // clicked is emitted only on user input, so the setChecked calls in setPermissions
            // never emit toggled.
            connect(box, &QCheckBox::clicked, this, [this, i](bool on) { emit toggled(i, on); });
            boxes_ << box;
            column->addWidget(box);
        }
    }
}

void PermissionTiles::setPermissions(const WorkspacePermissions& p) {
    for (int i = 0; i < boxes_.size(); ++i) {
        // Blocks the box's signals while it is set from the draft, so redrawing does not trigger
        // handlers again.
        const QSignalBlocker block(boxes_[i]);
        boxes_[i]->setChecked(team::permissionAt(p, i));
    }
}

WorkspacePermissions PermissionTiles::permissions() const {
    WorkspacePermissions p;
    for (int i = 0; i < boxes_.size(); ++i) p = team::withPermission(p, i, boxes_[i]->isChecked());
    return p;
}

// Permissions the limit forbids are disabled and given a tooltip explaining that you cannot grant
// what you do not have.
void PermissionTiles::setLimit(const team::GrantLimit& limit) {
    for (int i = 0; i < boxes_.size(); ++i) {
        const bool allowed = limit.allowsPermission(i);
        boxes_[i]->setEnabled(allowed);
        boxes_[i]->setToolTip(
            allowed ? QString() : QStringLiteral("Sahip olmadığınız bir yetkiyi başkasına veremezsiniz."));
    }
}

// ---- Create studio -----------------------------------------------------------------------

CreateStudioDialog::CreateStudioDialog(WorkspaceDialogContext ctx, QWidget* parent)
    : FormDialog(QStringLiteral("Yeni Stüdyo Oluştur"), QStringLiteral("add_business"), parent), ctx_(ctx) {
    setObjectName(QStringLiteral("createStudioDialog"));
    setMinimumWidth(440);
    name_ = new LabeledField(QStringLiteral("Stüdyo Adı"), nullptr, this);
    name_->lineEdit()->setPlaceholderText(QStringLiteral("Örn. Brightmoss Interactive"));
    body()->addWidget(name_);
    currency_ = new OptionComboBox(this);
    currency_->setObjectName(QStringLiteral("currencyBox"));
    auto* currencyField = new LabeledField(QStringLiteral("Varsayılan Para Birimi"), currency_, this);
    body()->addWidget(currencyField);
    // The currency list is refilled whenever the option lists change.
    auto fill = [this] { currency_->setOptions(entriesOf(ctx_.options.options(DropdownType::currency))); };
    fill();
    connect(&ctx_.options.lists, &state::Observable::changed, this, fill);
    currency_->setValue(QStringLiteral("USD"));
    setPrimaryText(QStringLiteral("Stüdyo Oluştur"));
    setFailureText(QStringLiteral("Stüdyo oluşturulurken bir hata oluştu."));
    setSubmit([this]() -> QCoro::Task<bool> {
        // The dialog may be closed while createWorkspace is pending, so its widgets are touched
        // afterwards only if self is still valid.
        const QPointer<CreateStudioDialog> self(this);
        // The name is trimmed the same way validate trims it, so a name made only of spaces never
        // gets this far.
        const QString name = name_->lineEdit()->text().trimmed();
        const QString currency = currency_->value();
        const bool ok = co_await ctx_.actions.createWorkspace(currency, name);
        if (ok && self) setSuccessNotice(studio_text::created(name));
        co_return ok;
    });
}

bool CreateStudioDialog::validate() {
    name_->setError(name_->lineEdit()->text().trimmed().isEmpty()
                        ? QStringLiteral("Lütfen stüdyo adını girin")
                        : QString());
    return !name_->hasError();
}

// ---- Invite member -----------------------------------------------------------------------

InviteMemberDialog::InviteMemberDialog(WorkspaceDialogContext ctx, QWidget* parent)
    : FormDialog(QStringLiteral("Ekip Üyesi Davet Et"), QStringLiteral("person_add"), parent), ctx_(ctx) {
    setObjectName(QStringLiteral("inviteMemberDialog"));
    setMinimumWidth(480);
    // The duplicate checks read fresh lists.
    ctx_.state.refreshCurrentWorkspaceInvitations();
    ctx_.state.refreshCurrentWorkspaceMembers();
    // Without a current workspace, limit_ keeps its default value.
    if (const auto studio = ctx_.state.currentWorkspace.peek()) limit_ = team::GrantLimit::of(*studio);
    // The starting draft is built from the presets the limit allows.
    draft_ = team::initialInviteDraft(presets(), limit_);

    setSubtitle(
        QStringLiteral("Stüdyonuza katılması için özel erişim izinleriyle bir e-posta daveti gönderin."));
    email_ = new LabeledField(QStringLiteral("Ekip Arkadaşının E-posta Adresi"), nullptr, this);
    email_->lineEdit()->setPlaceholderText(QStringLiteral("ornek@studyo.com"));
    email_->lineEdit()->addAction(
        materialIcon(QStringLiteral("mail"), colors::color(colors::textSecondary), 18),
        QLineEdit::LeadingPosition);
    body()->addWidget(email_);

    preset_ = new OptionComboBox(this);
    preset_->setObjectName(QStringLiteral("presetBox"));
    addPreset_ = makePresetLink(ctx_, this, [this](const QString& id) { choosePreset(id); });
    auto* presetField = new LabeledField(QStringLiteral("Rol ve İzin Şablonu"), preset_, this);
    if (addPreset_) presetField->setTrailing(addPreset_);
    body()->addWidget(presetField);
    connect(preset_, &OptionComboBox::valueChanged, this, &InviteMemberDialog::choosePreset);
    connect(&ctx_.options.lists, &state::Observable::changed, this, &InviteMemberDialog::showDraft);

    toggle_ = linkButton(QString(), QString(), this);
    toggle_->setObjectName(QStringLiteral("permissionPanelToggle"));
    body()->addWidget(labelRow(QStringLiteral("Detaylı Yetkilendirme"), toggle_, this));
    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("permissionPanel"));
    panel_->setProperty("callout", "neutral");
    auto* pl = new QVBoxLayout(panel_);
    pl->setContentsMargins(14, 12, 14, 12);
    tiles_ = new PermissionTiles(PermissionTiles::Look::Invite, panel_);
    tiles_->setLimit(limit_);
    pl->addWidget(tiles_);
    body()->addWidget(panel_);
    // A tile click rewrites the draft through toggleTile and then redraws, so the preset box can
    // follow the new permissions.
    connect(tiles_, &PermissionTiles::toggled, this, [this](int i, bool on) {
        draft_ = team::toggleTile(draft_, i, on);
        showDraft();
    });
    connect(toggle_, &QPushButton::clicked, this, [this] { setPanelOpen(panel_->isHidden()); });
    // The permission panel starts closed, and choosing a preset that is not in the allowed list
    // opens it.
    setPanelOpen(false);

    setPrimaryText(QStringLiteral("Daveti Gönder"));
    primaryButton()->setIcon(materialIcon(QStringLiteral("send"), colors::color(colors::white), 18));
    setSubmit([this]() -> QCoro::Task<bool> {
        const QPointer<InviteMemberDialog> self(this);
        // The email is trimmed and lower-cased before it is sent, which does not happen in
        // validate.
        const QString email = email_->lineEdit()->text().trimmed().toLower();
        // The draft is copied before the await so that edits made while the call is pending do not
        // change what was sent.
        const team::AccessDraft d = draft_;
        WorkspaceActionController& actions = ctx_.actions;
        const bool ok = co_await actions.inviteMember(email, d.permissions, d.role);
        // If the dialog was destroyed during the await, the result is returned without touching
        // any widget.
        if (!self) co_return ok;
        if (ok) {
            setSuccessNotice(QStringLiteral("Davet gönderildi: ") + email);
        } else {
            // The controller's own error text is shown when it has one, and a generic message
            // otherwise.
            const QString error = actions.status.peek().error;
            showFailure(error.isEmpty() ? QStringLiteral("Davet gönderilemedi.") : error);
        }
        co_return ok;
    });
    showDraft();
}

OptionList InviteMemberDialog::presets() const {
    OptionList out;
    // Keeps only presets whose invite role and permissions the limit allows.
    for (const CustomDropdownOption& o : ctx_.options.options(DropdownType::rolePermissionPreset))
        if (limit_.allows(team::inviteRoleOf(o), team::invitePermissionsOf(o))) out << o;
    return out;
}

void InviteMemberDialog::choosePreset(const QString& id) {
    const OptionList list = presets();
    const CustomDropdownOption* p = findOption(list, id);
    // An id that is not among the allowed presets, such as the custom entry, gives a null preset
    // and opens the panel so the tiles can be set by hand.
    draft_ = team::applyPresetOnInvite(draft_, p);
    if (!p) setPanelOpen(true);
    showDraft();
}

void InviteMemberDialog::showDraft() {
    const OptionList list = presets();
    QList<OptionEntry> entries = entriesOf(list);
    // The custom entry comes last here, while the edit dialog puts it first.
    entries << OptionEntry{team::kCustomPreset, QStringLiteral("Özel İzinler..."), QStringLiteral("tune"),
                           colors::color(colors::textSecondary)};
    preset_->setOptions(entries);
    preset_->setValue(team::shownInvitePreset(draft_.preset, list));
    tiles_->setPermissions(draft_.permissions);
}

void InviteMemberDialog::setPanelOpen(bool open) {
    panel_->setVisible(open);
    toggle_->setText(open ? QStringLiteral("İzinleri Gizle") : QStringLiteral("İzinleri Özelleştir"));
    toggle_->setIcon(materialIcon(open ? QStringLiteral("expand_less") : QStringLiteral("tune"),
                                  colors::color(colors::accent), 16));
}

bool InviteMemberDialog::validate() {
    const auto invitations = ctx_.state.currentWorkspaceInvitations.peek();
    const auto members = ctx_.state.currentWorkspaceMembers.peek();
    const auto user = ctx_.state.currentUser.hasError() ? std::nullopt : ctx_.state.currentUser.peek();
    // Members or invitations that have not loaded are passed as empty lists, and a missing current
    // user as an empty email.
    email_->setError(
        team::inviteEmailError(email_->lineEdit()->text(), user ? user->email : QString(),
                               invitations.value() ? *invitations.value() : QList<WorkspaceInvitationModel>{},
                               members.value() ? *members.value() : QList<WorkspaceMemberModel>{}));
    return !email_->hasError();
}

// ---- Edit member role --------------------------------------------------------------------

EditMemberRoleDialog::EditMemberRoleDialog(WorkspaceDialogContext ctx, WorkspaceMemberModel member,
                                           QWidget* parent)
    : FormDialog(QStringLiteral("Rol ve Yetkileri Düzenle"), QStringLiteral("manage_accounts"), parent),
      ctx_(ctx), member_(std::move(member)) {
    setObjectName(QStringLiteral("editMemberRoleDialog"));
    setMinimumWidth(480);
    if (const auto studio = ctx_.state.currentWorkspace.peek())
        limit_ = team::GrantLimit::of(*studio, member_.role, member_.permissions);
    // The draft starts from the member's stored role and permissions, with the custom preset
    // selected.
    draft_ = {member_.role, member_.permissions, team::kCustomPreset};

    QString who = member_.effectiveName();
    // The email is added only when it differs from the displayed name.
    if (!member_.email.isEmpty() && member_.email != who) who += QStringLiteral(" (") + member_.email + u')';
    setSubtitle(who);

    role_ = new OptionComboBox(this);
    role_->setObjectName(QStringLiteral("roleBox"));
    QList<OptionEntry> roles;
    // Partner is offered only when the limit allows granting it, while member and viewer are
    // always offered.
    if (limit_.allowsRole(QStringLiteral("partner")))
        roles << OptionEntry{QStringLiteral("partner"), QStringLiteral("Kurucu Ortak"), {}, {}};
    roles << OptionEntry{QStringLiteral("member"), QStringLiteral("Ekip Üyesi / Geliştirici"), {}, {}}
          << OptionEntry{QStringLiteral("viewer"), QStringLiteral("Gözlemci (Yalnızca Okuma)"), {}, {}};
    role_->setOptions(roles);
    // A stored role outside the three (a preset's code, "lead") stays as it is until changed.
    role_->setUnmatchedLabel(
        [](const QString& r) { return getRoleLabelTr(r) + QStringLiteral(" (") + r + u')'; });
    body()->addWidget(new LabeledField(QStringLiteral("Rol"), role_, this));
    connect(role_, &OptionComboBox::valueChanged, this, &EditMemberRoleDialog::chooseRole);

    preset_ = new OptionComboBox(this);
    preset_->setObjectName(QStringLiteral("presetBox"));
    auto* presetField = new LabeledField(QStringLiteral("Yetki Şablonu"), preset_, this);
    if (QPushButton* link = makePresetLink(ctx_, this, [this](const QString& id) { choosePreset(id); }))
        presetField->setTrailing(link);
    body()->addWidget(presetField);
    connect(preset_, &OptionComboBox::valueChanged, this, &EditMemberRoleDialog::choosePreset);
    connect(&ctx_.options.lists, &state::Observable::changed, this, &EditMemberRoleDialog::showDraft);

    auto* tilesLabel = new QLabel(QStringLiteral("Detaylı Yetkilendirme"), this);
    tilesLabel->setProperty("textStyle", "label");
    body()->addWidget(tilesLabel);
    tiles_ = new PermissionTiles(PermissionTiles::Look::Edit, this);
    tiles_->setLimit(limit_);
    body()->addWidget(tiles_);
    connect(tiles_, &PermissionTiles::toggled, this, [this](int i, bool on) {
        draft_ = team::toggleTile(draft_, i, on);
        showDraft();
    });

    setPrimaryText(QStringLiteral("Değişiklikleri Kaydet"));
    setFailureText(QStringLiteral("Yetkiler güncellenirken hata oluştu."));
    setSuccessNotice(QStringLiteral("Üye yetkileri güncellendi."));
    setSubmit([this]() -> QCoro::Task<bool> {
        const team::AccessDraft d = draft_;
        const QString id = member_.id;
        WorkspaceActionController& actions = ctx_.actions;
        co_return co_await actions.updateMemberRole(id, d.role, d.permissions);
    });
    role_->setValue(draft_.role);
    showDraft();
}

OptionList EditMemberRoleDialog::presets() const {
    OptionList out;
    for (const CustomDropdownOption& o : ctx_.options.options(DropdownType::rolePermissionPreset)) {
        // Skips any preset whose default role cannot be granted, or whose permissions would be
        // changed by clamping, meaning they go beyond the limit.
        if (o.defaultRole && !limit_.allowsRole(*o.defaultRole)) continue;
        if (o.permissions && limit_.clamp(*o.permissions) != *o.permissions) continue;
        out << o;
    }
    return out;
}

void EditMemberRoleDialog::chooseRole(const QString& role) {
    draft_ = team::chooseRoleOnEdit(draft_, role);
    // After a role change, the permissions are clamped back within the limit.
    draft_.permissions = limit_.clamp(draft_.permissions);
    showDraft();
}

void EditMemberRoleDialog::choosePreset(const QString& id) {
    const OptionList list = presets();
    draft_ = team::applyPresetOnEdit(draft_, findOption(list, id));
    showDraft();
}

void EditMemberRoleDialog::showDraft() {
    const OptionList list = presets();
    QList<OptionEntry> entries{OptionEntry{team::kCustomPreset, QStringLiteral("Özel Yetkiler"),
                                           QStringLiteral("tune"), colors::color(colors::textSecondary)}};
    entries << entriesOf(list);
    preset_->setOptions(entries);
    preset_->setValue(team::shownEditPreset(draft_.preset, list));
    // The role is set only when it differs, so redrawing does not send valueChanged back into
    // chooseRole when nothing changed.
    if (role_->value() != draft_.role) role_->setValue(draft_.role);
    tiles_->setPermissions(draft_.permissions);
}

// ---- Delete studio -----------------------------------------------------------------------

DeleteStudioDialog::DeleteStudioDialog(WorkspaceDialogContext ctx, WorkspaceModel studio, QWidget* parent)
    : FormDialog(QStringLiteral("Stüdyoyu Kalıcı Olarak Sil"), QStringLiteral("delete_forever"), parent),
      ctx_(ctx), studio_(std::move(studio)) {
    setObjectName(QStringLiteral("deleteStudioDialog"));
    setProperty("danger", true);
    setMinimumWidth(440);
    setIconTone("danger");
    titleLabel()->setProperty("tone", "danger");
    auto* warning = new QFrame(this);
    warning->setProperty("callout", "danger");
    auto* wl = new QVBoxLayout(warning);
    wl->setContentsMargins(14, 12, 14, 12);
    auto* warningText = bodyText(studio_text::deleteWarning(studio_.studioName), warning);
    warningText->setObjectName(QStringLiteral("deleteWarning"));
    wl->addWidget(warningText);
    body()->addWidget(warning);
    confirm_ = new LabeledField(studio_text::deletePrompt(studio_.studioName), nullptr, this);
    confirm_->label()->setWordWrap(true);
    confirm_->lineEdit()->setPlaceholderText(studio_.studioName);
    body()->addWidget(confirm_);
    setPrimaryText(QStringLiteral("Stüdyoyu Sil"));
    setPrimaryVariant(QStringLiteral("danger"));
    // Closes whatever the result; the outcome is reported on the window behind.
    const QPointer<QWidget> host(parent);
    setSubmit([this, host]() -> QCoro::Task<bool> {
        const QString id = studio_.id;
        const QString name = studio_.studioName;
        WorkspaceActionController& actions = ctx_.actions;
        const bool ok = co_await actions.deleteWorkspace(id);
        // The notice goes to the window behind the dialog, and only if that window still exists.
        if (host)
            showNotice(host,
                       ok ? studio_text::deleted(name) : QStringLiteral("Stüdyo silinirken hata oluştu."),
                       ok ? NoticeKind::Success : NoticeKind::Failure);
        co_return true;
    });
}

bool DeleteStudioDialog::validate() {
    // The action is allowed only when team::deleteConfirmationMatches accepts the typed text
    // against the studio name.
    confirm_->setError(team::deleteConfirmationMatches(confirm_->lineEdit()->text(), studio_.studioName)
                           ? QString()
                           : QStringLiteral("Lütfen stüdyo adını tam olarak girin"));
    return !confirm_->hasError();
}

// ---- Openers -----------------------------------------------------------------------------

CreateStudioDialog* showCreateStudioDialog(WorkspaceDialogContext ctx, QWidget* parent) {
    return opened(new CreateStudioDialog(ctx, parent));
}

InviteMemberDialog* showInviteMemberDialog(WorkspaceDialogContext ctx, QWidget* parent) {
    return opened(new InviteMemberDialog(ctx, parent));
}

EditMemberRoleDialog* showEditMemberRoleDialog(WorkspaceDialogContext ctx, const WorkspaceMemberModel& member,
                                               QWidget* parent) {
    return opened(new EditMemberRoleDialog(ctx, member, parent));
}

ConfirmDialog* showRemoveMemberDialog(WorkspaceDialogContext ctx, const WorkspaceMemberModel& member,
                                      QWidget* parent) {
    ConfirmDialog::Options o;
    o.title = QStringLiteral("Üyeyi Çıkar");
    o.message = studio_text::removeQuestion(member);
    o.confirmText = QStringLiteral("Üyeyi Çıkar");
    o.icon = QStringLiteral("person_remove");
    o.destructive = true;
    auto* d = new ConfirmDialog(o, parent);
    d->setObjectName(QStringLiteral("removeMemberDialog"));
    // actions is captured by pointer because ctx is a by-value parameter that ends when this
    // function returns.
    WorkspaceActionController* actions = &ctx.actions;
    const QPointer<QWidget> host(parent);
    // Removal starts only after the user confirms, and runs through reportAfterClose so the notice
    // is shown on the parent window.
    QObject::connect(d, &FormDialog::succeeded, d, [actions, member, host] {
        const QString id = member.id;
        reportAfterClose(
            host, [actions, id] { return actions->removeMember(id); }, studio_text::removed(member),
            QStringLiteral("Üye çıkarılırken bir hata oluştu."));
    });
    return opened(d);
}

DeleteStudioDialog* showDeleteStudioConfirmationDialog(WorkspaceDialogContext ctx,
                                                       const WorkspaceModel& studio, QWidget* parent) {
    return opened(new DeleteStudioDialog(ctx, studio, parent));
}

ConfirmDialog* showLeaveStudioConfirmationDialog(WorkspaceDialogContext ctx, const WorkspaceModel& studio,
                                                 const QString& userId, QWidget* parent) {
    ConfirmDialog::Options o;
    o.title = QStringLiteral("Stüdyodan Ayrıl");
    o.message = studio_text::leaveQuestion(studio.studioName);
    o.confirmText = QStringLiteral("Stüdyodan Ayrıl");
    o.icon = QStringLiteral("exit_to_app");
    auto* d = new ConfirmDialog(o, parent);
    d->setObjectName(QStringLiteral("leaveStudioDialog"));
    d->setIconTone("warning");
    d->setPrimaryVariant(QStringLiteral("warning"));
    WorkspaceActionController* actions = &ctx.actions;
    const QPointer<QWidget> host(parent);
    const QString workspaceId = studio.id;
    const QString name = studio.studioName;
    // The ids and name are captured as copies, so the leave request and its message do not depend
    // on studio after the function returns.
    QObject::connect(d, &FormDialog::succeeded, d, [actions, userId, workspaceId, name, host] {
        reportAfterClose(
            host, [actions, userId, workspaceId] { return actions->leaveWorkspace(userId, workspaceId); },
            studio_text::left(name), QStringLiteral("Stüdyodan ayrılırken bir hata oluştu."));
    });
    return opened(d);
}

} // namespace nv
