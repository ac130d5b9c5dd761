/*
 * Binds the expenses state to the widgets of the expenses screen. It builds a header with the add
 * button, three summary cards, a filter bar and the record list. It then subscribes to the studio,
 * both expense lists, the summary, each filter value, the project list and the controller's busy
 * keys, and refreshes the matching widgets on each change. Widget signals write into the state's
 * filter values, and syncFilters pulls those values back into the widgets, so the state holds the
 * filters. Edit, delete, add and the empty-state action are gated by flags set in refreshRights,
 * and a delete goes through a confirmation dialog and then the action controller.
 */
#include "expenses_screen.h"

#include "core/config/app_colors.h"
#include "core/utils/app_formatters.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/csv_export.h"
#include "core/widgets/list/filter_bar.h"
#include "core/widgets/list/record_list_view.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/notice.h"
#include "features/expenses/data/receipt_downloader.h"
#include "features/expenses/domain/expense_export.h"
#include "features/expenses/domain/expense_rights.h"
#include "features/expenses/presentation/expense_action_controller.h"
#include "features/expenses/presentation/widgets/expense_table_model.h"
#include "features/expenses/presentation/widgets/receipt_preview_dialog.h"
#include "features/projects/presentation/projects_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace nv {

namespace {
// Project-filter entry for expenses tied to no project; the state's project filter holds either a
// project id or this marker.
const QString kGeneral = QStringLiteral("__general__");
}

ExpensesScreen::ExpensesScreen(ExpensesScreenContext context, QWidget* parent)
    : QWidget(parent), ctx_(std::move(context)), model_(new ExpenseTableModel(this)) {
    setObjectName(QStringLiteral("expensesScreen"));
    // Unless the context supplies a receipt source, receipts are read through a downloader built
    // on the state's storage service. That service is read at each call, so a client that changes
    // after construction is picked up. The state is captured by pointer and must outlive the
    // screen.
    if (!ctx_.receiptSource) {
        ExpensesState* expenses = &ctx_.expenses;
        ctx_.receiptSource = [expenses]() -> std::shared_ptr<ReceiptSource> {
            return std::make_shared<ReceiptDownloader>(expenses->receipts.valueOr(nullptr));
        };
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    column->addWidget(buildHeader());
    // Summary, filters and list sit inside content_, so refreshRights can hide them together when
    // viewing is not allowed while the header and its add button stay.
    content_ = new QWidget(this);
    auto* inner = new QVBoxLayout(content_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(16);
    inner->addWidget(buildSummary());
    inner->addWidget(buildFilters());
    inner->addWidget(buildList(), 1);
    column->addWidget(content_, 1);

    auto& s = ctx_.expenses;
    // A studio change can alter the rights, the currency and the rows at once, so all three
    // refreshes run, in this order.
    connect(&ctx_.workspace, &state::Observable::changed, this, [this] {
        refreshRights();
        refreshList();
        refreshSummary();
    });
    // Both lists trigger refreshList: the joined list carries the loading and error states, and
    // the filtered list carries the rows.
    connect(&s.expenses, &state::Observable::changed, this, [this] { refreshList(); });
    connect(&s.filteredExpenses, &state::Observable::changed, this, [this] { refreshList(); });
    connect(&s.summary, &state::Observable::changed, this, [this] { refreshSummary(); });
    // Filter values come back here after the widgets set them. syncFilters compares the search
    // text before writing it, so the field is not rewritten while the user types.
    connect(&s.searchQuery, &state::Observable::changed, this, [this] { syncFilters(); });
    connect(&s.categoryFilter, &state::Observable::changed, this, [this] { syncFilters(); });
    connect(&s.projectFilter, &state::Observable::changed, this, [this] { syncFilters(); });
    connect(&ctx_.projects.projects.list, &state::Observable::changed, this, [this] { refreshProjects(); });
    connect(&ctx_.actions.keyStatus, &state::Observable::changed, this,
            [this] { list_->setBusyKeys(ctx_.actions.busyKeys()); });
    // Initial pass, so the widgets show the current state without waiting for a change signal.
    refreshRights();
    refreshProjects();
    syncFilters();
    refreshList();
    refreshSummary();
}

ExpensesScreen::~ExpensesScreen() = default;

QString ExpensesScreen::currency() const {
    // USD is used when no studio is current.
    const auto studio = ctx_.workspace.valueOr(std::nullopt);
    return studio ? studio->currencyCode : QStringLiteral("USD");
}

QWidget* ExpensesScreen::buildHeader() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Giderler"), box);
    title->setObjectName(QStringLiteral("expensesTitle"));
    title->setProperty("textStyle", "display");
    auto* line = new QLabel(
        QStringLiteral("Proje maliyetlerini, yazılım lisanslarını ve stüdyo genel giderlerini takip edin."),
        box);
    line->setProperty("tone", "secondary");
    line->setWordWrap(true);
    titles->addWidget(title);
    titles->addWidget(line);
    row->addLayout(titles, 1);
    add_ = new QPushButton(QStringLiteral("Yeni Gider Ekle"), box);
    add_->setObjectName(QStringLiteral("expensesAdd"));
    add_->setIcon(materialIcon(QStringLiteral("add"), colors::color(colors::white), 18));
    add_->setCursor(Qt::PointingHandCursor);
    connect(add_, &QPushButton::clicked, this, [this] { openForm(std::nullopt); });
    row->addWidget(add_, 0, Qt::AlignVCenter);
    return box;
}

QWidget* ExpensesScreen::buildSummary() {
    auto* row = new ResponsiveRow(800, this);
    row->setSpacing(16);
    total_ = new SummaryCard(QStringLiteral("Toplam Gider"), QStringLiteral("account_balance_wallet"),
                             colors::color(colors::danger), row);
    direct_ = new SummaryCard(QStringLiteral("Doğrudan Proje Giderleri"), QStringLiteral("folder"),
                              colors::color(colors::accent), row);
    direct_->setCaption(QStringLiteral("Doğrudan oyunlara aktarılan"));
    general_ = new SummaryCard(QStringLiteral("Genel Stüdyo Giderleri"), QStringLiteral("business"),
                               colors::color(colors::warning), row);
    general_->setCaption(QStringLiteral("Ortak stüdyo işletme maliyetleri"));
    row->addWidget(total_);
    row->addWidget(direct_);
    row->addWidget(general_);
    return row;
}

QWidget* ExpensesScreen::buildFilters() {
    filters_ = new FilterBar(this);
    filters_->setSearchPlaceholder(QStringLiteral("Açıklama, kategori veya proje ara..."));
    connect(filters_, &FilterBar::searchChanged, this,
            [this](const QString& text) { ctx_.expenses.searchQuery.set(text); });
    projectFilter_ = new OptionComboBox;
    projectFilter_->setObjectName(QStringLiteral("expensesProjectFilter"));
    projectFilter_->setMinimumWidth(240);
    // The "all" entry stores no project filter; any other entry, including the general marker, is
    // stored as it is.
    connect(projectFilter_, &OptionComboBox::valueChanged, this, [this](const QString& id) {
        ctx_.expenses.projectFilter.set(id == kAllProjects ? std::nullopt : std::optional<QString>(id));
    });
    filters_->addSelector(projectFilter_);
    // The CSV is built from the filtered list at click time, so it holds exactly the rows the
    // current filters show.
    csv_ = makeCsvExportButton(
        QStringLiteral("giderler"),
        [this] { return expensesCsv(ctx_.expenses.filteredExpenses.valueOr({}), currency()); }, filters_);
    filters_->addTrailing(csv_);
    chips_ = filters_->addChipStrip(QStringLiteral("Tüm Kategoriler"));
    for (const ExpenseCategory& c : ExpenseCategory::all())
        chips_->addChip(c.id, c.label, c.icon, colors::argb(c.color));
    connect(chips_, &ChipStrip::selectionChanged, this, [this](const QString& id) {
        // An empty chip id clears the category filter.
        ctx_.expenses.categoryFilter.set(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
    return filters_;
}

QWidget* ExpensesScreen::buildList() {
    list_ = new RecordListView(model_, this);
    list_->setObjectName(QStringLiteral("expensesList"));
    // Editing uses the add right, and deleting uses the remove right. Both are checked again here
    // as well as when the row actions are built.
    connect(list_, &RecordListView::actionTriggered, this, [this](const QString& action, int row) {
        const ExpenseModel* e = expenseAt(row);
        if (!e) return;
        if (action == u"edit" && mayAdd_) openForm(*e);
        else if (action == u"delete" && mayDelete_) confirmDelete(*e);
    });
    connect(list_, &RecordListView::activated, this, [this](int row) {
        if (const ExpenseModel* e = expenseAt(row); e && mayAdd_) openForm(*e);
    });
    connect(list_, &RecordListView::deleteRequested, this, [this](int row) {
        if (const ExpenseModel* e = expenseAt(row); e && mayDelete_) confirmDelete(*e);
    });
    // The model row is found by the record key rather than by index.row(), so the lookup holds
    // even if view rows are not model rows. The preview opens only for a non-empty receipt
    // address.
    connect(list_->table(), &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() != ExpenseTableModel::ReceiptColumn) return;
        const int row = model_->rowOfKey(index.data(recordrole::Key).toString());
        if (const ExpenseModel* e = expenseAt(row); e && e->receiptUrl && !e->receiptUrl->isEmpty())
            openReceipt(*e);
    });
    connect(list_, &RecordListView::emptyActionTriggered, this, [this] {
        if (mayAdd_) openForm(std::nullopt);
    });
    // Retry reloads the studio's raw row stream, and the derived lists follow from it.
    connect(list_, &RecordListView::retryRequested, this, [this] { ctx_.expenses.rawExpenses.reload(); });
    return list_;
}

const ExpenseModel* ExpensesScreen::expenseAt(int row) const {
    // Any row outside the model, including a negative one, gives null, and every caller skips
    // null.
    return row >= 0 && row < model_->rows().size() ? &model_->at(row) : nullptr;
}

void ExpensesScreen::refreshRights() {
    // Rights come from the current studio, or from no studio. Both the edit action and the form
    // use the add right.
    const ExpenseRights rights = ExpenseRights::of(ctx_.workspace.valueOr(std::nullopt));
    mayAdd_ = rights.add;
    mayDelete_ = rights.remove;
    add_->setEnabled(rights.add);
    content_->setVisible(rights.view);
    QList<RowAction> actions;
    if (rights.add)
        actions << RowAction{
            QStringLiteral("edit"), QStringLiteral("edit"), QStringLiteral("Gideri Düzenle"), {}};
    if (rights.remove)
        actions << RowAction{QStringLiteral("delete"), QStringLiteral("delete_outline"),
                             QStringLiteral("Gideri Sil"), QStringLiteral("danger")};
    list_->setRowActions(actions);
    // Without the add right the empty state gets an empty button text.
    list_->setEmptyState(
        QStringLiteral("receipt_long"), QStringLiteral("Henüz Kayıtlı Gider Yok"),
        QStringLiteral("Seçili filtrelere uygun gider kaydı bulunamadı veya henüz bu stüdyo için "
                       "harcama girilmedi."),
        rights.add ? QStringLiteral("İlk Gideri Kaydet") : QString());
    // The currency is pushed into the table model here, so a studio change reformats the amounts.
    model_->setCurrency(currency());
}

void ExpensesScreen::refreshList() {
    // An error wins over loading. The loading view shows only while the table is empty, so a
    // reload keeps the current rows visible.
    const auto& all = ctx_.expenses.expenses.peek();
    if (all.hasError()) {
        list_->showError(all.errorMessage());
        return;
    }
    if (all.isLoading() && model_->rowCount() == 0) {
        list_->showLoading();
        return;
    }
    const QList<ExpenseModel> rows = ctx_.expenses.filteredExpenses.valueOr({});
    // A QList copy shares its data, so the same data pointer and size mean these are the rows
    // already shown. The model is then left alone, which keeps scroll and selection. On a real
    // reset the previous selection is reselected by its key.
    if (rows.constData() != model_->rows().constData() || rows.size() != model_->rows().size()) {
        const QString kept = list_->currentKey();
        model_->reset(rows);
        if (!kept.isEmpty()) list_->selectKey(kept);
    }
    // Called on every path that reaches here, so the list leaves a previous loading or error view.
    list_->showRows();
}

void ExpensesScreen::refreshSummary() {
    // With no summary yet, the default stats are used.
    const ExpenseSummaryStats s = ctx_.expenses.summary.valueOr({});
    const auto money = AppFormatters::currency(currency(), 2);
    total_->setValue(money.format(s.totalAmount), QStringLiteral("danger"));
    // The count is of the filtered expenses, the same set the totals are taken from.
    total_->setCaption(QString::number(s.count) + QStringLiteral(" kayıtlı harcama"));
    direct_->setValue(money.format(s.projectAmount));
    general_->setValue(money.format(s.generalAmount));
}

void ExpensesScreen::refreshProjects() {
    const auto& list = ctx_.projects.projects.list.peek();
    // The selector stays hidden until projects have data. Its entries always start with "all" and
    // "general", followed by one entry per loaded project.
    projectFilter_->setVisible(list.hasData());
    QList<OptionEntry> entries{{kAllProjects, QStringLiteral("Tüm Projeler ve Genel Giderler"), {}, {}},
                               {kGeneral, QStringLiteral("Genel Stüdyo Gideri"), {}, {}}};
    if (const auto* rows = list.value())
        for (const ProjectModel& p : *rows) entries << OptionEntry{p.id, p.name, {}, {}};
    projectFilter_->setOptions(entries);
    // Rebuilding the options can drop or restore the entry for the stored project, so the shown
    // selection is re-synced.
    syncFilters();
}

void ExpensesScreen::syncFilters() {
    const ExpensesState& s = ctx_.expenses;
    if (filters_->searchField()->text() != s.searchQuery.peek())
        filters_->setSearchText(s.searchQuery.peek());
    chips_->setSelected(s.categoryFilter.peek().value_or(QString()));
    // A stored filter that is none of the entries shows the first one.
    const std::optional<QString> project = s.projectFilter.peek();
    // known starts true when no project is stored. With a stored id it turns true only if some
    // entry has that id. Example: with filter "p7" while projects are still loading, only the all
    // and general entries exist, so the box shows "all".
    bool known = !project;
    for (const OptionEntry& o : projectFilter_->options()) known = known || (project && o.id == *project);
    projectFilter_->setValue(known && project ? *project : kAllProjects);
}

ExpenseFormDialog* ExpensesScreen::openForm(std::optional<ExpenseModel> existing) {
    // Checked here too because the method is public and can be called without going through the
    // gated signals.
    if (!mayAdd_) return nullptr;
    return ExpenseFormDialog::show(this, ctx_.formContext(), std::move(existing));
}

QWidget* ExpensesScreen::openReceipt(const ExpenseModel& expense) {
    return ReceiptPreviewDialog::show(this, ctx_.receiptSource(), expense.description,
                                      expense.receiptUrl.value_or(QString()));
}

QWidget* ExpensesScreen::confirmDelete(const ExpenseModel& expense) {
    if (!mayDelete_) return nullptr;
    ConfirmDialog::Options o;
    o.title = QStringLiteral("Gideri Sil");
    o.message =
        QStringLiteral("Bu gider kaydını (") + expense.description +
        QStringLiteral(") silmek istediğinize emin misiniz? Fatura veya fiş eki varsa bulut depolamadan da "
                       "silinecektir.");
    o.confirmText = QStringLiteral("Gideri Sil");
    o.icon = QStringLiteral("warning_amber");
    o.destructive = true;
    // Parented to the top-level window and deleted on close. The expense is copied into the
    // lambda, so the confirmation does not depend on the row still being in the model.
    auto* dialog = new ConfirmDialog(o, window());
    dialog->setObjectName(QStringLiteral("expenseDeleteDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const ExpenseModel target = expense;
    connect(dialog, &QDialog::accepted, this, [this, target] { deleteExpense(target); });
    dialog->open();
    return dialog;
}

QCoro::Task<> ExpensesScreen::deleteExpense(ExpenseModel expense) {
    // The controller reference is taken before the await, so ctx_ is not read after the
    // suspension. The guard skips the notice if the screen was destroyed meanwhile.
    const QPointer<ExpensesScreen> self(this);
    ExpenseActionController& actions = ctx_.actions;
    const bool ok = co_await actions.deleteExpense(expense);
    if (!self) co_return;
    if (ok) showNotice(this, QStringLiteral("Gider silindi."), NoticeKind::Success);
    else showNotice(this, QStringLiteral("Gider silinirken bir hata oluştu."), NoticeKind::Failure);
}

} // namespace nv
