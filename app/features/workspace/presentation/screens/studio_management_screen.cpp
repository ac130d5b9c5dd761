/*
 * Builds the studio management page: a header card, an icon tab bar and a fixed-height stack of
 * scrollable pages for general settings, members, drop-down options, invitations, all studios,
 * activity (managers only) and the danger zone. The constructor subscribes to the shared workspace
 * state; a studio change rebuilds every tab when the studio, the manager right or the role differ,
 * and other changes refresh only the affected list in place. Pointers into tab widgets are reset
 * in rebuildTabs and checked before use, since pages are deleted and recreated with the tabs.
 * Saving, resending and cancelling run as coroutines that check a QPointer after each await.
 */
#include "studio_management_screen.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"
#include "core/widgets/dialog_header.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/spinner.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/notice.h"
#include "core/widgets/spinner_button.h"
#include "features/workspace/domain/workspace_roles.h"
#include "features/workspace/presentation/studio_dropdown_options_notifier.h"
#include "features/workspace/presentation/widgets/dropdown_options_management_tab.h"
#include "features/workspace/presentation/widgets/studio_activity_tab.h"
#include "features/workspace/presentation/widgets/studio_switcher_widget.h"
#include "features/workspace/presentation/workspace_action_controller.h"
#include "features/workspace/presentation/workspace_state.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace nv {

namespace {

// The stack gets this fixed height, so a long tab scrolls inside its own page instead of
// stretching the whole screen.
constexpr int kTabHeight = 720;
// Cards are at most this wide, and placeStudioCards divides the free width by this plus kGap to
// choose the column count.
constexpr int kStudioCardWidth = 400;
constexpr int kStudioCardHeight = 140;
constexpr int kGap = 16;

// Dates on this screen use the Turkish locale, so month names come out in Turkish whatever the
// system locale is.
QLocale turkish() { return QLocale(QLocale::Turkish, QLocale::Turkey); }
QString monthYear(const QDateTime& t) { return turkish().toString(t.date(), QStringLiteral("MMMM yyyy")); }
QString dayMonthYear(const QDateTime& t) {
    return turkish().toString(t.date(), QStringLiteral("d MMMM yyyy"));
}
QString dayMonthYearTime(const QDateTime& t) {
    // Only this format converts to local time first, as it shows the hour; the date-only helpers
    // take the date in the value's own time spec.
    return turkish().toString(t.toLocalTime(), QStringLiteral("d MMMM yyyy, HH:mm"));
}

QString firstLetter(const QString& name) {
    const QString t = name.trimmed();
    // A blank name shows "S"; otherwise the first character is upper-cased by the Turkish locale's
    // rules.
    return t.isEmpty() ? QStringLiteral("S") : turkish().toUpper(t.left(1));
}

// A letter or initials on a square (studios) or circle (members) tinted with a colour.
class LetterTile : public QWidget {
public:
    LetterTile(const QString& text, const QColor& color, int size, bool round, QWidget* parent)
        : QWidget(parent), text_(text), color_(color), round_(round) {
        setFixedSize(size, size);
        setObjectName(QStringLiteral("letterTile"));
        setAccessibleName(text);
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = color_;
        // One colour serves twice: the fill is it at 14% opacity and the text is it at full
        // strength.
        fill.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        const QRectF r = rect();
        if (round_) p.drawEllipse(r);
        else p.drawRoundedRect(r, 10, 10);
        QFont f = font();
        // The text is 2/5 of the tile's height: 16 px on a 40 px member tile, 19 px on a 48 px
        // studio tile.
        f.setPixelSize(height() * 2 / 5);
        f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(color_);
        p.drawText(r, Qt::AlignCenter, text_);
    }

private:
    QString text_;
    QColor color_;
    bool round_;
};

// style and tone become dynamic properties used for styling; a null pointer leaves that property
// unset.
QLabel* label(const QString& text, const char* style, QWidget* parent, const char* tone = nullptr) {
    auto* l = new QLabel(text, parent);
    if (style) l->setProperty("textStyle", style);
    if (tone) l->setProperty("tone", tone);
    return l;
}

QFrame* card(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setProperty("card", true);
    return f;
}

// A card's title row: an icon badge and a heading.
QWidget* cardTitle(const QString& icon, const QString& text, QWidget* parent, const char* tone = "accent") {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(makeIconBadge(icon, tone, row, 34));
    auto* title = label(text, "heading", row);
    // The heading takes the danger tone only on danger cards; with other tones only the badge is
    // coloured.
    if (QByteArray(tone) == "danger") title->setProperty("tone", "danger");
    h->addWidget(title, 1);
    return row;
}

Badge* roleBadgeOf(const QString& role, QWidget* parent) {
    auto* b = new Badge(roleBadgeText(role), colors::argb(roleBadgeColor(role)), parent);
    b->setIcon(roleIconName(role));
    b->setObjectName(QStringLiteral("roleBadge"));
    return b;
}

QPushButton* iconButton(const QString& icon, const QString& tip, QWidget* parent, bool danger = false) {
    // The icon name is the button's text, so the tip doubles as the accessible name to give
    // assistive tools a readable label.
    auto* b = new QPushButton(icon, parent);
    b->setProperty("variant", "ghost");
    if (danger) b->setProperty("tone", "danger");
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setFixedSize(34, 34);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QPushButton* button(const QString& text, const QString& icon, QWidget* parent,
                    const char* variant = nullptr) {
    auto* b = new QPushButton(text, parent);
    if (variant) b->setProperty("variant", variant);
    b->setProperty("buttonSize", "small");
    b->setCursor(Qt::PointingHandCursor);
    // Filled buttons (no variant, danger, success) get a white icon; any other variant gets the
    // body text colour.
    const bool light = !variant || QByteArray(variant) == "danger" || QByteArray(variant) == "success";
    if (!icon.isEmpty())
        b->setIcon(materialIcon(icon, colors::color(light ? colors::white : colors::textBody), 18));
    return b;
}

// Takes items from the front until none remain, recursing into nested layouts. Widgets are hidden
// at once and deleted later, so they vanish immediately but are not destroyed while one of them
// may still be emitting the signal that led here.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        if (QLayout* l = item->layout()) clearLayout(l);
        delete item;
    }
}

// Collects the layout's direct frames with the given object name that are not hidden and still
// have a parent; since clearLayout hides rows before deleting them, rows awaiting deletion are
// left out.
template <typename T>
QList<QFrame*> framesIn(QLayout* layout, const char* name) {
    QList<QFrame*> out;
    if (!layout) return out;
    for (int i = 0; i < layout->count(); ++i)
        if (auto* f = qobject_cast<QFrame*>(layout->itemAt(i)->widget()))
            if (f->objectName() == QLatin1String(name) && !f->isHidden() && f->parent()) out << f;
    return out;
}

// A loading or error face inside a tab.
QWidget* listFace(const QString& errorPrefix, const QString& error, QWidget* parent) {
    // A null error means still loading and shows a spinner; callers pass QString() when the value
    // reports no error, and the error text otherwise.
    if (error.isNull()) {
        auto* box = new QWidget(parent);
        auto* l = new QHBoxLayout(box);
        l->addStretch(1);
        l->addWidget(new Spinner(28, box));
        l->addStretch(1);
        box->setObjectName(QStringLiteral("listLoading"));
        return box;
    }
    auto* e = label(errorPrefix + error, "body", parent, "danger");
    e->setObjectName(QStringLiteral("listError"));
    e->setWordWrap(true);
    return e;
}

} // namespace

// The fixed frame is built before the state signals are wired, and onStudioChanged runs once at
// the end so the page reflects the current state without waiting for a change.
StudioManagementScreen::StudioManagementScreen(WorkspaceDialogContext ctx, Parts parts, QWidget* parent)
    : QWidget(parent), ctx_(ctx), parts_(std::move(parts)) {
    setObjectName(QStringLiteral("studioManagementScreen"));
    build();
    connect(&ctx_.state.currentWorkspace, &state::Observable::changed, this,
            &StudioManagementScreen::onStudioChanged);
    // A member change touches the header's member count, the tab titles and the member list, and
    // leaves the other tabs alone.
    connect(&ctx_.state.currentWorkspaceMembers, &state::Observable::changed, this, [this] {
        refreshHeader();
        refreshTabTitles();
        refreshMembers();
    });
    connect(&ctx_.state.currentWorkspaceInvitations, &state::Observable::changed, this, [this] {
        refreshTabTitles();
        refreshInvitations();
    });
    connect(&ctx_.state.userWorkspaces, &state::Observable::changed, this,
            &StudioManagementScreen::refreshStudios);
    connect(&ctx_.actions.keyStatus, &state::Observable::changed, this, &StudioManagementScreen::refreshBusy);
    // Currency options are refilled on the existing combo box so the settings tab is not rebuilt;
    // the guard covers the time before that tab exists and after rebuildTabs resets the pointer.
    connect(&ctx_.options.lists, &state::Observable::changed, this, [this] {
        if (!currency_) return;
        QList<OptionEntry> entries;
        for (const CustomDropdownOption& o : ctx_.options.options(DropdownType::currency))
            entries << OptionEntry{o.id, o.label, o.iconLigature(), colors::argb(o.color())};
        currency_->setOptions(entries);
    });
    onStudioChanged();
}

// The whole page sits in an outer scroll area; spinner, header, tab bar and stack stack up in
// page_, and the trailing stretch keeps them at the top.
void StudioManagementScreen::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("studioPage"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setProperty("surface", "page");
    content->setAttribute(Qt::WA_StyledBackground);
    page_ = new QVBoxLayout(content);
    page_->setContentsMargins(24, 24, 24, 24);
    page_->setSpacing(16);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    spinner_ = new QWidget(content);
    auto* sl = new QHBoxLayout(spinner_);
    sl->addStretch(1);
    sl->addWidget(new Spinner(32, spinner_));
    sl->addStretch(1);
    page_->addWidget(spinner_);

    header_ = buildHeader();
    page_->addWidget(header_);
    tabs_ = new QTabBar(content);
    tabs_->setObjectName(QStringLiteral("studioTabs"));
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    tabs_->setUsesScrollButtons(true);
    tabs_->setIconSize(QSize(16, 16));
    page_->addWidget(tabs_);
    stack_ = new QStackedWidget(content);
    stack_->setObjectName(QStringLiteral("studioTabContent"));
    stack_->setFixedHeight(kTabHeight);
    page_->addWidget(stack_);
    page_->addStretch(1);
    // Tab and stack indices stay equal because rebuildTabs adds one tab and one page together, in
    // the same order.
    connect(tabs_, &QTabBar::currentChanged, stack_, &QStackedWidget::setCurrentIndex);
}

QWidget* StudioManagementScreen::buildHeader() {
    auto* box = card(this);
    box->setObjectName(QStringLiteral("studioHeader"));
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(20, 18, 20, 18);
    h->setSpacing(16);
    avatar_ = new QLabel(box);
    avatar_->setObjectName(QStringLiteral("studioAvatar"));
    avatar_->setAlignment(Qt::AlignCenter);
    avatar_->setFixedSize(56, 56);
    h->addWidget(avatar_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    headerName_ = label(QString(), "title", box);
    headerName_->setObjectName(QStringLiteral("studioName"));
    headerName_->setMinimumWidth(60);
    nameRow->addWidget(headerName_, 0);
    // Starts as a member badge; refreshHeader repaints it with the real role.
    roleBadge_ = roleBadgeOf(QStringLiteral("member"), box);
    nameRow->addWidget(roleBadge_, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    facts_ = label(QString(), "body", box, "secondary");
    facts_->setObjectName(QStringLiteral("studioFacts"));
    facts_->setWordWrap(true);
    texts->addWidget(facts_);
    h->addLayout(texts, 1);
    headerInvite_ = button(QStringLiteral("Üye Davet Et"), QStringLiteral("person_add"), box);
    headerInvite_->setObjectName(QStringLiteral("headerInvite"));
    connect(headerInvite_, &QPushButton::clicked, this, [this] { showInviteMemberDialog(ctx_, this); });
    h->addWidget(headerInvite_, 0, Qt::AlignVCenter);
    return box;
}

int StudioManagementScreen::memberCount() const {
    const auto* list = ctx_.state.currentWorkspaceMembers.peek().value();
    // With no loaded member list the count is 1, so the header and tab title show 1 while loading.
    return list ? int(list->size()) : 1;
}

int StudioManagementScreen::invitationCount() const {
    const auto* list = ctx_.state.currentWorkspaceInvitations.peek().value();
    // With no loaded invitation list the count is 0.
    return list ? int(list->size()) : 0;
}

void StudioManagementScreen::refreshHeader() {
    const auto studio = ctx_.state.currentWorkspace.peek();
    // Without a studio the header keeps its last text; onStudioChanged hides it in that case.
    if (!studio) return;
    avatar_->setText(firstLetter(studio->studioName));
    // The name is cut with an ellipsis when the header is narrow.
    const int room = qMax(120, width() - 420);
    // The name gets the screen width minus 420 px, at least 120: 580 px on a 1000 px wide screen,
    // and 120 px below 540 px.
    headerName_->setText(headerName_->fontMetrics().elidedText(studio->studioName, Qt::ElideRight, room));
    headerName_->setToolTip(studio->studioName);
    roleBadge_->setText(roleBadgeText(studio->role));
    roleBadge_->setColor(colors::argb(roleBadgeColor(studio->role)));
    roleBadge_->setIcon(roleIconName(studio->role));
    facts_->setText(QString::number(memberCount()) + QStringLiteral(" Aktif Üye  •  ") +
                    studio->currencyCode + QStringLiteral("  •  Kuruluş: ") + monthYear(studio->createdAt));
    // The invite button shows for owners and for members with manageTeam, as canManage decides.
    headerInvite_->setVisible(studio->canManage());
}

void StudioManagementScreen::onStudioChanged() {
    const auto studio = ctx_.state.currentWorkspace.peek();
    const bool has = studio.has_value();
    // With no studio only the spinner shows, and the remembered id is dropped so the next studio
    // counts as another and rebuilds the tabs.
    spinner_->setVisible(!has);
    header_->setVisible(has);
    tabs_->setVisible(has);
    stack_->setVisible(has);
    if (!has) {
        studioId_.reset();
        return;
    }
    const bool another = !studioId_ || *studioId_ != studio->id;
    // The tabs depend on the manager right and the role (the activity tab, enabled fields,
    // danger-zone buttons), so a change of either rebuilds them even within the same studio.
    const bool rightsChanged = studio->canManage() != canManage_ || studio->role != role_;
    // An empty stack also forces a build.
    if (another || rightsChanged || !stack_->count()) {
        if (another && nameEdit_) nameEdit_->clear(); // the settings follow the studio a save would change
        studioId_ = studio->id;
        canManage_ = studio->canManage();
        role_ = studio->role;
        rebuildTabs();
    } else {
        // Same studio with the same rights: only the studio cards are redrawn, and the other tabs
        // keep their widgets and any text being typed.
        refreshStudios();
    }
    refreshHeader();
    refreshTabTitles();
}

// Wraps a tab page in its own vertical scroll area inside the fixed-height stack; reparenting
// hands the page to the scroll area, and the stack takes the scroll area.
QWidget* StudioManagementScreen::scrolling(QWidget* content) {
    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content->setParent(scroll);
    content->setProperty("surface", "page");
    content->setAttribute(Qt::WA_StyledBackground);
    scroll->setWidget(content);
    return scroll;
}

void StudioManagementScreen::rebuildTabs() {
    // The selected tab is remembered by kind, not by index, because the activity tab can appear or
    // vanish and shift indices; General is the fallback.
    const int selected = tabs_->currentIndex();
    const Tab keep = selected >= 0 && selected < shown_.size() ? shown_[selected] : General;
    {
        // Signals are blocked so removing tabs does not drive the stack to pages about to be
        // deleted.
        const QSignalBlocker block(tabs_);
        while (tabs_->count()) tabs_->removeTab(0);
    }
    while (stack_->count()) {
        QWidget* w = stack_->widget(0);
        stack_->removeWidget(w);
        // Pages go through deleteLater, so they outlive this call until control returns to the
        // event loop.
        w->deleteLater();
    }
    shown_.clear();
    // Each pointer into the old pages is reset, so refresh methods called before the new pages
    // exist return early instead of touching widgets scheduled for deletion.
    nameEdit_ = nullptr;
    currency_ = nullptr;
    save_ = nullptr;
    treasurySlot_ = nullptr;
    copyId_ = nullptr;
    search_ = nullptr;
    newMember_ = nullptr;
    memberRows_ = nullptr;
    invitationRows_ = nullptr;
    resendButtons_.clear();
    studioGrid_ = nullptr;
    studioCards_.clear();
    studioColumns_ = 0;
    leave_ = nullptr;
    delete_ = nullptr;

    const QColor icon = colors::color(colors::textSecondary);
    // Adds a page and its icon-only tab together, keeping shown_, the stack and the tab bar in
    // step; texts come afterwards from refreshTabTitles.
    auto add = [&](Tab t, QWidget* page, const QString& iconName, const QColor& color) {
        shown_ << t;
        stack_->addWidget(scrolling(page));
        // Blocked so adding a tab emits no currentChanged; the current index is set explicitly at
        // the end.
        const QSignalBlocker block(tabs_);
        tabs_->addTab(materialIcon(iconName, color, 16), QString());
    };
    add(General, buildGeneral(), QStringLiteral("tune"), icon);
    add(Members, buildMembers(), QStringLiteral("group"), icon);
    // parts_ can supply the options and activity tabs; without a factory the default widgets are
    // built from the context.
    QWidget* options = parts_.makeOptionsTab ? parts_.makeOptionsTab(canManage_, nullptr)
                                             : new DropdownOptionsManagementTab(ctx_.options, canManage_);
    add(Options, options, QStringLiteral("playlist_add_check"), icon);
    add(Invitations, buildInvitations(), QStringLiteral("mail_outline"), icon);
    add(Studios, buildStudios(), QStringLiteral("apartment"), icon);
    // The activity tab exists only for managers, one reason a change of manager right rebuilds the
    // tabs.
    if (canManage_) {
        QWidget* activity =
            parts_.makeActivityTab ? parts_.makeActivityTab(nullptr) : new StudioActivityTab(ctx_.state);
        add(Activity, activity, QStringLiteral("history"), icon);
    }
    add(Danger, buildDanger(), QStringLiteral("warning_amber"), colors::color(colors::danger));
    // The danger tab is the one tab whose icon and text take the danger colour.
    tabs_->setTabTextColor(shown_.indexOf(Danger), colors::color(colors::danger));
    refreshTabTitles();
    refreshMembers();
    refreshInvitations();
    refreshStudios();
    // indexOf gives -1 when the kept tab is gone (activity after losing manager rights), and qMax
    // turns that into the first tab.
    const int restore = qMax(0, int(shown_.indexOf(keep)));
    // The stack is set as well because the tab bar emits nothing when its index does not change.
    tabs_->setCurrentIndex(restore);
    stack_->setCurrentIndex(restore);
}

// Titles are set by kind, so tabs not shown are skipped; the two counts come from memberCount and
// invitationCount.
void StudioManagementScreen::refreshTabTitles() {
    auto set = [this](Tab t, const QString& text) {
        const int i = shown_.indexOf(t);
        if (i >= 0) tabs_->setTabText(i, text);
    };
    set(General, QStringLiteral("Genel Ayarlar"));
    set(Members, QStringLiteral("Ekip Üyeleri (%1)").arg(memberCount()));
    set(Options, QStringLiteral("Açılır Listeler"));
    set(Invitations, QStringLiteral("Bekleyen Davetler (%1)").arg(invitationCount()));
    set(Studios, QStringLiteral("Tüm Stüdyolarım"));
    set(Activity, QStringLiteral("Etkinlik"));
    set(Danger, QStringLiteral("Tehlikeli Bölge"));
}

// -1 when the tab is not shown, for example activity for a non-manager.
int StudioManagementScreen::tabIndex(Tab tab) const { return int(shown_.indexOf(tab)); }

void StudioManagementScreen::showTab(Tab tab) {
    const int i = tabIndex(tab);
    if (i >= 0) tabs_->setCurrentIndex(i);
}

// The page inside the tab's scroll area, or null when the tab is not shown.
QWidget* StudioManagementScreen::tabPage(Tab tab) const {
    const int i = tabIndex(tab);
    auto* scroll = i >= 0 ? qobject_cast<QScrollArea*>(stack_->widget(i)) : nullptr;
    return scroll ? scroll->widget() : nullptr;
}

// ---- General settings ----------------------------------------------------------------------

QWidget* StudioManagementScreen::buildGeneral() {
    // The studio may be absent; the name then starts empty and the currency shows USD.
    const auto studio = ctx_.state.currentWorkspace.peek();
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 4, 4, 4);
    col->setSpacing(16);

    auto* info = card(page);
    info->setObjectName(QStringLiteral("studioInfoCard"));
    auto* il = new QVBoxLayout(info);
    il->setContentsMargins(20, 18, 20, 20);
    il->setSpacing(14);
    il->addWidget(cardTitle(QStringLiteral("business"), QStringLiteral("Stüdyo Bilgileri"), info));
    auto* lead =
        label(QStringLiteral("Stüdyonuzun adı ve varsayılan para birimi gibi temel parametreleri buradan "
                             "yönetebilirsiniz."),
              "body", info, "secondary");
    lead->setWordWrap(true);
    il->addWidget(lead);
    auto* fields = new ResponsiveRow(800, info);
    fields->setSpacing(16);
    nameEdit_ = new QLineEdit(info);
    nameEdit_->setObjectName(QStringLiteral("studioNameEdit"));
    nameEdit_->setPlaceholderText(QStringLiteral("Stüdyo Adı"));
    nameEdit_->addAction(materialIcon(QStringLiteral("edit_note"), colors::color(colors::textSecondary), 18),
                         QLineEdit::LeadingPosition);
    // Non-managers see both fields disabled and get no save button.
    nameEdit_->setEnabled(canManage_);
    if (studio) nameEdit_->setText(studio->studioName);
    fields->addWidget(new LabeledField(QStringLiteral("Stüdyo Adı"), nameEdit_, info));
    currency_ = new OptionComboBox(info);
    currency_->setObjectName(QStringLiteral("studioCurrency"));
    QList<OptionEntry> entries;
    for (const CustomDropdownOption& o : ctx_.options.options(DropdownType::currency))
        entries << OptionEntry{o.id, o.label, o.iconLigature(), colors::argb(o.color())};
    currency_->setOptions(entries);
    currency_->setValue(studio ? studio->currencyCode : QStringLiteral("USD"));
    currency_->setEnabled(canManage_);
    fields->addWidget(new LabeledField(QStringLiteral("Varsayılan Para Birimi"), currency_, info));
    il->addWidget(fields);
    if (canManage_) {
        save_ = new SpinnerButton(QStringLiteral("Değişiklikleri Kaydet"), info);
        save_->setObjectName(QStringLiteral("saveStudio"));
        save_->setIcon(materialIcon(QStringLiteral("check"), colors::color(colors::white), 18));
        save_->setProperty("buttonSize", "small");
        connect(save_, &QPushButton::clicked, this, [this] { saveGeneral(); });
        il->addWidget(save_, 0, Qt::AlignRight);
    }
    col->addWidget(info);

    // The treasury card (shared with the dashboard) goes here.
    treasurySlot_ = new QFrame(page);
    treasurySlot_->setObjectName(QStringLiteral("treasuryCardSlot"));
    auto* tl = new QVBoxLayout(treasurySlot_);
    tl->setContentsMargins(0, 0, 0, 0);
    // Without a treasury factory the slot exists but stays hidden.
    if (parts_.makeTreasuryCard) tl->addWidget(parts_.makeTreasuryCard(treasurySlot_));
    else treasurySlot_->hide();
    col->addWidget(treasurySlot_);

    auto* tech = card(page);
    tech->setObjectName(QStringLiteral("studioIdCard"));
    auto* tcol = new QVBoxLayout(tech);
    tcol->setContentsMargins(20, 18, 20, 20);
    tcol->setSpacing(12);
    tcol->addWidget(
        cardTitle(QStringLiteral("fingerprint"), QStringLiteral("Teknik Kimlik Bilgileri"), tech));
    tcol->addWidget(label(QStringLiteral("Stüdyo Kimliği (UUID)"), "label", tech));
    auto* idRow = new QHBoxLayout;
    auto* id = label(studio ? studio->id : QString(), nullptr, tech);
    id->setObjectName(QStringLiteral("studioId"));
    id->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    id->setFont(mono);
    idRow->addWidget(id, 1);
    copyId_ = button(QStringLiteral("Kopyala"), QStringLiteral("content_copy"), tech, "outline");
    copyId_->setObjectName(QStringLiteral("copyStudioId"));
    // The copy reads the label's text, set from the studio id when the tab was built; another
    // studio rebuilds the tab and the label with it.
    connect(copyId_, &QPushButton::clicked, this, [this, id] {
        QGuiApplication::clipboard()->setText(id->text());
        showNotice(this, QStringLiteral("Stüdyo kimliği kopyalandı!"), NoticeKind::Success, 2000);
    });
    idRow->addWidget(copyId_);
    tcol->addLayout(idRow);
    col->addWidget(tech);
    col->addStretch(1);
    return page;
}

// Returns false without saving when there is no studio, the user cannot manage, a save is running
// or the settings tab is gone; a blank trimmed name is refused silently.
QCoro::Task<bool> StudioManagementScreen::saveGeneral() {
    const auto studio = ctx_.state.currentWorkspace.peek();
    if (!studio || !canManage_ || saving_ || !nameEdit_) co_return false;
    const QString name = nameEdit_->text().trimmed();
    if (name.isEmpty()) co_return false;
    const QString currency = currency_->value();
    // Id and values are captured before the await, so the save goes to the studio shown at the
    // click even if the current studio changes meanwhile.
    const QString id = studio->id;
    QPointer<StudioManagementScreen> self(this);
    saving_ = true;
    // The button is held by QPointer because a tab rebuild during the await can delete it, while
    // self tracks the screen separately.
    QPointer<SpinnerButton> button = save_;
    if (button) {
        button->setText(QStringLiteral("Kaydediliyor..."));
        button->setBusy(true);
    }
    WorkspaceActionController& actions = ctx_.actions;
    const bool ok = co_await actions.updateWorkspace(currency, name, id);
    // If the screen was destroyed during the await, the result is returned without touching its
    // members.
    if (!self) co_return ok;
    saving_ = false;
    if (button) {
        button->setBusy(false);
        button->setText(QStringLiteral("Değişiklikleri Kaydet"));
    }
    showNotice(this,
               ok ? QStringLiteral("Stüdyo bilgileri başarıyla güncellendi!")
                  : QStringLiteral("Güncellenirken bir hata oluştu."),
               ok ? NoticeKind::Success : NoticeKind::Failure);
    co_return ok;
}

// ---- Team members --------------------------------------------------------------------------

QWidget* StudioManagementScreen::buildMembers() {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 4, 4, 4);
    col->setSpacing(14);
    auto* bar = new QHBoxLayout;
    search_ = new QLineEdit(page);
    search_->setObjectName(QStringLiteral("memberSearch"));
    search_->setPlaceholderText(QStringLiteral("Ekip üyelerinde ara..."));
    search_->addAction(materialIcon(QStringLiteral("search"), colors::color(colors::textSecondary), 18),
                       QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    search_->setMaximumWidth(380);
    // Each keystroke refilters by rebuilding the member rows.
    connect(search_, &QLineEdit::textChanged, this, &StudioManagementScreen::refreshMembers);
    bar->addWidget(search_, 1);
    bar->addStretch(0);
    if (canManage_) {
        newMember_ = button(QStringLiteral("Yeni Üye Ekle"), QStringLiteral("person_add"), page);
        newMember_->setObjectName(QStringLiteral("newMember"));
        connect(newMember_, &QPushButton::clicked, this, [this] { showInviteMemberDialog(ctx_, this); });
        bar->addWidget(newMember_);
    }
    col->addLayout(bar);
    auto* list = card(page);
    list->setObjectName(QStringLiteral("memberList"));
    memberRows_ = new QVBoxLayout(list);
    memberRows_->setContentsMargins(0, 4, 0, 4);
    memberRows_->setSpacing(0);
    col->addWidget(list);
    col->addStretch(1);
    return page;
}

QList<QFrame*> StudioManagementScreen::memberRows() const {
    // Only visible rows named memberRow, so dividers, faces and rows awaiting deletion are
    // skipped.
    return framesIn<QFrame>(memberRows_, "memberRow");
}

void StudioManagementScreen::refreshMembers() {
    if (!memberRows_) return;
    // The list is cleared before any check, so a missing studio leaves it empty.
    clearLayout(memberRows_);
    const auto studio = ctx_.state.currentWorkspace.peek();
    const auto value = ctx_.state.currentWorkspaceMembers.peek();
    QWidget* list = memberRows_->parentWidget();
    if (!studio) return;
    // Loading and error both end here; the error text is used only when the value reports one.
    if (!value.hasData()) {
        memberRows_->addWidget(listFace(QStringLiteral("Üyeler yüklenemedi: "),
                                        value.hasError() ? value.errorMessage() : QString(), list));
        return;
    }
    const QString self = ctx_.state.currentUserId.peek().value_or(QString());
    const QString query = search_ ? search_->text() : QString();
    bool first = true;
    for (const WorkspaceMemberModel& m : *value.value()) {
        // With an empty query every member passes; dividers go only between matching rows, so none
        // leads or trails.
        if (!team::memberMatches(m, query)) continue;
        if (!first) {
            auto* line = new QFrame(list);
            line->setProperty("divider", true);
            memberRows_->addWidget(line);
        }
        first = false;
        memberRows_->addWidget(memberRow(m, *studio, self));
    }
    // first still set means no row was added, which covers both no match and a loaded empty list.
    if (first) {
        auto* none = label(QStringLiteral("Aramanızla eşleşen üye bulunamadı."), "body", list, "secondary");
        none->setObjectName(QStringLiteral("noMember"));
        none->setContentsMargins(20, 18, 20, 18);
        memberRows_->addWidget(none);
    }
}

QFrame* StudioManagementScreen::memberRow(const WorkspaceMemberModel& m, const WorkspaceModel& studio,
                                          const QString& selfId) {
    QWidget* list = memberRows_->parentWidget();
    auto* row = new QFrame(list);
    row->setObjectName(QStringLiteral("memberRow"));
    row->setProperty("memberId", m.id);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(18, 12, 14, 12);
    h->setSpacing(14);
    const QColor color = colors::argb(roleBadgeColor(m.role));
    h->addWidget(new LetterTile(m.initials(), color, 40, true, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    auto* name = label(m.effectiveName(), "subheading", row);
    name->setObjectName(QStringLiteral("memberName"));
    nameRow->addWidget(name);
    // The badge marks the row whose userId equals the signed-in user's id.
    if (m.userId == selfId) {
        auto* you = label(QStringLiteral("SİZ"), nullptr, row);
        you->setProperty("badge", "accent");
        you->setObjectName(QStringLiteral("youBadge"));
        nameRow->addWidget(you);
    }
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    // The e-mail on its own line, the join date and the marks below it: narrow windows keep the row.
    if (!m.email.isEmpty() && m.email.compare(m.effectiveName(), Qt::CaseInsensitive) != 0) {
        // Shown only when effectiveName is not already this address, compared case-insensitively.
        auto* email = label(m.email, "caption", row);
        email->setObjectName(QStringLiteral("memberEmail"));
        texts->addWidget(email);
    }
    auto* facts = new QHBoxLayout;
    facts->setSpacing(10);
    facts->addWidget(label(QStringLiteral("Katıldı: ") + dayMonthYear(m.createdAt), "caption", row));
    // The marks read the member's effective permissions, whether stored or derived from the role
    // by fromMap.
    if (m.permissions.manageTeam) {
        auto* l = label(QStringLiteral("• Yönetici"), "caption", row, "success");
        l->setObjectName(QStringLiteral("managerMark"));
        facts->addWidget(l);
    }
    if (m.permissions.createProject) {
        auto* l = label(QStringLiteral("• Proje Oluşturma"), "caption", row, "accent");
        l->setObjectName(QStringLiteral("creatorMark"));
        facts->addWidget(l);
    }
    facts->addStretch(1);
    texts->addLayout(facts);
    h->addLayout(texts, 1);
    h->addWidget(roleBadgeOf(m.role, row), 0, Qt::AlignVCenter);
    // mayEditMember decides both buttons at once; the lambdas copy the member, so a dialog opened
    // later works on the row's data even after the list refreshes.
    if (team::mayEditMember(studio, m, selfId)) {
        auto* edit = iconButton(QStringLiteral("tune"), QStringLiteral("Rol & İzinleri Düzenle"), row);
        edit->setObjectName(QStringLiteral("editMember"));
        connect(edit, &QPushButton::clicked, this, [this, m] { showEditMemberRoleDialog(ctx_, m, this); });
        auto* remove =
            iconButton(QStringLiteral("person_remove"), QStringLiteral("Stüdyodan Çıkar"), row, true);
        remove->setObjectName(QStringLiteral("removeMember"));
        connect(remove, &QPushButton::clicked, this, [this, m] { showRemoveMemberDialog(ctx_, m, this); });
        h->addWidget(edit);
        h->addWidget(remove);
    }
    return row;
}

// ---- Pending invitations -------------------------------------------------------------------

QWidget* StudioManagementScreen::buildInvitations() {
    auto* page = new QWidget;
    // The page's own layout is the invitation list; rows, faces and the trailing stretch go
    // straight into it.
    invitationRows_ = new QVBoxLayout(page);
    invitationRows_->setContentsMargins(0, 4, 4, 4);
    invitationRows_->setSpacing(12);
    return page;
}

QList<QFrame*> StudioManagementScreen::invitationRows() const {
    return framesIn<QFrame>(invitationRows_, "invitationRow");
}

void StudioManagementScreen::refreshInvitations() {
    if (!invitationRows_) return;
    clearLayout(invitationRows_);
    // Resend buttons are forgotten along with their rows, so refreshBusy never reaches buttons
    // scheduled for deletion.
    resendButtons_.clear();
    QWidget* page = invitationRows_->parentWidget();
    const auto value = ctx_.state.currentWorkspaceInvitations.peek();
    if (!value.hasData()) {
        invitationRows_->addWidget(listFace(QStringLiteral("Davetler yüklenemedi: "),
                                            value.hasError() ? value.errorMessage() : QString(), page));
        // Each branch ends with a stretch so rows or faces sit at the top of the page.
        invitationRows_->addStretch(1);
        return;
    }
    if (value.value()->isEmpty()) {
        auto* empty = card(page);
        empty->setObjectName(QStringLiteral("noInvitations"));
        auto* col = new QVBoxLayout(empty);
        col->setContentsMargins(24, 36, 24, 36);
        col->setSpacing(10);
        col->addWidget(
            makeIconLabel(QStringLiteral("mark_email_read"), colors::color(colors::textMuted), 48, empty), 0,
            Qt::AlignHCenter);
        col->addWidget(label(QStringLiteral("Bekleyen Davet Yok"), "heading", empty), 0, Qt::AlignHCenter);
        auto* text = label(QStringLiteral("Bu stüdyoya gönderilmiş onay bekleyen davet bulunmuyor."), "body",
                           empty, "secondary");
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        col->addWidget(text);
        if (canManage_) {
            auto* invite = button(QStringLiteral("Üye Davet Et"), QStringLiteral("person_add"), empty);
            invite->setObjectName(QStringLiteral("emptyInvite"));
            connect(invite, &QPushButton::clicked, this, [this] { showInviteMemberDialog(ctx_, this); });
            col->addWidget(invite, 0, Qt::AlignHCenter);
        }
        invitationRows_->addWidget(empty);
    } else {
        for (const WorkspaceInvitationModel& inv : *value.value())
            invitationRows_->addWidget(invitationRow(inv, canManage_));
    }
    invitationRows_->addStretch(1);
    // Applies the busy state to the new buttons at once, since a resend started before the refresh
    // may still be running.
    refreshBusy();
}

QFrame* StudioManagementScreen::invitationRow(const WorkspaceInvitationModel& inv, bool canManage) {
    QWidget* page = invitationRows_->parentWidget();
    auto* row = card(page);
    row->setObjectName(QStringLiteral("invitationRow"));
    row->setProperty("invitationId", inv.id);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(18, 14, 14, 14);
    h->setSpacing(14);
    auto* icon = new IconTile(QStringLiteral("outgoing_mail"), colors::color(colors::accent), 40, 22, row);
    h->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* email = label(inv.email, "subheading", row);
    email->setObjectName(QStringLiteral("invitationEmail"));
    texts->addWidget(email);
    texts->addWidget(label(QStringLiteral("Gönderildi: ") + dayMonthYearTime(inv.createdAt), "caption", row));
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    auto* waiting = label(QStringLiteral("ONAY BEKLİYOR"), nullptr, row);
    waiting->setProperty("badge", "warning");
    line->addWidget(waiting);
    line->addWidget(roleBadgeOf(inv.role, row));
    line->addStretch(1);
    texts->addLayout(line);
    h->addLayout(texts, 1);
    if (canManage) {
        auto* again = new SpinnerButton(QStringLiteral("Tekrar Gönder"), row);
        again->setObjectName(QStringLiteral("resendInvitation"));
        again->setProperty("variant", "outline");
        again->setProperty("buttonSize", "small");
        again->setIcon(materialIcon(QStringLiteral("refresh"), colors::color(colors::textBody), 18));
        again->setCursor(Qt::PointingHandCursor);
        connect(again, &QPushButton::clicked, this, [this, inv] { resend(inv); });
        // Keyed by invitation id, the same key isBusy takes in refreshBusy.
        resendButtons_.insert(inv.id, again);
        auto* cancelButton =
            iconButton(QStringLiteral("close"), QStringLiteral("Daveti İptal Et"), row, true);
        cancelButton->setObjectName(QStringLiteral("cancelInvitation"));
        // Cancelling captures only the id, while resend captures the whole invitation it sends
        // again.
        const QString id = inv.id;
        connect(cancelButton, &QPushButton::clicked, this, [this, id] { cancel(id); });
        h->addWidget(again, 0, Qt::AlignVCenter);
        h->addWidget(cancelButton, 0, Qt::AlignVCenter);
    }
    return row;
}

void StudioManagementScreen::refreshBusy() {
    // Runs on each keyStatus change: a button is busy and disabled while the controller reports
    // its invitation id busy.
    for (auto it = resendButtons_.cbegin(); it != resendButtons_.cend(); ++it) {
        const bool busy = ctx_.actions.isBusy(it.key());
        it.value()->setBusy(busy);
        it.value()->setEnabled(!busy);
    }
}

QCoro::Task<> StudioManagementScreen::resend(WorkspaceInvitationModel inv) {
    // A click while that invitation is busy does nothing.
    if (ctx_.actions.isBusy(inv.id)) co_return;
    QPointer<StudioManagementScreen> self(this);
    WorkspaceActionController& actions = ctx_.actions;
    const bool ok = co_await actions.resendInvitation(inv);
    if (!self) co_return;
    showNotice(this,
               ok ? QStringLiteral("Davet e-postası tekrar gönderildi: ") + inv.email
                  : QStringLiteral("Davet e-postası gönderilemedi."),
               ok ? NoticeKind::Success : NoticeKind::Failure);
}

QCoro::Task<> StudioManagementScreen::cancel(QString invitationId) {
    if (ctx_.actions.isBusy(invitationId)) co_return;
    QPointer<StudioManagementScreen> self(this);
    WorkspaceActionController& actions = ctx_.actions;
    const bool ok = co_await actions.cancelInvitation(invitationId);
    // Only success is reported here; a failed cancel shows no notice.
    if (self && ok) showNotice(this, QStringLiteral("Davet iptal edildi."), NoticeKind::Neutral);
}

// ---- All studios ---------------------------------------------------------------------------

QWidget* StudioManagementScreen::buildStudios() {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 4, 4, 4);
    col->setSpacing(16);
    auto* head = new QHBoxLayout;
    studiosHeading_ = label(QString(), "heading", page);
    studiosHeading_->setObjectName(QStringLiteral("studiosHeading"));
    head->addWidget(studiosHeading_, 1);
    createStudio_ = button(QStringLiteral("Yeni Stüdyo Oluştur"), QStringLiteral("add_business"), page);
    createStudio_->setObjectName(QStringLiteral("createStudio"));
    connect(createStudio_, &QPushButton::clicked, this, [this] { showCreateStudioDialog(ctx_, this); });
    head->addWidget(createStudio_);
    col->addLayout(head);
    studioGrid_ = new QGridLayout;
    studioGrid_->setSpacing(kGap);
    studioGrid_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    col->addLayout(studioGrid_);
    col->addStretch(1);
    return page;
}

QList<QFrame*> StudioManagementScreen::studioCards() const { return studioCards_; }

void StudioManagementScreen::refreshStudios() {
    if (!studioGrid_) return;
    // Cards are tracked in studioCards_ besides the grid, so they are hidden and deleted
    // explicitly before clearLayout removes the remaining items.
    for (QFrame* c : studioCards_) {
        c->hide();
        c->deleteLater();
    }
    studioCards_.clear();
    clearLayout(studioGrid_);
    QWidget* page = studiosHeading_->parentWidget();
    const auto value = ctx_.state.userWorkspaces.peek();
    if (!value.hasData()) {
        studiosHeading_->setText(QStringLiteral("Bağlı Olduğunuz Stüdyolar"));
        studioGrid_->addWidget(listFace(QStringLiteral("Stüdyolar yüklenemedi: "),
                                        value.hasError() ? value.errorMessage() : QString(), page),
                               0, 0);
        return;
    }
    studiosHeading_->setText(QStringLiteral("Bağlı Olduğunuz Stüdyolar (%1)").arg(value.value()->size()));
    const auto current = ctx_.state.currentWorkspace.peek();
    // A card is current when its id equals the current studio's; with no current studio none is.
    for (const WorkspaceModel& w : *value.value())
        studioCards_ << studioCard(w, current && current->id == w.id);
    // Resetting the column count makes placeStudioCards lay out the new cards even at an unchanged
    // width.
    studioColumns_ = 0;
    placeStudioCards();
}

QFrame* StudioManagementScreen::studioCard(const WorkspaceModel& w, bool current) {
    QWidget* page = studiosHeading_->parentWidget();
    auto* c = card(page);
    c->setObjectName(QStringLiteral("studioCard"));
    c->setProperty("workspaceId", w.id);
    c->setProperty("current", current);
    c->setMaximumSize(kStudioCardWidth, kStudioCardHeight);
    c->setMinimumHeight(kStudioCardHeight);
    c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QColor color = colors::argb(roleBadgeColor(w.role));
    auto* h = new QHBoxLayout(c);
    h->setContentsMargins(16, 14, 16, 14);
    h->setSpacing(14);
    h->addWidget(new LetterTile(firstLetter(w.studioName), color, 48, false, c), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = label(QString(), "subheading", c);
    name->setObjectName(QStringLiteral("studioCardName"));
    // The name is elided to the card's maximum width minus 120, that is 280 px, with the full name
    // in the tooltip.
    name->setText(name->fontMetrics().elidedText(w.studioName, Qt::ElideRight, kStudioCardWidth - 120));
    name->setToolTip(w.studioName);
    texts->addWidget(name);
    auto* role = new ColorText(roleBadgeText(w.role) + QStringLiteral(" • ") + w.currencyCode, color, c);
    role->setProperty("textStyle", "caption");
    role->setObjectName(QStringLiteral("studioCardRole"));
    texts->addWidget(role);
    texts->addWidget(label(monthYear(w.createdAt), "caption", c));
    texts->addStretch(1);
    if (current) {
        auto* active = new Badge(QStringLiteral("Aktif Stüdyo"), colors::color(colors::success), c);
        active->setIcon(QStringLiteral("check_circle"));
        active->setObjectName(QStringLiteral("activeStudio"));
        texts->addWidget(active, 0, Qt::AlignLeft);
    } else {
        auto* go = button(QStringLiteral("Bu Stüdyoya Geç"), QString(), c, "outline");
        go->setObjectName(QStringLiteral("switchStudio"));
        const QString id = w.id;
        connect(go, &QPushButton::clicked, this, [this, id] { ctx_.state.selectWorkspace(id); });
        texts->addWidget(go, 0, Qt::AlignLeft);
    }
    h->addLayout(texts, 1);
    return c;
}

void StudioManagementScreen::placeStudioCards() {
    if (!studioGrid_ || studioCards_.isEmpty()) return;
    // Room is the width less 24 px page margins on each side and 8 px more; columns = (room + 16)
    // / 416. At 1000 px: room 944, 2 columns; at 1300 px: room 1244, 3 columns; under 472 px: 1.
    const int room = qMax(1, width() - 2 * 24 - 8);
    const int columns = qMax(1, (room + kGap) / (kStudioCardWidth + kGap));
    // Nothing moves while the column count stays the same, so most resize events end here.
    if (columns == studioColumns_) return;
    studioColumns_ = columns;
    // Cards are taken out and re-added in reading order: card i goes to row i / columns, column i
    // % columns; with 2 columns, card 3 lands at row 1, column 1.
    for (QFrame* c : studioCards_) studioGrid_->removeWidget(c);
    for (int i = 0; i < studioCards_.size(); ++i)
        studioGrid_->addWidget(studioCards_[i], i / columns, i % columns);
}

// A resize redistributes the studio cards and re-elides the header name, both of which depend on
// the width.
void StudioManagementScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeStudioCards();
    refreshHeader();
}

// ---- Danger zone ---------------------------------------------------------------------------

QWidget* StudioManagementScreen::buildDanger() {
    const auto studio = ctx_.state.currentWorkspace.peek();
    const auto userId = ctx_.state.currentUserId.peek();
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 4, 4, 4);
    col->setSpacing(16);
    auto* box = card(page);
    box->setObjectName(QStringLiteral("dangerZone"));
    box->setProperty("danger", true);
    auto* bl = new QVBoxLayout(box);
    bl->setContentsMargins(20, 18, 20, 20);
    bl->setSpacing(12);
    bl->addWidget(cardTitle(QStringLiteral("warning"), QStringLiteral("Tehlikeli İşlemler"), box, "danger"));
    auto* lead =
        label(QStringLiteral("Bu alandaki eylemler kalıcı sonuçlar doğurabilir. Lütfen dikkatle okuyunuz."),
              "body", box, "secondary");
    lead->setWordWrap(true);
    bl->addWidget(lead);
    auto* line = new QFrame(box);
    line->setProperty("divider", true);
    bl->addWidget(line);
    // Leaving needs a studio and a signed-in user, as mayLeaveStudio decides from the studio and
    // whether an id exists.
    if (studio && team::mayLeaveStudio(*studio, userId.has_value())) {
        bl->addWidget(label(QStringLiteral("Stüdyodan Ayrıl"), "subheading", box));
        auto* t =
            label(QStringLiteral("Bu stüdyodan ayrıldığınızda stüdyo projelerine ve harcamalarına erişiminiz "
                                 "sonlandırılır."),
                  "body", box, "secondary");
        t->setWordWrap(true);
        bl->addWidget(t);
        leave_ = button(QStringLiteral("Stüdyodan Ayrıl"), QStringLiteral("exit_to_app"), box, "outline");
        leave_->setObjectName(QStringLiteral("leaveStudio"));
        leave_->setProperty("tone", "danger");
        leave_->setIcon(materialIcon(QStringLiteral("exit_to_app"), colors::color(colors::danger), 18));
        // The studio and user id are copied into the handler at build time; a change of studio or
        // role rebuilds this tab with fresh copies.
        const WorkspaceModel s = *studio;
        const QString uid = *userId;
        connect(leave_, &QPushButton::clicked, this,
                [this, s, uid] { showLeaveStudioConfirmationDialog(ctx_, s, uid, this); });
        bl->addWidget(leave_, 0, Qt::AlignLeft);
    }
    // Deletion is offered as mayDeleteStudio decides, to the owner, who gets no leave button
    // above.
    if (studio && team::mayDeleteStudio(*studio)) {
        bl->addWidget(label(QStringLiteral("Stüdyoyu Kalıcı Olarak Sil"), "subheading", box, "danger"));
        auto* t = label(
            QStringLiteral("Bu stüdyo ve ona bağlı tüm projeler, harcamalar, gelirler ve üyelikler kalıcı "
                           "olarak silinecektir."),
            "body", box, "secondary");
        t->setWordWrap(true);
        bl->addWidget(t);
        delete_ = button(QStringLiteral("Stüdyoyu Sil"), QStringLiteral("delete_forever"), box, "danger");
        delete_->setObjectName(QStringLiteral("deleteStudio"));
        const WorkspaceModel s = *studio;
        connect(delete_, &QPushButton::clicked, this,
                [this, s] { showDeleteStudioConfirmationDialog(ctx_, s, this); });
        bl->addWidget(delete_, 0, Qt::AlignLeft);
    }
    col->addWidget(box);
    col->addStretch(1);
    return page;
}

} // namespace nv
