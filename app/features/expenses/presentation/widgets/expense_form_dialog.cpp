/*
 * Implements the expense form dialog. It builds fields for amount and date, category and payment
 * method, employee, project, description and receipt, filling them from the existing expense when
 * editing. The option lists follow the studio's dropdown options, the employee list and the
 * project list through change signals. Choosing an employee can fill the amount, description and
 * project from salary data. The receipt area switches between a stored receipt, a removal mark and
 * a picked file, driven by its box button, the file picker and drag and drop. On submit, save
 * parses the amount, gathers an ExpenseInput and calls the controller's create or update. On
 * failure it shows the controller's error.
 */
#include "expense_form_dialog.h"

#include "core/config/app_colors.h"
#include "core/widgets/form/date_field.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/money_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/spinner_button.h"
#include "features/employees/presentation/employees_state.h"
#include "features/expenses/domain/receipt_rules.h"
#include "features/expenses/presentation/expense_action_controller.h"
#include "features/projects/presentation/projects_state.h"
#include "features/workspace/presentation/studio_dropdown_options_notifier.h"
#include "features/workspace/presentation/widgets/custom_option_dialog.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace nv {

namespace {

using expense_form::ReceiptArea;

const QString kAmountBlank = QStringLiteral("Tutar giriniz");

// Keeps the order of the dropdown options. Colors go through fromRgba, so their alpha channel is
// kept.
QList<OptionEntry> entriesOf(const OptionList& options) {
    QList<OptionEntry> out;
    out.reserve(options.size());
    for (const CustomDropdownOption& o : options)
        out << OptionEntry{o.id, o.label, o.iconLigature(), QColor::fromRgba(o.color())};
    return out;
}

// The one local file of a drag, when it may be attached.
QString droppedReceipt(const QMimeData* mime) {
    // Only a drag of exactly one URL is accepted, and it must be a local file with an allowed
    // receipt name. Anything else gives an empty path, which both drag handlers treat as not
    // acceptable.
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1) return {};
    const QUrl url = mime->urls().first();
    if (!url.isLocalFile() || !isReceiptFileName(url.toLocalFile())) return {};
    return url.toLocalFile();
}

} // namespace

// A function-local static shared by every dialog, defaulting to the native open dialog with the
// receipt filter. Replacing it changes how all dialogs pick files; an empty result means the pick
// was cancelled.
std::function<QString(QWidget*)>& ExpenseFormDialog::pickFileHook() {
    static std::function<QString(QWidget*)> hook = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Fiş / Fatura Seç"), QString(),
                                            receiptFileFilter());
    };
    return hook;
}

ExpenseFormDialog::ExpenseFormDialog(ExpenseFormContext context, std::optional<ExpenseModel> existing,
                                     QWidget* parent)
    : FormDialog(existing ? QStringLiteral("Gideri Düzenle") : QStringLiteral("Yeni Gider Ekle"),
                 existing ? QStringLiteral("edit_note") : QStringLiteral("receipt_long"), parent),
      ctx_(std::move(context)), existing_(std::move(existing)) {
    setObjectName(QStringLiteral("expenseFormDialog"));
    setMaximumWidth(580);
    // The minimum is 560 but shrinks on narrow windows: a 500-px parent window gives 460.
    setMinimumWidth(qMin(560, parent ? parent->window()->width() - 40 : 560));
    setAcceptDrops(true);
    setSubtitle(QStringLiteral(
        "Stüdyo genel giderlerini veya projeye özel harcamaları fatura ekiyle birlikte kaydedin."));
    setPrimaryText(isEditing() ? QStringLiteral("Değişiklikleri Kaydet") : QStringLiteral("Gideri Kaydet"));
    setSuccessNotice(isEditing() ? QStringLiteral("Gider başarıyla güncellendi.")
                                 : QStringLiteral("Gider başarıyla kaydedildi."));
    setFailureText(QStringLiteral("Gider kaydedilemedi."));
    const auto studio = ctx_.workspace.valueOr(std::nullopt);
    currency_ = studio ? studio->currencyCode : QStringLiteral("USD");
    // The date keeps a time of day. A new expense starts at the current moment, and later date
    // edits replace only the date part.
    when_ = existing_ ? existing_->date : QDateTime::currentDateTime();
    // The employee is seeded from the stored expense, so refreshEmployees can reselect it.
    if (existing_) employeeId_ = existing_->employeeId;

    body()->addWidget(buildAmountAndDate());
    body()->addWidget(buildCategoryAndPayment());
    body()->addWidget(buildEmployee());
    body()->addWidget(buildProject());
    body()->addWidget(buildDescription());
    body()->addWidget(buildReceipt());

    connect(&ctx_.options.lists, &state::Observable::changed, this, [this] { refreshOptions(); });
    connect(&ctx_.employees.rawEmployees.list, &state::Observable::changed, this,
            [this] { refreshEmployees(); });
    connect(&ctx_.projects.projects.list, &state::Observable::changed, this, [this] { refreshProjects(); });
    // The refreshes run only after every field exists, because refreshOptions and refreshEmployees
    // touch the category, payment and employee widgets and their fields together.
    refreshOptions();
    refreshEmployees();
    refreshProjects();
    refreshReceipt();
    setSubmit([this] { return save(); });
}

ExpenseFormDialog* ExpenseFormDialog::show(QWidget* parent, ExpenseFormContext context,
                                           std::optional<ExpenseModel> existing) {
    auto* d = new ExpenseFormDialog(std::move(context), std::move(existing), parent);
    // The dialog deletes itself on close, so the returned pointer is only valid until then.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->open();
    return d;
}

QWidget* ExpenseFormDialog::buildAmountAndDate() {
    auto* row = new ResponsiveRow(480, this);
    row->setSpacing(14);
    amount_ = new MoneyField;
    amount_->setObjectName(QStringLiteral("expenseAmount"));
    amount_->setCurrency(currency_);
    amount_->setPlaceholderText(QStringLiteral("0,00"));
    if (existing_) amount_->setAmount(existing_->amount);
    amountField_ =
        new LabeledField(QStringLiteral("Tutar (") + currency_ + QStringLiteral(") *"), amount_, row);
    date_ = new DateField;
    date_->setObjectName(QStringLiteral("expenseDate"));
    date_->setDisplayFormat(QStringLiteral("MMM dd, yyyy"));
    date_->setRange(QDate(2020, 1, 1), QDate(2035, 1, 1));
    date_->setDate(when_.date());
    connect(date_, &DateField::dateChanged, this, [this](QDate d) {
        // Invalid dates are ignored, so when_ keeps its last valid value.
        if (d.isValid()) when_ = QDateTime(d, when_.time());
    });
    row->addWidget(amountField_);
    row->addWidget(new LabeledField(QStringLiteral("Tarih *"), date_, row));
    return row;
}

QPushButton* ExpenseFormDialog::addLink(DropdownType type, OptionComboBox* box) {
    const auto studio = ctx_.workspace.valueOr(std::nullopt);
    // The "Ekle" link exists only for a current studio that can be managed; otherwise this returns
    // null and no trailing link is set.
    if (!studio || !studio->canManage()) return nullptr;
    auto* link = new QPushButton(QStringLiteral("Ekle"));
    link->setProperty("variant", "link");
    link->setIcon(materialIcon(QStringLiteral("add"), colors::color(colors::accent), 16));
    link->setCursor(Qt::PointingHandCursor);
    // Not auto-default, so the link does not become the dialog's default button when it has focus.
    link->setAutoDefault(false);
    connect(link, &QPushButton::clicked, this, [this, type, box] { addNewOption(type, box); });
    return link;
}

QWidget* ExpenseFormDialog::buildCategoryAndPayment() {
    auto* row = new ResponsiveRow(480, this);
    row->setSpacing(14);
    category_ = new OptionComboBox;
    category_->setObjectName(QStringLiteral("expenseCategory"));
    // The defaults for a new expense are "software" and "Credit Card". The values are set before
    // any options exist, and refreshOptions fills the entries later.
    category_->setValue(existing_ ? existing_->category : QStringLiteral("software"));
    payment_ = new OptionComboBox;
    payment_->setObjectName(QStringLiteral("expensePaymentMethod"));
    payment_->setValue(existing_ ? existing_->paymentMethod : QStringLiteral("Credit Card"));
    auto* categoryField = new LabeledField(QStringLiteral("Kategori *"), category_, row);
    auto* paymentField = new LabeledField(QStringLiteral("Ödeme Yöntemi"), payment_, row);
    if ((categoryAdd_ = addLink(DropdownType::expenseCategory, category_)))
        categoryField->setTrailing(categoryAdd_);
    if ((paymentAdd_ = addLink(DropdownType::expensePaymentMethod, payment_)))
        paymentField->setTrailing(paymentAdd_);
    // A category change can show or hide the employee selector.
    connect(category_, &OptionComboBox::valueChanged, this, [this] { refreshEmployees(); });
    row->addWidget(categoryField);
    row->addWidget(paymentField);
    return row;
}

QWidget* ExpenseFormDialog::buildEmployee() {
    employee_ = new OptionComboBox;
    employee_->setObjectName(QStringLiteral("expenseEmployee"));
    // Only active employees are listed as entries. For any other id, the label comes from the full
    // employee list, or the raw id is shown if there is no match.
    employee_->setUnmatchedLabel([this](const QString& id) {
        if (const auto* list = ctx_.employees.rawEmployees.list.peek().value())
            for (const EmployeeModel& e : *list)
                if (e.id == id) return expense_form::employeeLabel(e.fullName, e.roleTitle);
        return id;
    });
    employeeField_ = new LabeledField(QStringLiteral("İlgili Çalışan (Opsiyonel)"), employee_, this);
    employeeField_->setHint(QStringLiteral("Çalışan seçin (tutar ve proje otomatik dolar)"));
    connect(employee_, &OptionComboBox::valueChanged, this,
            [this](const QString& id) { chooseEmployee(id); });
    return employeeField_;
}

QWidget* ExpenseFormDialog::buildProject() {
    project_ = new OptionComboBox;
    project_->setObjectName(QStringLiteral("expenseProject"));
    // The stored project is used only when the expense has one; otherwise the none marker is
    // selected. A project missing from the list shows the name joined into the existing expense.
    const std::optional<QString> stored =
        existing_ && existing_->hasProject() ? existing_->projectId : std::nullopt;
    project_->setValue(stored.value_or(kNone));
    project_->setUnmatchedLabel([this](const QString& id) {
        return existing_ && existing_->projectId == id && existing_->projectName ? *existing_->projectName
                                                                                 : id;
    });
    auto* field = new LabeledField(QStringLiteral("İlişkili Proje"), project_, this);
    projectProgress_ = new QProgressBar;
    projectProgress_->setObjectName(QStringLiteral("expenseProjectProgress"));
    // A 0–0 range makes the bar show busy progress with no value.
    projectProgress_->setRange(0, 0);
    projectProgress_->setTextVisible(false);
    projectProgress_->setFixedHeight(3);
    field->addBelowInput(projectProgress_);
    projectError_ = new QLabel;
    projectError_->setObjectName(QStringLiteral("expenseProjectError"));
    projectError_->setProperty("tone", "danger");
    projectError_->setWordWrap(true);
    field->addBelowInput(projectError_);
    return field;
}

QWidget* ExpenseFormDialog::buildDescription() {
    description_ = new QPlainTextEdit;
    description_->setObjectName(QStringLiteral("expenseDescription"));
    description_->setPlaceholderText(
        QStringLiteral("Örn. Steam Yaz İndirimleri pazarlama banner tasarımları"));
    description_->setTabChangesFocus(true);
    const int line = description_->fontMetrics().lineSpacing();
    // The height fits two text lines plus 26 px of padding.
    description_->setFixedHeight(line * 2 + 26);
    if (existing_) description_->setPlainText(existing_->description);
    descriptionField_ = new LabeledField(QStringLiteral("Açıklama / Not *"), description_, this);
    return descriptionField_;
}

QWidget* ExpenseFormDialog::buildReceipt() {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* label = new QLabel(QStringLiteral("Fiş / Fatura Eki"), box);
    label->setProperty("textStyle", "label");
    column->addWidget(label);

    auto* frame = new QFrame(box);
    frame->setObjectName(QStringLiteral("expenseReceiptBox"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    receiptIcon_ = new IconLabel(QStringLiteral("receipt"), colors::color(colors::textSecondary), 20, frame);
    receiptText_ = new QLabel(frame);
    receiptText_->setObjectName(QStringLiteral("expenseReceiptText"));
    receiptText_->setWordWrap(true);
    receiptText_->setMinimumWidth(1);
    receiptBoxButton_ = new QPushButton(frame);
    receiptBoxButton_->setObjectName(QStringLiteral("expenseReceiptBoxButton"));
    receiptBoxButton_->setAutoDefault(false);
    receiptBoxButton_->setCursor(Qt::PointingHandCursor);
    row->addWidget(receiptIcon_, 0, Qt::AlignVCenter);
    row->addWidget(receiptText_, 1);
    row->addWidget(receiptBoxButton_, 0, Qt::AlignVCenter);
    // The box button moves the area between states. A stored receipt becomes marked for removal, a
    // marked one is unmarked, and a picked file is dropped, which shows the stored receipt again
    // if there is one.
    connect(receiptBoxButton_, &QPushButton::clicked, this, [this] {
        switch (receiptArea()) {
        case ReceiptArea::Existing: removeReceipt_ = true; break;
        case ReceiptArea::MarkedForRemoval: removeReceipt_ = false; break;
        case ReceiptArea::Picked: picked_.reset(); break;
        case ReceiptArea::None: break;
        }
        refreshReceipt();
    });
    receiptBox_ = frame;
    column->addWidget(frame);

    receiptButton_ = new QPushButton(box);
    receiptButton_->setObjectName(QStringLiteral("expenseReceiptButton"));
    receiptButton_->setProperty("variant", "outline");
    receiptButton_->setIcon(materialIcon(QStringLiteral("upload_file"), colors::color(colors::textBody), 18));
    receiptButton_->setAutoDefault(false);
    receiptButton_->setCursor(Qt::PointingHandCursor);
    connect(receiptButton_, &QPushButton::clicked, this, [this] { pickReceiptFile(); });
    column->addWidget(receiptButton_);
    auto* drop = new QLabel(QStringLiteral("Dosyayı bu pencereye sürükleyip bırakabilirsiniz."), box);
    drop->setProperty("tone", "muted");
    column->addWidget(drop);
    return box;
}

void ExpenseFormDialog::refreshOptions() {
    category_->setOptions(entriesOf(ctx_.options.options(DropdownType::expenseCategory)));
    payment_->setOptions(entriesOf(ctx_.options.options(DropdownType::expensePaymentMethod)));
    // The employee list is refreshed after the category entries are replaced, since its visibility
    // depends on the category.
    refreshEmployees();
}

void ExpenseFormDialog::refreshEmployees() {
    const auto& list = ctx_.employees.rawEmployees.list.peek();
    // The employee field shows only for categories that use the selector, and only once employees
    // have data.
    const bool shown = expense_form::showsEmployeeSelector(category_->value()) && list.hasData();
    employeeField_->setVisible(shown);
    QList<OptionEntry> entries{{kNone, QStringLiteral("Seçilmedi (Genel Maaş Gideri)"), {}, {}}};
    if (const auto* rows = list.value())
        for (const EmployeeModel& e : *rows)
            if (e.isActive())
                entries << OptionEntry{e.id, expense_form::employeeLabel(e.fullName, e.roleTitle), {}, {}};
    employee_->setOptions(entries);
    // After the entries are rebuilt, the chosen employee is reselected, or the none marker if
    // there is none.
    employee_->setValue(employeeId_.value_or(kNone));
}

void ExpenseFormDialog::refreshProjects() {
    const auto& list = ctx_.projects.projects.list.peek();
    // Loading, error and data are shown separately. The error text is set every time but is only
    // visible on an error.
    projectProgress_->setVisible(list.isLoading());
    projectError_->setVisible(list.hasError());
    projectError_->setText(QStringLiteral("Projeler yüklenirken hata oluştu: ") + list.errorMessage());
    project_->setVisible(list.hasData());
    QList<OptionEntry> entries{{kNone, QStringLiteral("Genel Stüdyo Gideri (Projeye Bağlı Değil)"), {}, {}}};
    if (const auto* rows = list.value())
        for (const ProjectModel& p : *rows) entries << OptionEntry{p.id, p.name, {}, {}};
    project_->setOptions(entries);
}

std::optional<QString> ExpenseFormDialog::selectedProject() const {
    const QString v = project_->value();
    // Both empty and the none marker mean the expense is tied to no project.
    if (v.isEmpty() || v == kNone) return std::nullopt;
    return v;
}

void ExpenseFormDialog::chooseEmployee(const QString& id) {
    // Clearing the employee leaves the amount, description and project as they are.
    if (id == kNone || id.isEmpty()) {
        employeeId_.reset();
        return;
    }
    // The id is kept even when the employee list is not loaded; only the fill is skipped.
    employeeId_ = id;
    const auto* rows = ctx_.employees.rawEmployees.list.peek().value();
    if (!rows) return;
    for (const EmployeeModel& e : *rows) {
        if (e.id != id) continue;
        // The current description is passed in so salaryFill can decide whether to replace it. The
        // amount is always overwritten, and the project changes only when the fill asks for it.
        const auto fill = expense_form::salaryFill(
            {e.fullName, e.roleTitle, e.totalMonthlyCost(), e.isStudioOverhead, e.primaryProjectId},
            description_->toPlainText());
        amount_->setText(fill.amountText);
        // The amount now holds a value, so any earlier amount error is cleared.
        amountField_->clearError();
        if (fill.description) description_->setPlainText(*fill.description);
        if (fill.changeProject) project_->setValue(fill.projectId.value_or(kNone));
        return;
    }
}

ReceiptArea ExpenseFormDialog::receiptArea() const {
    // A stored receipt counts only when its address is present and non-empty.
    const bool stored = existing_ && existing_->receiptUrl && !existing_->receiptUrl->isEmpty();
    return expense_form::receiptArea(stored, removeReceipt_, picked_.has_value());
}

void ExpenseFormDialog::refreshReceipt() {
    const ReceiptArea area = receiptArea();
    receiptBox_->setVisible(area != ReceiptArea::None);
    switch (area) {
    case ReceiptArea::Existing:
        receiptBox_->setProperty("callout", "neutral");
        receiptIcon_->setIcon(QStringLiteral("receipt"));
        receiptIcon_->setColor(colors::color(colors::textSecondary));
        receiptText_->setText(QStringLiteral("Mevcut fiş / fatura yüklü"));
        receiptBoxButton_->setText(QStringLiteral("delete_outline"));
        receiptBoxButton_->setProperty("variant", "ghost");
        receiptBoxButton_->setProperty("tone", "danger");
        receiptBoxButton_->setFixedSize(32, 32);
        receiptBoxButton_->setToolTip(QStringLiteral("Fişi Kaldır"));
        break;
    case ReceiptArea::MarkedForRemoval:
        receiptBox_->setProperty("callout", "danger");
        receiptIcon_->setIcon(QStringLiteral("delete_outline"));
        receiptIcon_->setColor(colors::color(colors::danger));
        receiptText_->setText(
            QStringLiteral("Fatura eki silinmek üzere işaretlendi. Kaydettiğinizde kaldırılacaktır."));
        receiptBoxButton_->setText(QStringLiteral("Geri Al"));
        receiptBoxButton_->setProperty("variant", "text");
        receiptBoxButton_->setProperty("tone", QVariant());
        receiptBoxButton_->setMinimumSize(0, 0);
        receiptBoxButton_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        receiptBoxButton_->setToolTip(QString());
        break;
    case ReceiptArea::Picked:
        receiptBox_->setProperty("callout", "success");
        receiptIcon_->setIcon(QStringLiteral("check_circle"));
        receiptIcon_->setColor(colors::color(colors::success));
        receiptText_->setText(
            receiptText_->fontMetrics().elidedText(picked_->fileName, Qt::ElideMiddle, 380));
        receiptText_->setToolTip(picked_->fileName);
        receiptBoxButton_->setText(QStringLiteral("close"));
        receiptBoxButton_->setProperty("variant", "ghost");
        receiptBoxButton_->setProperty("tone", QVariant());
        receiptBoxButton_->setFixedSize(32, 32);
        receiptBoxButton_->setToolTip(QStringLiteral("Dosya seçimini iptal et"));
        break;
    case ReceiptArea::None: break;
    }
    receiptButton_->setText(expense_form::receiptButtonText(area));
    // Dynamic properties changed above take effect only after unpolish and polish. The labels
    // inside the box are repolished too, because the box's callout property changed.
    for (QWidget* w : {static_cast<QWidget*>(receiptBox_), static_cast<QWidget*>(receiptBoxButton_)}) {
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
    for (QLabel* l : receiptBox_->findChildren<QLabel*>()) {
        l->style()->unpolish(l);
        l->style()->polish(l);
    }
}

void ExpenseFormDialog::pickReceiptFile() {
    // An empty hook behaves like a cancelled pick.
    const QString path = pickFileHook() ? pickFileHook()(this) : QString();
    if (path.isEmpty()) return; // cancelled: nothing changes
    takeReceiptFile(path);
}

void ExpenseFormDialog::takeReceiptFile(const QString& path) {
    // The name is checked before the file is opened. On either failure the current receipt state
    // stays as it was.
    if (!isReceiptFileName(path)) {
        showFailure(
            QStringLiteral("Dosya seçilemedi: Yalnızca JPG, JPEG, PNG, WEBP ve PDF dosyaları eklenebilir."));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showFailure(QStringLiteral("Dosya seçilemedi: ") + file.errorString());
        return;
    }
    // The whole file is read now, and its path is kept as well, so the bytes remain available at
    // save time even if the file has since moved.
    picked_ = Picked{QFileInfo(path).fileName(), path, file.readAll()};
    // Picking a file cancels a removal mark, because the picked file replaces the stored receipt.
    removeReceipt_ = false;
    clearFailure();
    refreshReceipt();
}

void ExpenseFormDialog::dragEnterEvent(QDragEnterEvent* e) {
    // No drops are accepted while a save is running.
    if (!isBusy() && !droppedReceipt(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void ExpenseFormDialog::dropEvent(QDropEvent* e) {
    const QString path = droppedReceipt(e->mimeData());
    if (isBusy() || path.isEmpty()) return;
    e->acceptProposedAction();
    takeReceiptFile(path);
}

bool ExpenseFormDialog::validate() {
    // Both fields are validated even when the first one fails, so every message shows at once.
    const QString amountError = expense_form::amountError(amount_->text());
    amountField_->setError(amountError);
    const QString descriptionError = expense_form::descriptionError(description_->toPlainText());
    descriptionField_->setError(descriptionError);
    return amountError.isEmpty() && descriptionError.isEmpty();
}

QCoro::Task<> ExpenseFormDialog::addNewOption(DropdownType type, OptionComboBox* box) {
    const QPointer<ExpenseFormDialog> self(this);
    // Without an addOption hook, the studio's own dialog is shown with a callback. The coroutine
    // returns at once, and the callback checks that the form still exists.
    if (!ctx_.addOption) {
        // The studio's option dialog; the answer is added when it comes.
        CustomOptionDialog::show(this, type, std::nullopt, [self, type, box](const CustomDropdownOption& o) {
            if (self) self->addAnsweredOption(type, o, box);
        });
        co_return;
    }
    const auto open = ctx_.addOption;
    // The hook is copied before the await. The form may close while waiting, and a missing answer
    // adds nothing.
    const std::optional<CustomDropdownOption> option = co_await open(type, this);
    if (!self || !option) co_return;
    co_await addAnsweredOption(type, *option, box);
}

QCoro::Task<> ExpenseFormDialog::addAnsweredOption(DropdownType type, CustomDropdownOption option,
                                                   OptionComboBox* box) {
    const QPointer<ExpenseFormDialog> self(this);
    auto& options = ctx_.options;
    // The option is selected only after addOption completes and only if the form still exists. For
    // a category, the employee selector is re-evaluated.
    co_await options.addOption(type, option);
    if (!self) co_return;
    box->setValue(option.id);
    if (box == category_) refreshEmployees();
}

QCoro::Task<bool> ExpenseFormDialog::save() {
    // Per its message, a missing, unparsable or non-positive amount stops the save before anything
    // is sent.
    const auto amount = expense_form::parseAmount(amount_->text());
    if (!amount) {
        showFailure(QStringLiteral("Lütfen 0'dan büyük geçerli bir tutar girin."));
        co_return false;
    }
    ExpenseInput input;
    input.amount = *amount;
    input.category = category_->value();
    input.date = when_;
    input.description = description_->toPlainText().trimmed();
    input.paymentMethod = payment_->value();
    input.projectId = selectedProject();
    input.employeeId = employeeId_;
    std::optional<ReceiptFile> receipt;
    // A picked file is passed as name, path and bytes. Without one, no receipt is passed and the
    // stored receipt stays unless removal was marked.
    if (picked_) receipt = ReceiptFile{picked_->fileName, picked_->filePath, picked_->bytes};
    const QPointer<ExpenseFormDialog> self(this);
    ExpenseActionController& actions = ctx_.actions;
    bool ok = false;
    // Only an update receives the removal mark; a new expense has no stored receipt to drop.
    if (existing_) ok = co_await actions.updateExpense(*existing_, input, receipt, removeReceipt_);
    else ok = co_await actions.createExpense(input, receipt);
    // The controller's last error is shown, or a generic message if it has none. Nothing is shown
    // if the form was destroyed during the save.
    if (!ok && self) {
        const QString error = actions.status.peek().error;
        showFailure(error.isEmpty() ? QStringLiteral("Gider kaydedilemedi.") : error);
    }
    co_return ok;
}

} // namespace nv
