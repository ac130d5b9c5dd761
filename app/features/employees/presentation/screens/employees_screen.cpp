/*
 * Employees page: a header with payroll and add buttons, four summary cards, a filter bar whose
 * widgets mirror the search and filter values held in EmployeesState in both directions, and a
 * table of the filtered employees. The current workspace's canManage decides which buttons, row
 * actions and empty-state action appear, and most row paths check mayManage again. Editing,
 * payroll and deletion open dialogs that reach the action controller through callbacks. The table
 * refreshes from the state's change signals, not after each action.
 */
#include "employees_screen.h"

#include "core/config/app_colors.h"
#include "core/config/app_palette.h"
#include "core/utils/app_formatters.h"
#include "core/widgets/form/form_dialog.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/csv_export.h"
#include "core/widgets/list/filter_bar.h"
#include "core/widgets/list/record_list_view.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/notice.h"
#include "features/employees/presentation/employee_export.h"
#include "features/employees/presentation/widgets/payroll_run_dialog.h"
#include "features/workspace/presentation/studio_dropdown_options_notifier.h"
#include "features/workspace/presentation/workspace_state.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace nv {

namespace {

constexpr int kNarrowList = 820; // below this list width the department and owner columns hide

// An empty combo value or chip id means "all" and is stored as no filter rather than as an empty
// string.
std::optional<QString> filterOf(const QString& v) {
    return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
}

} // namespace

EmployeesScreen::EmployeesScreen(Sources sources, QWidget* parent)
    : QWidget(parent), s_(sources), model_([](const EmployeeModel& e) { return e.id; }) {
    setObjectName(QStringLiteral("employeesScreen"));
    QVBoxLayout* col = makeScrollingPage(this, QStringLiteral("employeesPage"));
    col->addWidget(buildHeader());
    col->addWidget(buildSummary());
    col->addWidget(buildFilters());
    // list_ has to exist before refreshRights and setColumns run, since both use it.
    buildList();
    col->addWidget(list_);
    col->addStretch(1);

    // Rights first: setColumns sizes the action column from actionIds_, which refreshRights fills.
    refreshRights();
    setColumns();
    // A studio switch can change the rights, the currency code and the summary figures, so all
    // three are redone. setColumns also refreshes the rows.
    connect(&s_.workspace.currentWorkspace, &state::Observable::changed, this, [this] {
        refreshRights();
        setColumns();
        refreshSummary();
    });
    // Both lists trigger a refresh: employees carries the loading and error state,
    // filteredEmployees the rows shown.
    connect(&s_.employees.employees, &state::Observable::changed, this, [this] { refreshList(); });
    connect(&s_.employees.filteredEmployees, &state::Observable::changed, this, [this] { refreshList(); });
    connect(&s_.employees.summary, &state::Observable::changed, this, [this] { refreshSummary(); });
    // These push filter values changed elsewhere back into the widgets, since the state outlives
    // this screen.
    connect(&s_.employees.searchQuery, &state::Observable::changed, this,
            [this] { filters_->setSearchText(s_.employees.searchQuery.peek()); });
    connect(&s_.employees.statusFilter, &state::Observable::changed, this,
            [this] { status_->setValue(s_.employees.statusFilter.peek().value_or(QString())); });
    connect(&s_.employees.typeFilter, &state::Observable::changed, this,
            [this] { type_->setValue(s_.employees.typeFilter.peek().value_or(QString())); });
    connect(&s_.employees.departmentFilter, &state::Observable::changed, this,
            [this] { departments_->setSelected(s_.employees.departmentFilter.peek().value_or(QString())); });
    // Fills the cards once at startup, since buildSummary creates them without values.
    refreshSummary();
}

std::optional<WorkspaceModel> EmployeesScreen::studio() const {
    // A workspace value that is not available counts as no studio.
    return s_.workspace.currentWorkspace.valueOr(std::nullopt);
}

bool EmployeesScreen::mayManage() const {
    const auto w = studio();
    return w && w->canManage();
}

QString EmployeesScreen::currency() const {
    const auto w = studio();
    // Money is formatted in USD while no studio is selected.
    return w ? w->currencyCode : QStringLiteral("USD");
}

QWidget* EmployeesScreen::buildHeader() {
    // Visibility of both buttons is set afterwards by refreshRights.
    payroll_ = new QPushButton(QStringLiteral("Maaşları Gidere İşle"), this);
    payroll_->setObjectName(QStringLiteral("runPayroll"));
    payroll_->setProperty("variant", "outline");
    payroll_->setIcon(materialIcon(QStringLiteral("payments"), colors::color(colors::success), 18));
    payroll_->setCursor(Qt::PointingHandCursor);
    connect(payroll_, &QPushButton::clicked, this, [this] { startPayroll(); });
    add_ = new QPushButton(QStringLiteral("Yeni Çalışan Ekle"), this);
    add_->setObjectName(QStringLiteral("addEmployee"));
    add_->setIcon(materialIcon(QStringLiteral("person_add"), colors::color(colors::white), 18));
    add_->setCursor(Qt::PointingHandCursor);
    connect(add_, &QPushButton::clicked, this, [this] { openForm(std::nullopt); });
    return makeScreenHeader(
        QStringLiteral("badge"), colors::color(colors::accent), QStringLiteral("Çalışanlar ve Bordro"),
        QStringLiteral("Ekip üyeleri, aylık net maaşlar, SGK maliyet yükü ve proje dağılımları."),
        {payroll_, add_}, this);
}

QWidget* EmployeesScreen::buildSummary() {
    // The order here is the index order refreshSummary writes into cards_: 0 team, 1 monthly cost,
    // 2 project cost, 3 overhead.
    return makeSummaryRow(
        {
            {QStringLiteral("Toplam Ekip"), QStringLiteral("groups"), colors::color(colors::accent)},
            {QStringLiteral("Aylık Toplam Şirket Maliyeti"), QStringLiteral("account_balance_wallet"),
             colors::color(colors::danger)},
            {QStringLiteral("Proje Doğrudan Maliyeti"), QStringLiteral("folder"),
             colors::argb(palette::costPart::direct)},
            {QStringLiteral("Ortak Stüdyo Bordrosu"), QStringLiteral("business"),
             colors::argb(palette::costPart::overhead)},
        },
        900, cards_, this);
}

QWidget* EmployeesScreen::buildFilters() {
    filters_ = new FilterBar(this);
    filters_->setSearchPlaceholder(QStringLiteral("İsim, unvan, departman veya proje ara..."));
    // Each widget is seeded from the current state before it is connected, so a screen opened with
    // filters already set shows them.
    filters_->setSearchText(s_.employees.searchQuery.peek());
    connect(filters_, &FilterBar::searchChanged, this,
            [this](const QString& q) { s_.employees.searchQuery.set(q); });

    status_ = new OptionComboBox;
    status_->setObjectName(QStringLiteral("statusFilter"));
    status_->setPlaceholderText(QStringLiteral("Tüm Durumlar"));
    // A leading entry with an empty code stands for all statuses, and filterOf turns it into no
    // filter.
    QList<OptionEntry> statuses{{QString(), QStringLiteral("Tüm Durumlar"), {}, {}}};
    for (const auto& e : employeeStatusFilterEntries()) statuses << OptionEntry{e.code, e.label, {}, {}};
    status_->setOptions(statuses);
    status_->setValue(s_.employees.statusFilter.peek().value_or(QString()));
    connect(status_, &OptionComboBox::valueChanged, this,
            [this](const QString& v) { s_.employees.statusFilter.set(filterOf(v)); });
    filters_->addSelector(status_);

    type_ = new OptionComboBox;
    type_->setObjectName(QStringLiteral("typeFilter"));
    type_->setPlaceholderText(QStringLiteral("Tüm Çalışma Tipleri"));
    QList<OptionEntry> types{{QString(), QStringLiteral("Tüm Tipler"), {}, {}}};
    for (const EmploymentType& t : EmploymentType::all())
        types << OptionEntry{t.id, t.label, t.icon, colors::argb(t.color)};
    type_->setOptions(types);
    type_->setValue(s_.employees.typeFilter.peek().value_or(QString()));
    connect(type_, &OptionComboBox::valueChanged, this,
            [this](const QString& v) { s_.employees.typeFilter.set(filterOf(v)); });
    filters_->addSelector(type_);

    // Reads the filtered list when clicked, so the file matches the table, and includes IBANs only
    // for users who may manage.
    export_ = makeCsvExportButton(
        QStringLiteral("calisanlar"),
        [this] { return employeeCsv(s_.employees.filteredEmployees.valueOr({}), mayManage()); }, filters_);
    filters_->addTrailing(export_);

    departments_ = filters_->addChipStrip(QStringLiteral("Tüm Departmanlar"));
    for (const EmployeeDepartment& d : EmployeeDepartment::all())
        departments_->addChip(d.id, QString(d.label).replace(QLatin1Char('&'), QStringLiteral("&&")), d.icon,
                              colors::argb(d.color));
    departments_->setSelected(s_.employees.departmentFilter.peek().value_or(QString()));
    connect(departments_, &ChipStrip::selectionChanged, this,
            [this](const QString& id) { s_.employees.departmentFilter.set(filterOf(id)); });
    return filters_;
}

void EmployeesScreen::buildList() {
    list_ = new RecordListView(&model_, this);
    list_->setObjectName(QStringLiteral("employeeList"));
    list_->states()->setErrorHeading(QStringLiteral("Çalışanlar yüklenemedi"));
    // Only managers may open the form from the empty state.
    connect(list_, &RecordListView::emptyActionTriggered, this, [this] {
        if (mayManage()) openForm(std::nullopt);
    });
    // Retry reloads both streams because the enriched list waits for the bank details as well as
    // the employees.
    connect(list_, &RecordListView::retryRequested, this, [this] {
        s_.employees.rawEmployees.reload();
        s_.employees.bankDetails.reload();
    });
    connect(list_, &RecordListView::actionTriggered, this, &EmployeesScreen::onAction);
    // Activating a row opens the edit form only for managers. Others get a read-only list.
    connect(list_, &RecordListView::activated, this, [this](int row) {
        if (mayManage()) onAction(QStringLiteral("edit"), row);
    });
    connect(list_, &RecordListView::deleteRequested, this, [this](int row) {
        if (mayManage()) onAction(QStringLiteral("delete"), row);
    });
}

void EmployeesScreen::setColumns() {
    using Col = RecordTableModel<EmployeeModel>::Column;
    const QString code = currency();
    // The money formatter captures the currency code at build time, which is why a studio switch
    // re-runs setColumns.
    const auto money = [code](double v) { return AppFormatters::currency(code, 2).format(v); };
    // The trailing action column is 24 + 34 per action wide, e.g. 24 + 34 * 2 = 92 for edit and
    // delete, and 1 when there are no actions.
    model_.setColumns({
        Col{{QStringLiteral("Çalışan")},
            [](const EmployeeModel& e) {
                const EmployeeDepartment& d = e.departmentInfo();
                const EmployeeStatusBadge b = employeeStatusBadge(e.status);
                RecordCell c(e.fullName, e.roleTitle);
                c.strong = true;
                c.icon = d.icon;
                c.iconColor = colors::argb(d.color);
                c.badge = b.text;
                c.badgeColor = colors::argb(b.textColor);
                return c;
            }},
        Col{{QStringLiteral("Departman / Çalışma Şekli"), Qt::AlignLeft | Qt::AlignVCenter, 180},
            [](const EmployeeModel& e) {
                return RecordCell(e.departmentInfo().label, e.employmentTypeInfo().label);
            }},
        Col{{QStringLiteral("Maliyet Sahibi"), Qt::AlignLeft | Qt::AlignVCenter, 200},
            [](const EmployeeModel& e) {
                RecordCell c(e.isStudioOverhead ? QStringLiteral("Ortak Stüdyo Gideri")
                                                : e.projectName.value_or(QStringLiteral("Atanan Proje")),
                             QStringLiteral("Ödeme Günü: Her ayın %1. günü").arg(e.paymentDay));
                c.tone = e.isStudioOverhead ? QString() : QStringLiteral("accent");
                return c;
            }},
        Col{{QStringLiteral("Aylık Maliyet"), Qt::AlignRight | Qt::AlignVCenter, 270},
            [money](const EmployeeModel& e) {
                RecordCell c(money(e.totalMonthlyCost()) + QStringLiteral("/ay"),
                             QStringLiteral("Net: ") + money(e.baseSalary) + QStringLiteral(" + SGK: ") +
                                 money(e.employerCost));
                c.strong = true;
                // Sorts by the numeric total instead of the formatted text, so 9,000 sorts below
                // 10,000.
                c.sortKey = e.totalMonthlyCost();
                return c;
            }},
        Col{{QString(), Qt::AlignRight | Qt::AlignVCenter,
             actionIds_.isEmpty() ? 1 : 24 + 34 * int(actionIds_.size()), false},
            [](const EmployeeModel&) { return RecordCell{}; }},
    });
    refreshList();
}

void EmployeesScreen::refreshRights() {
    const bool manage = mayManage();
    payroll_->setVisible(manage);
    add_->setVisible(manage);
    // actionIds_ is rebuilt in step with the row actions, and setColumns reads its size for the
    // action column width.
    actionIds_.clear();
    QList<RowAction> actions;
    if (manage) {
        actions << RowAction{QStringLiteral("edit"), QStringLiteral("edit"), QStringLiteral("Düzenle"), {}}
                << RowAction{QStringLiteral("delete"), QStringLiteral("delete_outline"),
                             QStringLiteral("Sil"), QStringLiteral("danger")};
        actionIds_ << QStringLiteral("edit") << QStringLiteral("delete");
    }
    list_->setRowActions(actions);
    // Non-managers get an empty action text in the empty state.
    list_->setEmptyState(QStringLiteral("groups"), QStringLiteral("Henüz çalışan veya ekip üyesi kaydı yok"),
                         QStringLiteral("Şirket bünyesindeki çalışanları ekleyerek maaş bordrosu ve proje "
                                        "maliyetlerini takip edin."),
                         manage ? QStringLiteral("İlk Çalışanı Ekle") : QString());
}

void EmployeesScreen::refreshSummary() {
    // Zeros while the summary is not available. Amounts are formatted in the studio's currency.
    const EmployeeSummaryStats st = s_.employees.summary.valueOr({});
    const auto money = AppFormatters::currency(currency(), 2);
    cards_[0]->setValue(QStringLiteral("%1 Aktif").arg(st.activeCount), QStringLiteral("accent"));
    cards_[0]->setCaption(QStringLiteral("%1 kayıtlı personel").arg(st.totalCount));
    cards_[1]->setValue(money.format(st.activeMonthlyCost), QStringLiteral("danger"));
    cards_[1]->setCaption(QStringLiteral("Net maaş + SGK / vergi giderleri"));
    cards_[2]->setValue(money.format(st.projectCost));
    cards_[2]->setCaption(QStringLiteral("Oyun projelerine doğrudan yazılan efor"));
    cards_[3]->setValue(money.format(st.overheadCost));
    cards_[3]->setCaption(QStringLiteral("Genel operasyonel ekip gideri"));
}

void EmployeesScreen::refreshList() {
    // State comes from the enriched list: an error wins, then anything without data shows loading,
    // and a missing value is treated as loading.
    const auto value = s_.employees.employees.valueOr(state::AsyncValue<QList<EmployeeModel>>::loading());
    if (value.hasError()) {
        list_->showError(value.errorMessage());
    } else if (!value.hasData()) {
        list_->showLoading();
    } else {
        // Keeps the selected key across the reset, so the same employee stays selected if still
        // among the filtered rows.
        const QString kept = list_->currentKey();
        model_.reset(s_.employees.filteredEmployees.valueOr({}));
        if (!kept.isEmpty()) list_->selectKey(kept);
        list_->showRows();
    }
    // Called in every branch, so the height always matches the state just shown.
    fitList();
}

void EmployeesScreen::fitList() {
    const int rows = model_.rowCount();
    const bool content = list_->face() == StateView::Face::Content && rows > 0;
    const int header = list_->table()->horizontalHeader()->sizeHint().height();
    // Content height is the header plus 64 per row plus 4, e.g. a 30 px header with 5 rows gives
    // 30 + 320 + 4 = 354. Loading, error and empty states get a fixed 340.
    list_->setFixedHeight(content ? header + rows * 64 + 4 : 340);
    // Zero width means the list is not laid out yet, so the columns stay visible until a real
    // width is known. E.g. 700 hides department and owner, while 820 shows them.
    const bool narrow = list_->width() > 0 && list_->width() < kNarrowList;
    list_->table()->setColumnHidden(DepartmentColumn, narrow);
    list_->table()->setColumnHidden(OwnerColumn, narrow);
}

void EmployeesScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Deferred to the next event-loop turn, so the list's new width is in place before fitList
    // reads it.
    QTimer::singleShot(0, this, [this] { fitList(); });
}

QList<EmployeeModel> EmployeesScreen::payrollList() const {
    QList<EmployeeModel> out;
    // Uses the raw stream, not the filtered list, so the payroll covers every active employee
    // whatever filters are set. A list that has not loaded gives nobody.
    if (const auto* rows = s_.employees.rawEmployees.list.peek().value())
        for (const EmployeeModel& e : *rows)
            if (e.isActive()) out << e;
    return out;
}

PayrollRunDialog* EmployeesScreen::startPayroll() {
    // Returns the dialog so callers can reach it, or nullptr when refused or when nobody is
    // active.
    if (!mayManage()) return nullptr;
    const QList<EmployeeModel> staff = payrollList();
    if (staff.isEmpty()) {
        showNotice(this, QStringLiteral("Bordro oluşturmak için en az bir aktif çalışan gereklidir."),
                   NoticeKind::Warning);
        return nullptr;
    }
    PayrollRunDialog::Sources src;
    src.studio = &s_.workspace.currentWorkspace;
    auto* actions = &s_.actions;
    // The dialog gets a callback instead of the controller. It is parented to the screen, so it is
    // destroyed no later than the screen whose actions pointer it holds.
    src.run = [actions](QList<EmployeeModel> e, QDateTime d, QString key, QString studio) {
        return actions->runMonthlyPayroll(std::move(e), std::move(d), std::move(key), std::move(studio));
    };
    auto* dialog = new PayrollRunDialog(std::move(src), staff, this);
    // Delete-on-close, so each opened dialog frees itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

EmployeeFormDialog* EmployeesScreen::openForm(std::optional<EmployeeModel> existing) {
    EmployeeFormDialog::Sources src;
    src.studio = &s_.workspace.currentWorkspace;
    src.projects = &s_.projects.projects.list;
    src.members = &s_.workspace.currentWorkspaceMembers;
    auto* options = &s_.options;
    src.options = [options](DropdownType t) { return options->options(t); };
    src.optionsChanged = &s_.options.lists;
    auto* actions = &s_.actions;
    src.save = [actions](EmployeeModel e) {
        // An empty id marks a new employee, so the same form either creates or updates.
        return e.id.isEmpty() ? actions->createEmployee(std::move(e)) : actions->updateEmployee(std::move(e));
    };
    src.addOption = addOption_;
    auto* dialog = new EmployeeFormDialog(std::move(src), existing, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setSuccessNotice(existing ? QStringLiteral("Çalışan güncellendi.")
                                      : QStringLiteral("Yeni çalışan başarıyla kaydedildi."));
    dialog->open();
    return dialog;
}

void EmployeesScreen::onAction(const QString& action, int row) {
    // Checks rights and that the row index lies inside the current model before reading it.
    if (!mayManage() || row < 0 || row >= model_.rowCount()) return;
    const EmployeeModel e = model_.at(row);
    if (action == u"edit") openForm(e);
    else if (action == u"delete") confirmDelete(e);
}

ConfirmDialog* EmployeesScreen::confirmDelete(const EmployeeModel& employee) {
    ConfirmDialog::Options o;
    o.title = QStringLiteral("Çalışanı Sil");
    o.message =
        employee.fullName + QStringLiteral(" isimli çalışanı silmek istediğinize emin misiniz? Geçmişe dönük "
                                           "harcama kayıtları silinmeyecektir.");
    o.confirmText = QStringLiteral("Sil");
    o.cancelText = QStringLiteral("İptal");
    o.icon = QStringLiteral("warning_amber");
    o.destructive = true;
    auto* dialog = new ConfirmDialog(o, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Captures the id by value, so the deletion does not depend on the model row, which may change
    // while the dialog is open.
    connect(dialog, &FormDialog::succeeded, this, [this, id = employee.id] { deleteNow(id); });
    dialog->open();
    return dialog;
}

QCoro::Task<> EmployeesScreen::deleteNow(QString id) {
    // The guard detects the screen being destroyed during the await. Without it the notice would
    // use a dangling this.
    QPointer<EmployeesScreen> self(this);
    const bool ok = co_await s_.actions.deleteEmployee(id);
    if (!self) co_return;
    showNotice(this,
               ok ? QStringLiteral("Çalışan silindi.") : QStringLiteral("Çalışan silinirken hata oluştu."),
               ok ? NoticeKind::Success : NoticeKind::Failure);
}

} // namespace nv
