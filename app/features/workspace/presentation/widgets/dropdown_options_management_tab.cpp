/*
 * Builds the tab that shows one option list at a time and, for managers, lets them change it. The
 * constructor builds a card of type chips and a card for the chosen list, then ties refresh to the
 * notifier's lists observable, so each time it emits changed the rows are rebuilt. selectType
 * records the chosen type, checks the matching chip and calls refresh, which reads
 * options_.options(selected_) and recreates every row. Add, edit, delete and reset each open a
 * dialog first; on acceptance a coroutine awaits the notifier call and shows a success or failure
 * notice, guarded by a QPointer in case the tab is gone by then.
 */
#include "dropdown_options_management_tab.h"

#include "core/config/app_colors.h"
#include "core/config/app_palette.h"
#include "core/widgets/form/form_dialog.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/notice.h"
#include "features/workspace/domain/option_choices.h"
#include "features/workspace/presentation/studio_dropdown_options_notifier.h"
#include "features/workspace/presentation/widgets/custom_option_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace nv {

namespace {

// Wraps a label in typographic single quotes for notices and confirmation texts, e.g. a label Mix
// becomes ‘Mix’.
QString quoted(const QString& label) { return QStringLiteral("‘") + label + QStringLiteral("’"); }

// A bare frame marked with the card property; the caller gives it its own layout and contents.
QFrame* card(QWidget* parent) {
    auto* c = new QFrame(parent);
    c->setProperty("card", true);
    return c;
}

// A label whose badge property carries the tone string passed in, such as "accent", "neutral" or
// "warning".
QLabel* pill(const QString& text, const char* tone, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setProperty("badge", tone);
    return l;
}

} // namespace

// The chip card and the list card must both exist before selectType runs, because refresh writes
// to headerIcon_, title_, count_, rowsLayout_ and empty_, all of which buildListCard creates.
DropdownOptionsManagementTab::DropdownOptionsManagementTab(StudioDropdownOptionsNotifier& options,
                                                           bool canManage, QWidget* parent)
    : QWidget(parent), options_(options), canManage_(canManage) {
    setObjectName(QStringLiteral("dropdownOptionsTab"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    // Only viewers without manage rights get the note, so note_ stays null for managers.
    if (!canManage_) {
        note_ = new QFrame(this);
        note_->setObjectName(QStringLiteral("readOnlyNote"));
        note_->setProperty("callout", "info");
        auto* row = new QHBoxLayout(note_);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(10);
        row->addWidget(new IconLabel(QStringLiteral("info"), colors::color(colors::primary), 20, note_), 0,
                       Qt::AlignTop);
        auto* text =
            new QLabel(QStringLiteral("Açılır liste seçeneklerini sadece stüdyo yöneticileri ve sahipleri "
                                      "düzenleyebilir. Şu anda sadece görüntüleme modundasınız."),
                       note_);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        col->addWidget(note_);
    }
    col->addWidget(buildTypeCard());
    col->addWidget(buildListCard());
    col->addStretch(1);
    // The connection is not filtered by type: refresh always re-reads the currently selected type,
    // so a change to any list re-renders the one on screen.
    connect(&options_.lists, &state::Observable::changed, this, &DropdownOptionsManagementTab::refresh);
    // The first selection also fills the list card for the first time; before it the title,
    // description and count are blank.
    selectType(DropdownType::projectStatus);
}

// Creates one chip per entry of allDropdownTypes(), appended to chips_ in that same order;
// selectType depends on this, since it pairs chips_[i] with allDropdownTypes().at(i).
QWidget* DropdownOptionsManagementTab::buildTypeCard() {
    auto* c = card(this);
    auto* col = new QVBoxLayout(c);
    col->setContentsMargins(20, 16, 20, 18);
    col->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Düzenlenecek Açılır Listeyi Seçin"), c);
    title->setProperty("textStyle", "subheading");
    col->addWidget(title);
    chipGrid_ = new QGridLayout;
    chipGrid_->setSpacing(8);
    for (DropdownType t : allDropdownTypes()) {
        const DropdownTypeInfo& info = dropdownTypeInfo(t);
        auto* chip =
            new Chip(dropdownTypeLabel(t), QString::fromLatin1(info.icon), colors::color(colors::accent), c);
        chip->setProperty("chipId", dropdownTypeKey(t));
        chip->setFocusPolicy(Qt::TabFocus);
        // Each chip captures its own type by value, so a click selects that type no matter when it
        // happens.
        connect(chip, &QPushButton::clicked, this, [this, t] { selectType(t); });
        chips_ << chip;
    }
    // chipColumns_ starts at 0, which never equals 2 or 4, so this first call always lays the
    // chips out.
    placeChips();
    col->addLayout(chipGrid_);
    return c;
}

// Four chips a row on a wide page, two on a narrow one.
void DropdownOptionsManagementTab::placeChips() {
    // Example: at width 800 there are 4 columns, so chip index 5 lands in row 1, column 1; at
    // width 500 there are 2 columns and the same chip lands in row 2, column 1.
    const int columns = width() >= 760 ? 4 : 2;
    // Leaves the grid untouched when the column count is unchanged, so most resizes do no layout
    // work.
    if (columns == chipColumns_) return;
    chipColumns_ = columns;
    // Takes every chip out of the grid before re-adding, so none keeps its old cell; the chips
    // stay children of the card and are not deleted.
    for (Chip* chip : std::as_const(chips_)) chipGrid_->removeWidget(chip);
    for (int i = 0; i < chips_.size(); ++i) chipGrid_->addWidget(chips_[i], i / columns, i % columns);
}

// Re-places the chips after the base handler has recorded the new size, because placeChips reads
// width().
void DropdownOptionsManagementTab::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeChips();
}

// Builds the list header (icon, title, count pill, description and, for managers only, the reset
// and add buttons), a divider, the rows container and the empty-state text. The texts are left
// blank here for refresh to fill, and reset_ and add_ stay null without canManage_.
QWidget* DropdownOptionsManagementTab::buildListCard() {
    auto* c = card(this);
    auto* col = new QVBoxLayout(c);
    col->setContentsMargins(20, 18, 20, 12);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    headerIcon_ = new IconLabel(QStringLiteral("flag"), colors::color(colors::accent), 24, c);
    head->addWidget(headerIcon_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    title_ = new QLabel(c);
    title_->setObjectName(QStringLiteral("optionListTitle"));
    title_->setProperty("textStyle", "heading");
    titleRow->addWidget(title_);
    count_ = pill(QString(), "accent", c);
    count_->setObjectName(QStringLiteral("optionCount"));
    titleRow->addWidget(count_);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    description_ = new QLabel(c);
    description_->setProperty("tone", "secondary");
    description_->setWordWrap(true);
    texts->addWidget(description_);
    head->addLayout(texts, 1);
    if (canManage_) {
        reset_ = new QPushButton(QStringLiteral("Varsayılanlara Sıfırla"), c);
        reset_->setObjectName(QStringLiteral("resetOptions"));
        reset_->setProperty("variant", "outline");
        reset_->setProperty("buttonSize", "small");
        reset_->setIcon(materialIcon(QStringLiteral("restart_alt"), colors::color(colors::textBody), 18));
        reset_->setCursor(Qt::PointingHandCursor);
        connect(reset_, &QPushButton::clicked, this, [this] { confirmReset(); });
        head->addWidget(reset_, 0, Qt::AlignTop);
        add_ = new QPushButton(QStringLiteral("Yeni Seçenek Ekle"), c);
        add_->setObjectName(QStringLiteral("addOption"));
        add_->setProperty("buttonSize", "small");
        add_->setIcon(materialIcon(QStringLiteral("add"), colors::color(colors::white), 18));
        add_->setCursor(Qt::PointingHandCursor);
        connect(add_, &QPushButton::clicked, this, [this] { openAdd(); });
        head->addWidget(add_, 0, Qt::AlignTop);
    }
    col->addLayout(head);
    auto* line = new QFrame(c);
    line->setProperty("divider", true);
    col->addWidget(line);
    // rowsBox_ holds rows and the dividers between them as direct children; rows() tells them
    // apart only by the optionRow object name.
    rowsBox_ = new QWidget(c);
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    col->addWidget(rowsBox_);
    // empty_ sits outside rowsBox_, so clearing the rows never deletes it; refresh only toggles
    // whether it shows.
    empty_ = new QLabel(QStringLiteral("Bu listede henüz seçenek bulunmuyor."), c);
    empty_->setObjectName(QStringLiteral("optionsEmpty"));
    empty_->setProperty("tone", "secondary");
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setMinimumHeight(80);
    col->addWidget(empty_);
    return c;
}

// Exactly the chip at the type's position in allDropdownTypes() ends up checked and every other
// chip is unchecked, so chip order must match that list.
void DropdownOptionsManagementTab::selectType(DropdownType type) {
    selected_ = type;
    for (int i = 0; i < chips_.size(); ++i) chips_[i]->setChecked(allDropdownTypes().at(i) == type);
    refresh();
}

// Dividers are also direct children of rowsBox_ but carry no object name, so only row frames
// match; rows are deleted at once in refresh, so none from an earlier render is found.
QList<QFrame*> DropdownOptionsManagementTab::rows() const {
    QList<QFrame*> out;
    for (QFrame* f : rowsBox_->findChildren<QFrame*>(QStringLiteral("optionRow"), Qt::FindDirectChildrenOnly))
        out << f;
    return out;
}

// Re-reads the selected type's info and list every time and rebuilds all rows from scratch, so no
// row widget survives a refresh.
void DropdownOptionsManagementTab::refresh() {
    const DropdownTypeInfo& info = dropdownTypeInfo(selected_);
    headerIcon_->setIcon(QString::fromLatin1(info.icon));
    title_->setText(dropdownTypeLabel(selected_));
    description_->setText(dropdownTypeDescription(selected_));
    const OptionList list = options_.options(selected_);
    // Example: a list with three entries shows "3 eleman"; an empty list shows "0 eleman".
    count_->setText(QString::number(list.size()) + QStringLiteral(" eleman"));
    // takeAt(0) returns null once the layout is empty, which ends the loop; widgets are deleted
    // immediately rather than later, so rows() cannot see them afterwards.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A divider goes before each row except the first, so n rows get n − 1 dividers, e.g. three
    // rows give row, line, row, line, row.
    for (int i = 0; i < list.size(); ++i) {
        if (i > 0) {
            auto* line = new QFrame(rowsBox_);
            line->setProperty("divider", true);
            rowsLayout_->addWidget(line);
        }
        rowsLayout_->addWidget(buildRow(list.at(i)));
    }
    empty_->setVisible(list.isEmpty());
}

// Each row is named optionRow and carries the option id in its optionId property, which rows() and
// the header comment describe. It shows an icon tile in the option's colour, the label with
// optional pills, the id as a caption, a permission summary when the option has permissions, and
// edit and delete buttons only for managers.
QFrame* DropdownOptionsManagementTab::buildRow(const CustomDropdownOption& option) {
    auto* row = new QFrame(rowsBox_);
    row->setObjectName(QStringLiteral("optionRow"));
    row->setProperty("optionId", option.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 12, 0, 12);
    line->setSpacing(14);
    line->addWidget(new IconTile(option.iconLigature(), colors::argb(option.color()), 40, 22, row), 0,
                    Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* label = new QLabel(option.label, row);
    label->setObjectName(QStringLiteral("optionLabel"));
    label->setProperty("textStyle", "strong");
    top->addWidget(label);
    // Pills appear only when their data is present: a code pill needs a code that is set and
    // non-empty, and a role pill needs defaultRole to be set.
    if (option.isDefault) top->addWidget(pill(QStringLiteral("Varsayılan"), "neutral", row));
    if (option.code && !option.code->isEmpty()) top->addWidget(pill(*option.code, "accent", row));
    if (option.defaultRole)
        top->addWidget(pill(QStringLiteral("Rol: ") + *option.defaultRole, "warning", row));
    top->addStretch(1);
    texts->addLayout(top);
    auto* id = new QLabel(QStringLiteral("ID / Anahtar: ") + option.id, row);
    id->setObjectName(QStringLiteral("optionKey"));
    id->setProperty("textStyle", "caption");
    // The id caption is selectable with the mouse so the key can be copied.
    id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(id);
    if (option.permissions) {
        auto* perms = new QLabel(permissionSummary(*option.permissions), row);
        perms->setObjectName(QStringLiteral("optionPermissions"));
        perms->setProperty("textStyle", "caption");
        perms->setProperty("tone", "success");
        texts->addWidget(perms);
    }
    line->addLayout(texts, 1);
    if (canManage_) {
        auto* edit = new QPushButton(QStringLiteral("edit"), row);
        edit->setObjectName(QStringLiteral("editOption"));
        edit->setProperty("variant", "ghost");
        edit->setToolTip(QStringLiteral("Düzenle"));
        edit->setFixedSize(34, 34);
        edit->setCursor(Qt::PointingHandCursor);
        // The lambda copies the option, so the dialog opens with the row's data as it was when
        // this row was built.
        connect(edit, &QPushButton::clicked, this, [this, option] { openEdit(option); });
        line->addWidget(edit, 0, Qt::AlignVCenter);
        auto* del = new QPushButton(QStringLiteral("delete_outline"), row);
        del->setObjectName(QStringLiteral("deleteOption"));
        del->setProperty("variant", "ghost");
        del->setProperty("tone", "danger");
        del->setToolTip(QStringLiteral("Sil"));
        del->setFixedSize(34, 34);
        del->setCursor(Qt::PointingHandCursor);
        connect(del, &QPushButton::clicked, this, [this, option] { confirmDelete(option); });
        line->addWidget(del, 0, Qt::AlignVCenter);
    }
    return row;
}

// The type is captured when the dialog opens, so the answer is added to that list even if
// selected_ changes before the user submits; the QPointer drops the answer if the tab is destroyed
// first.
CustomOptionDialog* DropdownOptionsManagementTab::openAdd() {
    QPointer<DropdownOptionsManagementTab> self(this);
    const DropdownType type = selected_;
    return CustomOptionDialog::show(this, type, std::nullopt, [self, type](const CustomDropdownOption& o) {
        if (self) self->add(type, o);
    });
}

// The old id is captured next to the type and handed to updateOption with the answered option, so
// the notifier is told which stored entry the edit replaces.
CustomOptionDialog* DropdownOptionsManagementTab::openEdit(const CustomDropdownOption& option) {
    QPointer<DropdownOptionsManagementTab> self(this);
    const DropdownType type = selected_;
    const QString oldId = option.id;
    return CustomOptionDialog::show(this, type, option, [self, type, oldId](const CustomDropdownOption& o) {
        if (self) self->edit(type, oldId, o);
    });
}

// Opens a destructive confirmation parented to the top-level window and deleted when closed; only
// an accept calls remove, with the type and option captured now, and a cancel does nothing.
ConfirmDialog* DropdownOptionsManagementTab::confirmDelete(const CustomDropdownOption& option) {
    ConfirmDialog::Options o;
    o.title = QStringLiteral("Seçeneği Sil");
    o.message =
        quoted(option.label) +
        QStringLiteral(
            " seçeneğini açılır listeden silmek istediğinize emin misiniz?\n\nMevcut kayıtlardaki eski "
            "veriler korunacak, ancak yeni kayıtlarda bu seçenek listelenmeyecektir.");
    o.confirmText = QStringLiteral("Sil");
    o.icon = QStringLiteral("delete_outline");
    o.destructive = true;
    auto* d = new ConfirmDialog(o, window());
    d->setObjectName(QStringLiteral("deleteOptionDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    const DropdownType type = selected_;
    QPointer<DropdownOptionsManagementTab> self(this);
    connect(d, &QDialog::accepted, this, [self, type, option] {
        if (self) self->remove(type, option);
    });
    d->open();
    return d;
}

// Same flow as confirmDelete but with the caution variant and a warning icon tone instead of the
// destructive flag; only an accept calls reset for the type captured at opening.
ConfirmDialog* DropdownOptionsManagementTab::confirmReset() {
    ConfirmDialog::Options o;
    o.title = QStringLiteral("Varsayılanlara Sıfırla");
    o.message = dropdownTypeLabel(selected_) +
                QStringLiteral(
                    " listesini orijinal sistem varsayılanlarına döndürmek istediğinize emin misiniz?\n\nBu "
                    "listeye yaptığınız tüm özel eklemeler ve düzenlemeler silinecek ve başlangıç "
                    "elemanları geri gelecektir.");
    o.confirmText = QStringLiteral("Sıfırla");
    o.icon = QStringLiteral("restart_alt");
    auto* d = new ConfirmDialog(o, window());
    d->setObjectName(QStringLiteral("resetOptionsDialog"));
    d->setPrimaryVariant(QStringLiteral("caution"));
    d->setIconTone("warning");
    d->setAttribute(Qt::WA_DeleteOnClose);
    const DropdownType type = selected_;
    QPointer<DropdownOptionsManagementTab> self(this);
    connect(d, &QDialog::accepted, this, [self, type] {
        if (self) self->reset(type);
    });
    d->open();
    return d;
}

// The tab can be destroyed during the await, so self is checked before showing any notice; this
// coroutine only reports the outcome and leaves the rows alone.
QCoro::Task<> DropdownOptionsManagementTab::add(DropdownType type, CustomDropdownOption option) {
    QPointer<DropdownOptionsManagementTab> self(this);
    const bool ok = co_await options_.addOption(type, option);
    if (!self) co_return;
    if (ok)
        showNotice(self, quoted(option.label) + QStringLiteral(" seçeneği başarıyla eklendi."),
                   NoticeKind::Success);
    else showNotice(self, QStringLiteral("Seçenek eklenirken bir sorun oluştu."), NoticeKind::Failure);
}

// The edited option is matched by oldId rather than option.id; the success notice quotes the new
// label.
QCoro::Task<> DropdownOptionsManagementTab::edit(DropdownType type, QString oldId,
                                                 CustomDropdownOption option) {
    QPointer<DropdownOptionsManagementTab> self(this);
    const bool ok = co_await options_.updateOption(type, oldId, option);
    if (!self) co_return;
    if (ok)
        showNotice(self, quoted(option.label) + QStringLiteral(" seçeneği güncellendi."),
                   NoticeKind::Success);
    else showNotice(self, QStringLiteral("Güncelleme sırasında bir sorun oluştu."), NoticeKind::Failure);
}

// Only the option's id goes to the notifier; the label is kept for the success notice.
QCoro::Task<> DropdownOptionsManagementTab::remove(DropdownType type, CustomDropdownOption option) {
    QPointer<DropdownOptionsManagementTab> self(this);
    const bool ok = co_await options_.deleteOption(type, option.id);
    if (!self) co_return;
    if (ok)
        showNotice(self, quoted(option.label) + QStringLiteral(" seçeneği silindi."), NoticeKind::Success);
    else showNotice(self, QStringLiteral("Silme işlemi gerçekleştirilemedi."), NoticeKind::Failure);
}

// The success notice names the list by its type label, e.g. the label of the chosen type followed
// by the reset message.
QCoro::Task<> DropdownOptionsManagementTab::reset(DropdownType type) {
    QPointer<DropdownOptionsManagementTab> self(this);
    const bool ok = co_await options_.resetToDefaults(type);
    if (!self) co_return;
    if (ok)
        showNotice(self, dropdownTypeLabel(type) + QStringLiteral(" varsayılan elemanlara sıfırlandı."),
                   NoticeKind::Success);
    else showNotice(self, QStringLiteral("Sıfırlama işlemi gerçekleştirilemedi."), NoticeKind::Failure);
}

} // namespace nv
