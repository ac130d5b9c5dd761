/*
 * Provides a form that creates or edits one entry of a studio option list: name and id, a required
 * code plus optional symbol for currencies, a colour swatch grid, an icon grid, and for role
 * permission presets a base role and a panel of permission checkboxes. The constructor builds the
 * sections in order, seeds them from the existing option, then marks the chosen colour and icon.
 * `color_` and `icon_` hold the selections, and swatch or icon clicks update them. On submit,
 * `buildOption` turns the widgets into a `CustomDropdownOption`, stores it in `answer_` and emits
 * `answered`.
 */
#include "custom_option_dialog.h"

#include "core/config/app_colors.h"
#include "core/config/app_palette.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/material_icon.h"
#include "features/workspace/domain/option_choices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace nv {

namespace {

// Pairs a tile caption with a pointer to the `WorkspacePermissions` flag it shows, so one table
// drives both the checkboxes and reading them back.
struct PermissionTile {
    const char* label;
    bool WorkspacePermissions::*field;
};
struct PermissionGroup {
    const char* heading;
    const char* icon;
    QList<PermissionTile> tiles;
};

// Built once; the grouping here sets only the panel layout, not the order in which flags are read
// back.
const QList<PermissionGroup>& permissionGroups() {
    using P = WorkspacePermissions;
    static const QList<PermissionGroup> groups{
        {"Proje İzinleri",
         "folder_special",
         {{"Proje Oluşturma", &P::createProject},
          {"Proje Düzenleme", &P::editProject},
          {"Proje Silme", &P::deleteProject}}},
        {"Gider & Harcama İzinleri",
         "receipt_long",
         {{"Giderleri Görüntüleme", &P::viewExpenses},
          {"Gider Ekleme", &P::addExpense},
          {"Gider Silme", &P::deleteExpense}}},
        {"Gelir & Hasılat İzinleri",
         "trending_up",
         {{"Gelirleri Görüntüleme", &P::viewRevenues}, {"Gelir Ekleme", &P::addRevenue}}},
        {"Yönetim & Ekip İzinleri", "manage_accounts", {{"Ekip ve Üye Yönetimi", &P::manageTeam}}},
    };
    return groups;
}

// The nine fields in the order of WorkspacePermissions.
const QList<bool WorkspacePermissions::*>& permissionOrder() {
    using P = WorkspacePermissions;
    // `buildRoleSection` maps each entry to the checkbox made for the same flag, and `buildOption`
    // reads the boxes back by index in this order.
    static const QList<bool P::*> order{&P::createProject, &P::editProject, &P::deleteProject,
                                        &P::viewExpenses,  &P::addExpense,  &P::deleteExpense,
                                        &P::viewRevenues,  &P::addRevenue,  &P::manageTeam};
    return order;
}

QLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setProperty("textStyle", "label");
    return l;
}

// Clicking anywhere on a permission tile toggles its box.
class TileToggle : public QObject {
public:
    // Parented to the tile, so the filter is destroyed along with it.
    TileToggle(QWidget* tile, QCheckBox* box) : QObject(tile), box_(box) { tile->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        // Returns false so the release still reaches the tile; a disabled box is left unchanged.
        if (e->type() == QEvent::MouseButtonRelease && box_->isEnabled()) box_->toggle();
        return false;
    }

private:
    QCheckBox* box_;
};

} // namespace

// ---- ColorSwatch ------------------------------------------------------------------------

ColorSwatch::ColorSwatch(quint32 argb, QWidget* parent) : QAbstractButton(parent), argb_(argb) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setToolTip(colors::argb(argb).name().toUpper());
}

void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = colors::argb(argb_);
    // The disc is inset 4 px on each side, so the glow drawn over the full rect shows as a halo
    // around it when checked.
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    if (isChecked()) {
        QColor glow = c;
        // The halo is the swatch colour at 28% opacity.
        glow.setAlphaF(0.28);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r);
    // A selected swatch gets a 2.5 px ring in the text colour just outside the disc plus a white
    // tick at its centre; hover only draws a thinner ring 2 px out.
    if (isChecked()) {
        p.setPen(QPen(colors::color(colors::text), 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(-1.25, -1.25, 1.25, 1.25));
        QPainterPath tick;
        tick.moveTo(r.center() + QPointF(-5, 0));
        tick.lineTo(r.center() + QPointF(-1.5, 3.5));
        tick.lineTo(r.center() + QPointF(5, -3.5));
        p.setPen(QPen(colors::color(colors::white), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    } else if (underMouse()) {
        p.setPen(QPen(colors::color(colors::borderStrong), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(-2, -2, 2, 2));
    }
}

// ---- CustomOptionDialog -----------------------------------------------------------------

CustomOptionDialog::CustomOptionDialog(DropdownType type, std::optional<CustomDropdownOption> existing,
                                       QWidget* parent)
    : FormDialog(existing ? QStringLiteral("Seçeneği / Şablonu Düzenle")
                          : QStringLiteral("Yeni Seçenek / Şablon Ekle"),
                 existing ? QStringLiteral("edit_note") : QStringLiteral("playlist_add"), parent),
      type_(type), existing_(std::move(existing)), color_(palette::optionSwatchDefault),
      icon_(defaultOptionIconName(type)) {
    setObjectName(QStringLiteral("customOptionDialog"));
    setFixedWidth(520);
    setSubtitle(dropdownTypeLabel(type));
    setCancelText(QStringLiteral("İptal"));
    setPrimaryText(existing_ ? QStringLiteral("Kaydet") : QStringLiteral("Ekle"));

    // When creating, `start` stays a default option, so the role section begins with "member" and
    // basic permissions.
    CustomDropdownOption start;
    if (existing_) {
        start = *existing_;
        // A stored colour or non-empty icon name replaces the defaults; an empty icon name keeps
        // the type's default icon.
        if (existing_->colorValue) color_ = quint32(*existing_->colorValue);
        if (existing_->iconName && !existing_->iconName->isEmpty()) icon_ = *existing_->iconName;
    }
    buildNameAndId();
    if (type_ == DropdownType::rolePermissionPreset) buildRoleSection(start);
    buildColours();
    buildIcons();
    // Texts are set only after `buildNameAndId` has created the fields; `symbol_` exists only for
    // currencies.
    if (existing_) {
        name_->lineEdit()->setText(existing_->label);
        id_->lineEdit()->setText(existing_->id);
        if (symbol_) symbol_->lineEdit()->setText(existing_->code.value_or(QString()));
    }
    // Run after `buildColours` and `buildIcons`, because only then do the swatches and icon
    // buttons exist to be marked.
    selectColor(color_);
    selectIcon(icon_);

    setSubmit([this]() -> QCoro::Task<bool> {
        // The current time in ms is passed so a new id can be derived from it; `answer_` keeps the
        // result.
        answer_ = buildOption(QDateTime::currentMSecsSinceEpoch());
        emit answered(*answer_);
        co_return true;
    });
}

CustomOptionDialog* CustomOptionDialog::show(QWidget* parent, DropdownType type,
                                             std::optional<CustomDropdownOption> existing,
                                             std::function<void(const CustomDropdownOption&)> onAnswer) {
    // Parented to the caller's top-level window; `WA_DeleteOnClose` frees the dialog once closed,
    // so the returned pointer is only good while it is open.
    auto* d = new CustomOptionDialog(type, std::move(existing), parent ? parent->window() : nullptr);
    d->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is the connection context, so the callback goes away with the dialog.
    if (onAnswer)
        connect(d, &CustomOptionDialog::answered, d,
                [onAnswer](const CustomDropdownOption& o) { onAnswer(o); });
    d->open();
    return d;
}

void CustomOptionDialog::buildNameAndId() {
    const bool currency = type_ == DropdownType::currency;
    const bool preset = type_ == DropdownType::rolePermissionPreset;
    name_ = new LabeledField(currency ? QStringLiteral("Para Birimi Adı / Tanımı *")
                             : preset ? QStringLiteral("Şablon Adı / Başlığı *")
                                      : QStringLiteral("Görünen İsim / Etiket *"),
                             nullptr, this);
    name_->setObjectName(QStringLiteral("optionName"));
    name_->lineEdit()->setPlaceholderText(currency ? QStringLiteral("Örn. CHF (Fr.) - İsviçre Frangı")
                                          : preset
                                              ? QStringLiteral("Örn. Pazarlama ve Topluluk Yöneticisi")
                                              : QStringLiteral("Örn. Erken Erişim, Sunucu Gideri, Patreon"));
    body()->addWidget(name_);

    id_ = new LabeledField(currency ? QStringLiteral("Para Birimi Kodu (ISO) *")
                                    : QStringLiteral("Kimlik / Değer (ID)"),
                           nullptr, this);
    id_->setObjectName(QStringLiteral("optionId"));
    id_->lineEdit()->setPlaceholderText(currency ? QStringLiteral("Örn. CHF")
                                                 : QStringLiteral("Otomatik üretilir"));
    // The id can be typed only when creating; on edit `buildOption` keeps the stored id whatever
    // the field holds.
    id_->lineEdit()->setEnabled(!existing_);
    // For other kinds the id field stands alone and `symbol_` stays null, which the constructor
    // and `buildOption` check before use.
    if (!currency) {
        body()->addWidget(id_);
        return;
    }
    symbol_ = new LabeledField(QStringLiteral("Sembol (Opsiyonel)"), nullptr, this);
    symbol_->setObjectName(QStringLiteral("optionSymbol"));
    symbol_->lineEdit()->setPlaceholderText(QStringLiteral("Örn. Fr. veya ₺"));
    auto* row = new ResponsiveRow(400, this);
    row->setSpacing(14);
    row->addWidget(id_);
    row->addWidget(symbol_);
    body()->addWidget(row);
}

void CustomOptionDialog::buildRoleSection(const CustomDropdownOption& start) {
    role_ = new OptionComboBox(this);
    role_->setObjectName(QStringLiteral("optionRole"));
    role_->setOptions(
        {{QStringLiteral("partner"), QStringLiteral("Kurucu Ortak (Partner)"), {}, {}},
         {QStringLiteral("member"), QStringLiteral("Ekip Üyesi (Member)"), {}, {}},
         {QStringLiteral("viewer"), QStringLiteral("Gözlemci / Salt Okunur (Viewer)"), {}, {}}});
    // A missing or empty stored role falls back to "member".
    role_->setValue(start.defaultRole && !start.defaultRole->isEmpty() ? *start.defaultRole
                                                                       : QStringLiteral("member"));
    body()->addWidget(new LabeledField(QStringLiteral("Temel Sistem Rolü (Role)"), role_, this));

    body()->addWidget(sectionLabel(QStringLiteral("Şablon Yetki İzinleri (9 Granular Permission)"), this));
    // A preset with no stored permissions starts from `WorkspacePermissions::basic()`.
    const WorkspacePermissions perms = start.permissions.value_or(WorkspacePermissions::basic());
    auto* panel = new QFrame(this);
    panel->setProperty("card", true);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(14, 12, 14, 14);
    col->setSpacing(8);
    QList<QCheckBox*> byField;
    QList<bool WorkspacePermissions::*> fields;
    for (const PermissionGroup& g : permissionGroups()) {
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(new IconLabel(QString::fromLatin1(g.icon), colors::color(colors::accent), 18, panel));
        auto* h = new QLabel(QString::fromUtf8(g.heading), panel);
        h->setProperty("textStyle", "strong");
        head->addWidget(h, 1);
        col->addLayout(head);
        auto* tiles = new QGridLayout;
        tiles->setHorizontalSpacing(8);
        tiles->setVerticalSpacing(6);
        int i = 0;
        for (const PermissionTile& t : g.tiles) {
            auto* tile = new QFrame(panel);
            tile->setProperty("optionTile", true);
            tile->setCursor(Qt::PointingHandCursor);
            auto* tl = new QHBoxLayout(tile);
            tl->setContentsMargins(10, 6, 10, 6);
            auto* box = new QCheckBox(QString::fromUtf8(t.label), tile);
            box->setChecked(perms.*(t.field));
            tl->addWidget(box);
            new TileToggle(tile, box);
            // Tiles fill two columns per group: tile i goes to row i/2, column i%2, so the third
            // project tile lands at row 1, column 0.
            tiles->addWidget(tile, i / 2, i % 2);
            ++i;
            byField << box;
            fields << t.field;
        }
        col->addLayout(tiles);
    }
    // Field order of WorkspacePermissions, whatever the order of the groups.
    for (auto f : permissionOrder()) permissionBoxes_ << byField.at(fields.indexOf(f));
    body()->addWidget(panel);
}

void CustomOptionDialog::buildColours() {
    body()->addWidget(sectionLabel(QStringLiteral("Tema Rengi"), this));
    auto* row = new QGridLayout;
    row->setHorizontalSpacing(2);
    row->setVerticalSpacing(2);
    int i = 0;
    for (quint32 c : palette::optionSwatches) {
        auto* s = new ColorSwatch(c, this);
        connect(s, &QAbstractButton::clicked, this, [this, c] { selectColor(c); });
        swatches_ << s;
        // Thirteen swatches per row, so index 13 starts row 1 at column 0; the stretch on column
        // 13 keeps the swatches packed to the left.
        row->addWidget(s, i / 13, i % 13);
        ++i;
    }
    row->setColumnStretch(13, 1);
    body()->addLayout(row);
}

void CustomOptionDialog::buildIcons() {
    body()->addWidget(sectionLabel(QStringLiteral("İkon Seçimi"), this));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("optionIconGrid"));
    // Fixed at 130 px and scrolling only vertically; the grid places six icon buttons per row.
    scroll->setFixedHeight(130);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* box = new QFrame;
    box->setProperty("card", true);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(6);
    // Exclusive, so checking one icon unchecks the one before.
    icons_ = new QButtonGroup(this);
    icons_->setExclusive(true);
    int i = 0;
    for (const OptionIconChoice& c : optionIconChoices()) {
        const QString name = QString::fromLatin1(c.name);
        auto* b = new QPushButton(optionGridLigature(name), box);
        b->setProperty("variant", "iconChoice");
        b->setProperty("iconName", name);
        b->setCheckable(true);
        b->setToolTip(QString::fromUtf8(c.toolTip));
        b->setFixedHeight(40);
        b->setCursor(Qt::PointingHandCursor);
        icons_->addButton(b);
        connect(b, &QPushButton::clicked, this, [this, name] { selectIcon(name); });
        grid->addWidget(b, i / 6, i % 6);
        ++i;
    }
    scroll->setWidget(box);
    body()->addWidget(scroll);
}

QList<QAbstractButton*> CustomOptionDialog::iconButtons() const { return icons_->buttons(); }

void CustomOptionDialog::selectColor(quint32 argb) {
    color_ = argb;
    // A stored colour outside the palette stays selected with no swatch marked.
    for (ColorSwatch* s : swatches_) s->setChecked(s->argb() == argb);
}

void CustomOptionDialog::selectIcon(const QString& name) {
    icon_ = name;
    // The button group is exclusive: clearing needs it switched off for a moment.
    icons_->setExclusive(false);
    // Matches by the `iconName` property; a name not among the choices leaves every button
    // unchecked.
    for (QAbstractButton* b : icons_->buttons()) b->setChecked(b->property("iconName").toString() == name);
    icons_->setExclusive(true);
}

// Marks each failing field instead of stopping at the first; the code is required only for
// currencies.
bool CustomOptionDialog::validate() {
    bool ok = true;
    if (name_->lineEdit()->text().trimmed().isEmpty()) {
        name_->setError(QStringLiteral("İsim alanı zorunludur"));
        ok = false;
    }
    if (type_ == DropdownType::currency && id_->lineEdit()->text().trimmed().isEmpty()) {
        id_->setError(QStringLiteral("Para birimi kodu zorunludur"));
        ok = false;
    }
    return ok;
}

CustomDropdownOption CustomOptionDialog::buildOption(qint64 nowMs) const {
    CustomDropdownOption o;
    o.label = name_->lineEdit()->text().trimmed();
    // A new option's id comes from `optionIdFor` with the trimmed label, the id field as typed and
    // the time; an edit keeps the stored id.
    o.id = existing_ ? existing_->id : optionIdFor(o.label, id_->lineEdit()->text(), nowMs);
    const QString code = symbol_ ? symbol_->lineEdit()->text().trimmed() : QString();
    // An empty symbol leaves `code` unset rather than storing an empty string.
    if (!code.isEmpty()) o.code = code;
    o.iconName = icon_;
    o.colorValue = qint64(color_);
    // Only an existing default option stays default; a new option never is.
    o.isDefault = existing_ && existing_->isDefault;
    if (type_ == DropdownType::rolePermissionPreset) {
        o.defaultRole = role_->value();
        WorkspacePermissions p;
        const auto& order = permissionOrder();
        // Reads the boxes by index in `permissionOrder`, the same order in which
        // `buildRoleSection` filled `permissionBoxes_`.
        for (int i = 0; i < order.size(); ++i) p.*(order[i]) = permissionBoxes_.at(i)->isChecked();
        o.permissions = p;
    }
    return o;
}

} // namespace nv
