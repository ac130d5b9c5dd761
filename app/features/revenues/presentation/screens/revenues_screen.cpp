/*
 * Shows the current studio's revenues: a header with the add button, three summary cards, a filter
 * bar and a record list, wrapped in a state view for loading and errors. The screen reads
 * everything from RevenuesState and writes back only its filter values; changes in those values
 * call refresh, showSummary and refreshProjects. refreshRights rebuilds the row actions and
 * columns from the current studio's role and rights, and the dialogs it opens hand saving and
 * deleting to the action controller.
 */
#include "revenues_screen.h"

#include "core/config/app_colors.h"
#include "core/config/app_palette.h"
#include "core/utils/app_formatters.h"
#include "core/utils/csv_writer.h"
#include "core/widgets/form/form_dialog.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/csv_export.h"
#include "core/widgets/list/filter_bar.h"
#include "core/widgets/list/record_list_view.h"
#include "core/widgets/list/spinner.h"
#include "core/widgets/list/state_view.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/notice.h"
#include "features/revenues/presentation/widgets/revenue_form_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

namespace nv {

namespace {

// Without this, the summary, filters and list are hidden; the header still shows.
bool mayView(const WorkspaceModel& w) { return w.isOwner() || w.permissions.viewRevenues; }
// Deleting is for the two founding roles, compared exactly.
bool mayDelete(const WorkspaceModel& w) { return w.isOwner() || w.isPartner(); }

// fitList uses these: five rows give 46 + 5 × 64 + 4 = 370 pixels.
constexpr int kRowHeight = 64;
constexpr int kHeaderHeight = 46;

} // namespace

// The model keys rows by revenue id, which lets refresh restore the selection after a reset.
RevenuesScreen::RevenuesScreen(RevenuesState& revenues, RevenueActionController& actions,
                               ProjectsState& projects, const CurrentWorkspaceValue& currentWorkspace,
                               StudioDropdownOptionsNotifier& options, QWidget* parent)
    : QWidget(parent), revenues_(revenues), actions_(actions), projects_(projects),
      current_(currentWorkspace), options_(options), model_([](const RevenueModel& r) { return r.id; }) {
    setObjectName(QStringLiteral("revenuesScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("surface", "page");
    // Columns are set here and again on each refreshRights, so the amount column follows the
    // current studio.
    setColumns();

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setAttribute(Qt::WA_StyledBackground);
    page->setProperty("surface", "page");
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(32, 28, 32, 32);
    col->setSpacing(24);
    col->addWidget(buildHeader());
    // viewArea_ groups everything below the header so one visibility switch covers it.
    viewArea_ = new QWidget(page);
    auto* view = new QVBoxLayout(viewArea_);
    view->setContentsMargins(0, 0, 0, 0);
    view->setSpacing(20);
    view->addWidget(buildSummary());
    view->addWidget(buildFilters());
    view->addWidget(buildList());
    col->addWidget(viewArea_);
    col->addStretch(1);
    scroll->setWidget(page);

    // The state view takes the scroll area as its content and swaps in a spinner or an error
    // panel.
    pageStates_ = new StateView(scroll, this);
    pageStates_->setObjectName(QStringLiteral("revenuesStates"));
    pageStates_->setErrorHeading(QStringLiteral("Gelirler yüklenemedi"));
    pageStates_->retryButton()->setText(QStringLiteral("Yeniden Dene"));
    for (Spinner* s : pageStates_->findChildren<Spinner*>()) s->setColor(colors::color(colors::success));
    // Retry re-reads the raw stream; the derived lists follow from it.
    connect(pageStates_, &StateView::retryRequested, this, [this] { revenues_.rawRevenues.reload(); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pageStates_);

    // refresh needs both: revenues carries the loading and error state, filteredRevenues the rows.
    connect(&revenues_.revenues, &state::Observable::changed, this, &RevenuesScreen::refresh);
    connect(&revenues_.filteredRevenues, &state::Observable::changed, this, &RevenuesScreen::refresh);
    // The figures are derived from the filtered list after it: they follow on their own.
    connect(&revenues_.summary, &state::Observable::changed, this, &RevenuesScreen::showSummary);
    connect(&revenues_.projectFilter, &state::Observable::changed, this, &RevenuesScreen::refreshProjects);
    // These keep the widgets in step with the state values, which outlive the screen.
    connect(&revenues_.sourceFilter, &state::Observable::changed, this,
            [this] { sources_->setSelected(revenues_.sourceFilter.peek().value_or(QString())); });
    connect(&revenues_.searchQuery, &state::Observable::changed, this,
            [this] { filters_->setSearchText(revenues_.searchQuery.peek()); });
    connect(&projects_.projects.list, &state::Observable::changed, this, &RevenuesScreen::refreshProjects);
    // A studio change can alter both rights and currency.
    connect(&current_, &state::Observable::changed, this, &RevenuesScreen::refreshRights);
    // refreshRights ends in refresh, so these two calls paint the first state.
    refreshRights();
    refreshProjects();
}

WorkspaceModel RevenuesScreen::studio() const {
    // Without a current studio, or when it failed to load, a studio with an empty role and reset
    // permissions is returned, so the rights checks see no role.
    if (!current_.hasError() && current_.peek()) return *current_.peek();
    WorkspaceModel none;
    none.role = QString();
    none.permissions = {};
    none.permissions.viewExpenses = false;
    return none;
}

QWidget* RevenuesScreen::buildHeader() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* badge = new IconTile(QStringLiteral("trending_up"), colors::color(colors::success), 48, 26, box);
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Gelirler"), box);
    title->setObjectName(QStringLiteral("screenTitle"));
    title->setProperty("textStyle", "display");
    texts->addWidget(title);
    auto* subtitle = new QLabel(
        QStringLiteral(
            "Satış gelirlerini, platform ödemelerini, yayıncı avanslarını ve stüdyo fonlarını takip edin."),
        box);
    subtitle->setProperty("tone", "secondary");
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    // Its visibility is set by refreshRights.
    newButton_ = new QPushButton(QStringLiteral("Yeni Gelir Ekle"), box);
    newButton_->setObjectName(QStringLiteral("newRevenue"));
    newButton_->setProperty("variant", "success");
    newButton_->setIcon(materialIcon(QStringLiteral("add"), colors::color(colors::white), 20));
    newButton_->setCursor(Qt::PointingHandCursor);
    connect(newButton_, &QPushButton::clicked, this, [this] { openRevenueForm(); });
    row->addWidget(newButton_, 0, Qt::AlignVCenter);
    return box;
}

QWidget* RevenuesScreen::buildSummary() {
    auto* row = new ResponsiveRow(800, this);
    row->setObjectName(QStringLiteral("revenueSummary"));
    row->setSpacing(16);
    // showSummary fills these by index (0 total, 1 project, 2 general), so this order must be
    // kept.
    summary_ << new SummaryCard(QStringLiteral("Toplam Kayıtlı Gelir"),
                                QStringLiteral("account_balance_wallet"), colors::color(colors::success),
                                row);
    summary_ << new SummaryCard(QStringLiteral("Oyun Satışları ve Telifler"),
                                QStringLiteral("sports_esports"), colors::argb(palette::projectTag::project),
                                row);
    summary_ << new SummaryCard(QStringLiteral("Hibe ve Stüdyo Fonları"), QStringLiteral("account_balance"),
                                colors::argb(palette::projectTag::general), row);
    for (SummaryCard* c : summary_) row->addWidget(c);
    return row;
}

QWidget* RevenuesScreen::buildFilters() {
    filters_ = new FilterBar(this);
    filters_->setSearchPlaceholder(QStringLiteral("Gelir kaynağı veya proje ara..."));
    // The search text lives in the state for the whole run, so a new screen starts with the last
    // query.
    filters_->setSearchText(revenues_.searchQuery.peek());
    connect(filters_, &FilterBar::searchChanged, this,
            [this](const QString& q) { revenues_.searchQuery.set(q); });
    projectFilter_ = new QComboBox;
    projectFilter_->setObjectName(QStringLiteral("revenueProjectFilter"));
    projectFilter_->setMinimumWidth(240);
    // activated fires only on a user's choice, so the rebuild in refreshProjects does not write
    // back; empty item data means all projects.
    connect(projectFilter_, &QComboBox::activated, this, [this](int i) {
        const QString v = projectFilter_->itemData(i).toString();
        revenues_.projectFilter.set(v.isEmpty() ? std::nullopt : std::optional<QString>(v));
    });
    filters_->addSelector(projectFilter_);
    // The table is built when the button is used, from the filtered list at that moment.
    filters_->addTrailing(makeCsvExportButton(
        QStringLiteral("gelirler"), [this] { return csvTable(); }, filters_));
    // The strip's empty id stands for all sources; the chips follow the order of
    // RevenueSource::all and use the Turkish labels.
    sources_ = filters_->addChipStrip(QStringLiteral("Tüm Kaynaklar"));
    for (const RevenueSource& s : RevenueSource::all())
        sources_->addChip(s.id, s.labelTr(), s.icon, colors::argb(s.color));
    for (Chip* c : sources_->chips()) c->setProperty("tone", "success");
    sources_->setSelected(revenues_.sourceFilter.peek().value_or(QString()));
    connect(sources_, &ChipStrip::selectionChanged, this, [this](const QString& id) {
        revenues_.sourceFilter.set(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
    return filters_;
}

void RevenuesScreen::setColumns() {
    using Col = RecordTableModel<RevenueModel>::Column;
    model_.setColumns({
        Col{{QStringLiteral("Kaynak")},
            [](const RevenueModel& r) {
                const RevenueSource& s = r.sourceInfo();
                // The cell shows the Turkish label and the date as dd.MM.yyyy, and it sorts by the
                // full date.
                RecordCell c(s.labelTr(), r.date.date().toString(QStringLiteral("dd.MM.yyyy")));
                c.icon = s.icon;
                c.iconColor = colors::argb(s.color);
                c.strong = true;
                c.sortKey = r.date;
                return c;
            }},
        Col{{QStringLiteral("Proje")},
            [](const RevenueModel& r) {
                RecordCell c;
                if (r.isProjectRevenue()) {
                    // The list cuts a name longer than the column; the tip shows it whole.
                    const QString name = r.projectName.value_or(QStringLiteral("Proje"));
                    c.badge = name;
                    c.toolTip = name;
                    c.badgeColor = colors::argb(palette::projectTag::project);
                } else {
                    c.badge = QStringLiteral("Genel Gelir");
                    c.badgeColor = colors::argb(palette::projectTag::general);
                }
                // Named project revenues sort by name, general ones by "Genel Gelir", and project
                // revenues without a name by "Proje".
                c.sortKey = r.projectName.value_or(c.badge);
                return c;
            }},
        Col{{QStringLiteral("Tutar"), Qt::AlignRight | Qt::AlignVCenter, 150},
            [this](const RevenueModel& r) {
                // The currency is read from the current studio each time a cell is built, with two
                // decimals and a leading "+".
                RecordCell c(QStringLiteral("+") +
                             AppFormatters::currency(studio().currencyCode, 2).format(r.amount));
                c.tone = QStringLiteral("success");
                c.strong = true;
                // Sorting uses the number, not the formatted text.
                c.sortKey = r.amount;
                return c;
            }},
        Col{{QString(), Qt::AlignRight | Qt::AlignVCenter, 96, false},
            [](const RevenueModel&) { return RecordCell{}; }},
    });
}

QWidget* RevenuesScreen::buildList() {
    list_ = new RecordListView(&model_, this);
    list_->setObjectName(QStringLiteral("revenueList"));
    list_->setEmptyState(
        QStringLiteral("trending_up"), QStringLiteral("Henüz Kayıtlı Gelir Yok"),
        QStringLiteral("Nakit akışını takip etmek için platform satışlarını, avansları veya stüdyo "
                       "fonlarını kaydedin."),
        QStringLiteral("İlk Geliri Kaydet"));
    // Shown to everyone; a member who may not add revenue is refused on saving.
    connect(list_, &RecordListView::emptyActionTriggered, this, [this] { openRevenueForm(); });
    // Row actions arrive by name; the row indexes the model as currently shown.
    connect(list_, &RecordListView::actionTriggered, this, [this](const QString& action, int row) {
        const RevenueModel r = model_.at(row);
        if (action == u"edit") openRevenueForm(r);
        else if (action == u"delete") confirmDelete(r);
    });
    connect(list_, &RecordListView::activated, this, [this](int row) {
        // Activating a row edits it only when the edit action was granted.
        if (rowActions_.contains(QStringLiteral("edit"))) openRevenueForm(model_.at(row));
    });
    connect(list_, &RecordListView::deleteRequested, this, [this](int row) {
        // The delete key is honoured only with the delete right.
        if (rowActions_.contains(QStringLiteral("delete"))) confirmDelete(model_.at(row));
    });
    return list_;
}

QStringList RevenuesScreen::rowActions() const { return rowActions_; }

void RevenuesScreen::refreshRights() {
    const WorkspaceModel w = studio();
    newButton_->setVisible(w.canAddRevenue());
    viewArea_->setVisible(mayView(w));
    // actions feeds the list's buttons, and rowActions_ holds the names checked on activation and
    // the delete key; both are rebuilt together.
    QList<RowAction> actions;
    rowActions_.clear();
    // Edit is tied to the add right, the same check the controller makes on update.
    if (w.canAddRevenue()) {
        actions << RowAction{QStringLiteral("edit"), QStringLiteral("edit"), QStringLiteral("Düzenle"), {}};
        rowActions_ << QStringLiteral("edit");
    }
    if (mayDelete(w)) {
        actions << RowAction{QStringLiteral("delete"), QStringLiteral("delete_outline"),
                             QStringLiteral("Sil"), QStringLiteral("danger")};
        rowActions_ << QStringLiteral("delete");
    }
    list_->setRowActions(actions);
    // The currency of the amounts follows the studio.
    setColumns();
    refresh();
}

void RevenuesScreen::refreshProjects() {
    const auto& value = projects_.projects.list.peek();
    // The project picker is hidden until the project list has data.
    projectFilter_->setVisible(value.hasData());
    // Blocking signals keeps the clear and refill from emitting selection changes.
    const QSignalBlocker block(projectFilter_);
    projectFilter_->clear();
    projectFilter_->addItem(QStringLiteral("Tüm Projeler ve Genel Gelirler"), QString());
    projectFilter_->addItem(QStringLiteral("Genel Stüdyo Geliri"), kGeneralProjectFilter);
    for (const ProjectModel& p : value.valueOr({})) projectFilter_->addItem(p.name, p.id);
    // A filter missing from the items, such as a project no longer listed, shows the first item
    // while the filter itself stays set; "__general__" selects index 1.
    const int at = projectFilter_->findData(revenues_.projectFilter.peek().value_or(QString()));
    projectFilter_->setCurrentIndex(at < 0 ? 0 : at);
}

void RevenuesScreen::refresh() {
    const auto& value = revenues_.revenues.peek();
    // An error wins over loading; content shows only when neither holds.
    if (value.hasError()) {
        pageStates_->showError(QStringLiteral("Gelirler yüklenirken bir hata oluştu: ") +
                               value.errorMessage());
        return;
    }
    if (value.isLoading()) {
        pageStates_->showLoading();
        return;
    }
    pageStates_->showContent();
    const QList<RevenueModel> rows = revenues_.filteredRevenues.valueOr({});
    showSummary();
    // The selected key is taken before the reset and selected again after it.
    const QString kept = list_->currentKey();
    model_.reset(rows);
    if (!kept.isEmpty()) list_->selectKey(kept);
    list_->showRows();
    fitList();
}

void RevenuesScreen::showSummary() {
    const RevenueSummaryStats stats = revenues_.summary.valueOr({});
    // Amounts use the studio's currency code with two decimals; the figures cover only the
    // filtered list.
    const auto money = AppFormatters::currency(studio().currencyCode, 2);
    summary_[0]->setValue(money.format(stats.totalAmount), QStringLiteral("success"));
    summary_[0]->setCaption(QString::number(stats.count) + QStringLiteral(" kayıtlı gelir"));
    summary_[1]->setValue(money.format(stats.projectAmount));
    summary_[1]->setCaption(QStringLiteral("Doğrudan projelere aktarılan"));
    summary_[2]->setValue(money.format(stats.generalAmount));
    summary_[2]->setCaption(QStringLiteral("Doğrudan genel stüdyo geliri"));
}

void RevenuesScreen::fitList() {
    // The page scrolls as a whole, so the list is as tall as its rows.
    const int rows = model_.rowCount();
    // No rows gives a fixed 340 pixels; otherwise the header height plus the rows plus 4.
    list_->setFixedHeight(rows == 0 ? 340 : kHeaderHeight + rows * kRowHeight + 4);
}

RevenueFormDialog* RevenuesScreen::openRevenueForm(const std::optional<RevenueModel>& existing) {
    // The dialog deletes itself when closed, so the returned pointer is valid only until then.
    auto* d = new RevenueFormDialog(existing, actions_, projects_, current_, options_, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the dialog without blocking this call.
    d->open();
    return d;
}

ConfirmDialog* RevenuesScreen::confirmDelete(const RevenueModel& revenue) {
    ConfirmDialog::Options o;
    o.title = QStringLiteral("Gelir Kaydını Sil");
    // The message names the revenue by its Turkish source label.
    o.message = QStringLiteral("\"") + revenue.sourceInfo().labelTr() +
                QStringLiteral("\" gelir kaydını silmek istediğinize emin misiniz? Bu işlem geri alınamaz.");
    o.confirmText = QStringLiteral("Sil");
    o.icon = QStringLiteral("warning_amber");
    o.destructive = true;
    auto* d = new ConfirmDialog(o, this);
    d->setObjectName(QStringLiteral("deleteRevenueDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    // The revenue is copied into the slot; deleting starts only on confirmation.
    connect(d, &QDialog::accepted, this, [this, revenue] { deleteRevenue(revenue); });
    d->open();
    return d;
}

QCoro::Task<> RevenuesScreen::deleteRevenue(RevenueModel revenue) {
    // The screen may be destroyed while the delete is awaited; self then turns null and the
    // coroutine stops without touching members.
    QPointer<RevenuesScreen> self(this);
    // The controller is held by a local reference, so its status can be read after the await
    // without going through the screen.
    RevenueActionController& actions = actions_;
    const bool ok = co_await actions.deleteRevenue(revenue);
    if (!self) co_return;
    if (ok) {
        showNotice(self, QStringLiteral("Gelir kaydı başarıyla silindi."), NoticeKind::Success);
        co_return;
    }
    // The controller's error text is shown when the action failed with one; otherwise the message
    // ends in "Yetkiniz yok".
    const state::ActionStatus s = actions.status.peek();
    showNotice(self,
               QStringLiteral("Gelir silinirken bir hata oluştu: ") +
                   (s.isFailed() && !s.error.isEmpty() ? s.error : QStringLiteral("Yetkiniz yok")),
               NoticeKind::Failure);
}

CsvWriter RevenuesScreen::csvTable() const {
    CsvWriter csv;
    // The amount header carries the studio's currency code.
    csv.setHeader({QStringLiteral("Tahsilat Tarihi"), QStringLiteral("Gelir Kaynağı"),
                   QStringLiteral("Proje"),
                   QStringLiteral("Tutar (") + studio().currencyCode + QStringLiteral(")")});
    // Rows come from the filtered list, so the file matches what the screen shows under the
    // current filters; project revenues without a known name export as "Proje", general ones as
    // "Genel Gelir".
    for (const RevenueModel& r : revenues_.filteredRevenues.valueOr({}))
        csv.addRow({CsvCell(r.date.date()), r.sourceInfo().labelTr(),
                    r.isProjectRevenue() ? r.projectName.value_or(QStringLiteral("Proje"))
                                         : QStringLiteral("Genel Gelir"),
                    CsvCell(r.amount)});
    return csv;
}

} // namespace nv
