/*
 * Builds the create/edit form for one employee. The constructor lays out five sections, then fills
 * them from the existing record or from new-record defaults. It then loads the option, project and
 * member lists from Sources and subscribes to their change signals, so the lists stay current
 * while the dialog is open. Typing in either amount field recomputes the monthly total, and
 * toggling the overhead switch re-runs the project refresh that shows or hides the selector.
 * validate() holds the field checks, and the submit task sends employee(), a record rebuilt from
 * the widgets, to the save callback.
 */
#include "employee_form_dialog.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"
#include "core/utils/app_formatters.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/material_icon.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace nv {

namespace {

// One shared instance backs both the input validators and acceptsAmountText, so typing and
// checking follow the same rule. The empty string matches, which lets a field be cleared. "12",
// "12.", "12,5" and "12.34" pass, while ".5", "1.234" and anything with a sign fail.
const QRegularExpression& amountRule() {
    static const QRegularExpression rule(QStringLiteral("^(\\d+[.,]?\\d{0,2})?$"));
    return rule;
}

// A comma is read as the decimal point, so "1500,5" gives 1500.5. Text that fails to convert,
// including empty text, gives no value, and callers turn that into 0.
std::optional<double> parseAmount(const QString& text) {
    bool ok = false;
    const double v = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// Word wrap is always on, so long captions break inside the fixed-width dialog. A null style
// leaves the text style property unset.
QLabel* textLabel(const QString& text, const char* style, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    if (style) l->setProperty("textStyle", style);
    l->setWordWrap(true);
    return l;
}

// Every section frame gets the neutral callout property and an object name that identifies the
// section.
QFrame* sectionBox(const QString& name, QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    box->setProperty("callout", "neutral");
    return box;
}

// Maps the studio's option records into combo entries, keeping id, label, icon and colour in list
// order.
QList<OptionEntry> entriesOf(const OptionList& options) {
    QList<OptionEntry> out;
    for (const CustomDropdownOption& o : options)
        out << OptionEntry{o.id, o.label, o.iconLigature(), colors::argb(o.color())};
    return out;
}

} // namespace

// The first item of each pair is the stored value and the second is the label shown. The list is
// built once on first use.
const QList<std::pair<QString, QString>>& EmployeeFormDialog::paymentMethods() {
    static const QList<std::pair<QString, QString>> methods{
        {QStringLiteral("Banka Transferi"), QStringLiteral("Banka Transferi / EFT")},
        {QStringLiteral("Kredi Kartı"), QStringLiteral("Kredi Kartı")},
        {QStringLiteral("Kripto Para"), QStringLiteral("Kripto Para (USDT/USDC)")},
        {QStringLiteral("Nakit"), QStringLiteral("Nakit")},
    };
    return methods;
}

bool EmployeeFormDialog::acceptsAmountText(const QString& text) {
    return amountRule().match(text).hasMatch();
}

QString EmployeeFormDialog::amountText(double value) {
    if (!(value > 0)) return {};
    QString s = QString::number(value, 'f', 2);
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    return s;
}

// Surrounding spaces are ignored, so " 15 " passes. "0", "32" and empty text all give the range
// message.
QString EmployeeFormDialog::paymentDayError(const QString& text) {
    bool ok = false;
    const int day = text.trimmed().toInt(&ok);
    return ok && day >= 1 && day <= 31 ? QString() : QStringLiteral("1-31 arası");
}

// The window title and primary button text depend only on whether an existing record was passed.
EmployeeFormDialog::EmployeeFormDialog(Sources sources, std::optional<EmployeeModel> existing,
                                       QWidget* parent)
    : FormDialog(existing ? QStringLiteral("Çalışan Bilgilerini Düzenle")
                          : QStringLiteral("Yeni Çalışan Ekle"),
                 QStringLiteral("badge"), parent),
      sources_(std::move(sources)), existing_(std::move(existing)) {
    setObjectName(QStringLiteral("employeeFormDialog"));
    setSubtitle(QStringLiteral("Ekip üyesi detayları, maaş bilgisi ve proje maliyet dağılımı"));
    setCancelText(QStringLiteral("İptal"));
    setPrimaryText(existing_ ? QStringLiteral("Değişiklikleri Kaydet") : QStringLiteral("Çalışanı Ekle"));
    setFailureText(QStringLiteral("Çalışan kaydedilirken bir hata oluştu."));
    setMinimumWidth(600);
    setMaximumSize(620, 780);

    // The sections must exist before the initial values below are written into their widgets.
    body()->addWidget(buildNames());
    body()->addWidget(buildOptions());
    body()->addWidget(buildSalaryBox());
    body()->addWidget(buildProjectBox());
    body()->addWidget(buildBottom());

    // Initial values: the employee's, or those of a new one.
    const EmployeeModel e = existing_.value_or(EmployeeModel{});
    // Stored amounts of 0 or less come back as empty fields through amountText. A new record
    // starts with payment day 1 and the amount fields empty.
    if (existing_) {
        nameEdit()->setText(e.fullName);
        roleEdit()->setText(e.roleTitle);
        salary_->setText(amountText(e.baseSalary));
        employerCost_->setText(amountText(e.employerCost));
        paymentDay_->setText(QString::number(e.paymentDay));
        iban_->setText(e.iban.value_or(QString()));
        notes_->setPlainText(e.notes.value_or(QString()));
    } else {
        paymentDay_->setText(QStringLiteral("1"));
    }
    // Values are set before the refresh calls below fill the option lists. A stored id that the
    // fresh lists lack is therefore left to the box's unmatched handling.
    department_->setValue(existing_ ? e.department : QStringLiteral("Engineering"));
    type_->setValue(existing_ ? e.employmentType : QStringLiteral("full_time"));
    status_->setValue(existing_ ? e.status : employee_status::active);
    method_->setValue(existing_ ? e.paymentMethod : QStringLiteral("Banka Transferi"));
    project_->setValue(existing_ ? e.primaryProjectId.value_or(QString()) : QString());
    // A deleted project keeps its last known name.
    const QString storedName = e.projectName.value_or(QString());
    // When no name was stored, the box shows a fallback built from the first eight characters of
    // the id. For example, the id "a1b2c3d4e5" shows "a1b2c3d4" inside the message.
    project_->setUnmatchedLabel([storedName](const QString& id) {
        return storedName.isEmpty() ? QStringLiteral("Silinmiş proje (%1)").arg(id.left(8)) : storedName;
    });
    // A new employee starts as studio overhead, so the project selector is hidden until the switch
    // is turned off.
    overhead_->setChecked(existing_ ? e.isStudioOverhead : true);
    member_->setValue(existing_ ? e.linkedUserId.value_or(QString()) : QString());

    // These four calls give the boxes their entries, the project and member visibility, and the
    // first total.
    refreshOptions();
    refreshProjects();
    refreshMembers();
    refreshTotal();
    // Each subscription is made only when its source exists. The handlers are tied to this dialog,
    // so they stop when it is destroyed.
    if (sources_.optionsChanged)
        connect(sources_.optionsChanged, &state::Observable::changed, this, [this] { refreshOptions(); });
    if (sources_.projects)
        connect(sources_.projects, &state::Observable::changed, this, [this] { refreshProjects(); });
    if (sources_.members)
        connect(sources_.members, &state::Observable::changed, this, [this] { refreshMembers(); });

    // With no save callback, the submit reports failure. Otherwise it awaits the callback's result
    // for the record built from the current widgets.
    setSubmit([this]() -> QCoro::Task<bool> {
        if (!sources_.save) co_return false;
        co_return co_await sources_.save(employee());
    });
}

QLineEdit* EmployeeFormDialog::nameEdit() const { return name_->lineEdit(); }
QLineEdit* EmployeeFormDialog::roleEdit() const { return role_->lineEdit(); }

// Looks up the LabeledField wrappers by the object names given in addField. validate() uses this
// to reach the salary and payment-day fields.
LabeledField* EmployeeFormDialog::field(const QString& objectName) const {
    return findChild<LabeledField*>(objectName);
}

// Falls back to "USD" while the studio is missing or not yet loaded.
QString EmployeeFormDialog::currency() const {
    const auto w = sources_.studio ? sources_.studio->valueOr(std::nullopt) : std::nullopt;
    return w ? w->currencyCode : QStringLiteral("USD");
}

// Answers false when there is no studio value, so the "Ekle" links are withheld until the studio
// is known.
bool EmployeeFormDialog::canManage() const {
    const auto w = sources_.studio ? sources_.studio->valueOr(std::nullopt) : std::nullopt;
    return w && w->canManage();
}

// The field is unparented when returned. It takes its parent when a layout row adds it.
LabeledField* EmployeeFormDialog::addField(const QString& label, QWidget* input, const QString& name) {
    auto* f = new LabeledField(label, input);
    f->setObjectName(name);
    return f;
}

QWidget* EmployeeFormDialog::buildNames() {
    auto* row = new ResponsiveRow(460, this);
    row->setSpacing(12);
    name_ = addField(QStringLiteral("Ad Soyad"), nullptr, QStringLiteral("fullNameField"));
    nameEdit()->setPlaceholderText(QStringLiteral("Örn: Ayşe Örnek"));
    // The person icon sits inside the line edit at the leading side.
    nameEdit()->addAction(materialIcon(QStringLiteral("person"), colors::color(colors::textSecondary), 18),
                          QLineEdit::LeadingPosition);
    role_ = addField(QStringLiteral("Unvan / Rol"), nullptr, QStringLiteral("roleTitleField"));
    roleEdit()->setPlaceholderText(QStringLiteral("Örn: Senior Unity Developer"));
    row->addWidget(name_);
    row->addWidget(role_);
    return row;
}

QWidget* EmployeeFormDialog::buildOptions() {
    auto* row = new ResponsiveRow(460, this);
    row->setSpacing(12);
    department_ = new OptionComboBox;
    department_->setObjectName(QStringLiteral("departmentBox"));
    type_ = new OptionComboBox;
    type_->setObjectName(QStringLiteral("typeBox"));
    auto* dep = addField(QStringLiteral("Departman"), department_, QStringLiteral("departmentField"));
    auto* typ = addField(QStringLiteral("Çalışma Şekli"), type_, QStringLiteral("typeField"));
    // This is decided once, at construction. Rights or a callback that change later neither add
    // nor remove the links.
    if (sources_.addOption && canManage()) {
        const auto link = [this](LabeledField* f, DropdownType t, OptionComboBox* box) {
            auto* b = new QPushButton(QStringLiteral("Ekle"), f);
            b->setProperty("variant", "link");
            b->setIcon(materialIcon(QStringLiteral("add"), colors::color(colors::accent), 16));
            // Keeps the link from taking over the dialog's Enter key as an auto-default button.
            b->setAutoDefault(false);
            b->setCursor(Qt::PointingHandCursor);
            // The kind and target box are captured by value, so each link fills only its own combo
            // box.
            connect(b, &QPushButton::clicked, this, [this, t, box] { addOption(t, box); });
            f->setTrailing(b);
            // The buttons are kept so addOptionLinks() can expose them.
            addLinks_ << b;
        };
        link(dep, DropdownType::employeeDepartment, department_);
        link(typ, DropdownType::employeeWorkType, type_);
    }
    row->addWidget(dep);
    row->addWidget(typ);
    return row;
}

QWidget* EmployeeFormDialog::buildSalaryBox() {
    auto* box = sectionBox(QStringLiteral("salaryBox"), this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 14, 16, 16);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    // The title takes the stretch, which pushes the total label to the right edge.
    head->addWidget(textLabel(QStringLiteral("Maaş & Şirket Maliyet Detayı"), "subheading", box), 1);
    total_ = new QLabel(box);
    total_->setObjectName(QStringLiteral("salaryTotal"));
    total_->setProperty("tone", "success");
    total_->setProperty("textStyle", "strong");
    head->addWidget(total_);
    col->addLayout(head);

    // Both amount edits share the amount rule validator and a textChanged hook into refreshTotal,
    // so the total follows every keystroke.
    const auto amountEdit = [this](const QString& name) {
        auto* e = new QLineEdit;
        e->setObjectName(name);
        e->setPlaceholderText(QStringLiteral("0.00"));
        e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        e->setValidator(new QRegularExpressionValidator(amountRule(), e));
        connect(e, &QLineEdit::textChanged, this, [this] { refreshTotal(); });
        return e;
    };
    auto* amounts = new ResponsiveRow(420, box);
    amounts->setSpacing(12);
    salary_ = amountEdit(QStringLiteral("salaryEdit"));
    employerCost_ = amountEdit(QStringLiteral("employerCostEdit"));
    amounts->addWidget(addField(QStringLiteral("Aylık Net Maaş"), salary_, QStringLiteral("salaryField")));
    amounts->addWidget(addField(QStringLiteral("SGK && Ek İşveren Yükü"), employerCost_,
                                QStringLiteral("employerCostField")));
    col->addWidget(amounts);

    auto* pay = new ResponsiveRow(420, box);
    pay->setSpacing(12);
    paymentDay_ = new QLineEdit;
    paymentDay_->setObjectName(QStringLiteral("paymentDayEdit"));
    paymentDay_->setPlaceholderText(QStringLiteral("1"));
    paymentDay_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), paymentDay_));
    method_ = new OptionComboBox;
    method_->setObjectName(QStringLiteral("methodBox"));
    QList<OptionEntry> methods;
    // The payment-method list is fixed and comes from paymentMethods, with no icons or colours.
    for (const auto& [value, text] : paymentMethods()) methods << OptionEntry{value, text, {}, {}};
    method_->setOptions(methods);
    pay->addWidget(
        addField(QStringLiteral("Maaş Ödeme Günü"), paymentDay_, QStringLiteral("paymentDayField")));
    pay->addWidget(addField(QStringLiteral("Ödeme Yöntemi"), method_, QStringLiteral("methodField")));
    col->addWidget(pay);
    return box;
}

QWidget* EmployeeFormDialog::buildProjectBox() {
    auto* box = sectionBox(QStringLiteral("projectBox"), this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 14, 16, 16);
    col->setSpacing(10);
    col->addWidget(textLabel(QStringLiteral("Proje Efor & Maliyet Dağılımı"), "subheading", box));
    col->addWidget(
        textLabel(QStringLiteral("Çalışanın maaş maliyetinin hangi oyun projesinin True Cost (Gerçek "
                                 "Maliyet) hesabına yazılacağını belirleyin."),
                  "caption", box));
    overhead_ = new QCheckBox(QStringLiteral("Ortak Stüdyo Gideri (Overhead)"), box);
    overhead_->setObjectName(QStringLiteral("overheadSwitch"));
    col->addWidget(overhead_);
    col->addWidget(textLabel(QStringLiteral("Maaş tüm aktif oyun projelerine eşit oranda paylaştırılır"),
                             "caption", box));

    projectPart_ = new QWidget(box);
    auto* part = new QVBoxLayout(projectPart_);
    part->setContentsMargins(0, 4, 0, 0);
    part->setSpacing(8);
    projectsLoading_ = new QProgressBar(projectPart_);
    // A 0 to 0 range makes the bar an indeterminate busy indicator while the projects load.
    projectsLoading_->setRange(0, 0);
    projectsLoading_->setTextVisible(false);
    projectsLoading_->setFixedHeight(4);
    projectsMessage_ = textLabel(QString(), nullptr, projectPart_);
    projectsMessage_->setObjectName(QStringLiteral("projectsMessage"));
    project_ = new OptionComboBox;
    project_->setObjectName(QStringLiteral("projectBox"));
    project_->setPlaceholderText(QStringLiteral("Bir proje seçin"));
    projectField_ = addField(QStringLiteral("Atanan Oyun Projesi"), project_, QStringLiteral("projectField"));
    part->addWidget(projectField_);
    part->addWidget(projectsLoading_);
    part->addWidget(projectsMessage_);
    col->addWidget(projectPart_);
    // Turning overhead on hides the whole project part through refreshProjects, and turning it off
    // shows it again.
    connect(overhead_, &QCheckBox::toggled, this, [this] { refreshProjects(); });
    return box;
}

QWidget* EmployeeFormDialog::buildBottom() {
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    auto* row = new ResponsiveRow(460, box);
    row->setSpacing(12);
    iban_ = new QLineEdit;
    iban_->setObjectName(QStringLiteral("ibanEdit"));
    iban_->setPlaceholderText(QStringLiteral("TR00 0000 0000 0000 0000 0000 00"));
    status_ = new OptionComboBox;
    status_->setObjectName(QStringLiteral("statusBox"));
    // Status offers exactly these three entries, keyed by the employee_status constants.
    status_->setOptions({{employee_status::active, QStringLiteral("Aktif"), {}, {}},
                         {employee_status::onLeave, QStringLiteral("İzinli"), {}, {}},
                         {employee_status::terminated, QStringLiteral("Ayrıldı"), {}, {}}});
    row->addWidget(
        addField(QStringLiteral("IBAN / Hesap No (Opsiyonel)"), iban_, QStringLiteral("ibanField")));
    row->addWidget(addField(QStringLiteral("Durum"), status_, QStringLiteral("statusField")));
    col->addWidget(row);

    member_ = new OptionComboBox;
    member_->setObjectName(QStringLiteral("memberBox"));
    member_->setPlaceholderText(QStringLiteral("Bağımsız HR Kaydı (Kullanıcı Yok)"));
    // A linked user who is no longer in the member list shows as a fallback with the first eight
    // characters of the id.
    member_->setUnmatchedLabel([](const QString& id) {
        return QStringLiteral("Stüdyodan ayrılmış kullanıcı (%1)").arg(id.left(8));
    });
    memberField_ = addField(QStringLiteral("Stüdyo Kullanıcısı ile Eşleştir (Opsiyonel)"), member_,
                            QStringLiteral("memberField"));
    col->addWidget(memberField_);

    notes_ = new QPlainTextEdit;
    notes_->setObjectName(QStringLiteral("notesEdit"));
    notes_->setPlaceholderText(QStringLiteral("İşe alım detayları, ekip notları..."));
    notes_->setTabChangesFocus(true);
    // Sets the notes box to two text lines plus a fixed 28-pixel margin.
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 2 + 28);
    col->addWidget(addField(QStringLiteral("Notlar (Opsiyonel)"), notes_, QStringLiteral("notesField")));
    return box;
}

void EmployeeFormDialog::refreshOptions() {
    // Without an options function the department and type boxes receive no entries.
    if (!sources_.options) return;
    department_->setOptions(entriesOf(sources_.options(DropdownType::employeeDepartment)));
    type_->setOptions(entriesOf(sources_.options(DropdownType::employeeWorkType)));
}

void EmployeeFormDialog::refreshProjects() {
    // A missing projects source is treated as a loaded, empty list rather than as loading.
    const auto value =
        sources_.projects ? sources_.projects->valueOr({}) : state::AsyncValue<QList<ProjectModel>>::data({});
    const QList<ProjectModel>* list = value.value();
    QList<OptionEntry> entries;
    if (list)
        for (const ProjectModel& p : *list) entries << OptionEntry{p.id, p.name, {}, {}};
    project_->setOptions(entries);
    const bool off = !overhead_->isChecked();
    projectPart_->setVisible(off);
    // The spinner shows only while there is neither data nor an error. On error the spinner is
    // hidden and a message shows instead.
    projectsLoading_->setVisible(!list && !value.hasError());
    QString message;
    // With no projects at all, the message explains that the cost will be booked as studio
    // overhead.
    if (value.hasError()) message = QStringLiteral("Projeler yüklenemedi.");
    else if (list && list->isEmpty())
        message = QStringLiteral("Henüz proje bulunmuyor. Gider stüdyo genel gideri olarak kaydedilecek.");
    projectsMessage_->setText(message);
    projectsMessage_->setVisible(!message.isEmpty());
    // The selector shows when there are projects, or to keep a stored project that is gone.
    projectField_->setVisible(list && (!list->isEmpty() || project_->hasTemporaryEntry()));
}

// A missing members source is likewise treated as a loaded, empty list.
void EmployeeFormDialog::refreshMembers() {
    const auto value = sources_.members ? sources_.members->valueOr({})
                                        : state::AsyncValue<QList<WorkspaceMemberModel>>::data({});
    const QList<WorkspaceMemberModel>* list = value.value();
    // The leading entry with an empty id means the record is linked to no user, and employee()
    // saves it as no linked user.
    QList<OptionEntry> entries{{QString(), QStringLiteral("Bağımsız HR Kaydı (Kullanıcı Yok)"), {}, {}}};
    if (list)
        for (const WorkspaceMemberModel& m : *list)
            entries << OptionEntry{
                m.userId, m.email + QStringLiteral(" (") + m.role + QStringLiteral(")"), {}, {}};
    member_->setOptions(entries);
    // The member field stays hidden while members are loading or failed to load.
    memberField_->setVisible(list != nullptr);
}

// Empty or unreadable amounts count as 0. For example, a salary of "1500,5" and a cost of "300"
// give 1800.5, shown in the studio currency with two decimals followed by " / ay".
void EmployeeFormDialog::refreshTotal() {
    const double total =
        parseAmount(salary_->text()).value_or(0) + parseAmount(employerCost_->text()).value_or(0);
    total_->setText(QStringLiteral("Toplam: ") + AppFormatters::currency(currency(), 2).format(total) +
                    QStringLiteral(" / ay"));
}

QCoro::Task<> EmployeeFormDialog::addOption(DropdownType type, OptionComboBox* target) {
    // The dialog may close while the add prompt is open. The guard stops the code from touching a
    // destroyed dialog after the await.
    QPointer<EmployeeFormDialog> self(this);
    const auto added = co_await sources_.addOption(type, this);
    if (!self || !added) co_return;
    // The lists are re-read first so the new id is among the entries before it is selected.
    refreshOptions();
    target->setValue(added->id);
}

bool EmployeeFormDialog::validate() {
    bool ok = true;
    // Every check runs and sets or clears its field error, so all problems show at once instead of
    // stopping at the first one.
    const auto check = [&ok](LabeledField* f, const QString& error) {
        f->setError(error);
        if (!error.isEmpty()) ok = false;
    };
    check(name_, nameEdit()->text().trimmed().isEmpty() ? QStringLiteral("Ad soyad gereklidir") : QString());
    check(role_, roleEdit()->text().trimmed().isEmpty() ? QStringLiteral("Rol gereklidir") : QString());
    QString salaryError;
    // An empty salary is rejected, but "0" passes.
    if (salary_->text().isEmpty()) salaryError = QStringLiteral("Net maaş gereklidir");
    else if (parseAmount(salary_->text()).value_or(0) < 0) salaryError = QStringLiteral("Geçersiz");
    check(field(QStringLiteral("salaryField")), salaryError);
    check(field(QStringLiteral("paymentDayField")), paymentDayError(paymentDay_->text()));
    // A project is demanded only when overhead is off, the selector is visible (projects loaded
    // and non-empty, or a kept stored project), and nothing is chosen. While projects are loading
    // or failed, no project is required.
    const bool needsProject =
        !overhead_->isChecked() && projectField_->isVisibleTo(this) && project_->value().isEmpty();
    check(projectField_, needsProject
                             ? QStringLiteral("Lütfen bir proje seçin veya Ortak Stüdyo Gideri yapın.")
                             : QString());
    if (!ok) return false;
    // Even when every field is valid, the form does not pass until the studio is loaded. No field
    // message is shown in that case.
    const auto w = sources_.studio ? sources_.studio->valueOr(std::nullopt) : std::nullopt;
    return w.has_value();
}

EmployeeModel EmployeeFormDialog::employee() const {
    const auto w = sources_.studio ? sources_.studio->valueOr(std::nullopt) : std::nullopt;
    const QDateTime now = QDateTime::currentDateTime();
    EmployeeModel e;
    // A new record keeps an empty id, which tells the save callback to create rather than update.
    e.id = existing_ ? existing_->id : QString();
    e.workspaceId = w ? w->id : QString();
    e.fullName = nameEdit()->text().trimmed();
    e.roleTitle = roleEdit()->text().trimmed();
    e.department = department_->value();
    e.employmentType = type_->value();
    e.status = status_->value();
    e.paymentMethod = method_->value();
    e.baseSalary = parseAmount(salary_->text()).value_or(0);
    e.employerCost = parseAmount(employerCost_->text()).value_or(0);
    // The currency always comes from the current studio at save time, not from the stored record.
    e.currencyCode = currency();
    e.isStudioOverhead = overhead_->isChecked();
    const QString project = project_->value();
    // Turning overhead on drops any chosen project, so an overhead record never carries a project
    // id.
    e.primaryProjectId =
        e.isStudioOverhead || project.isEmpty() ? std::nullopt : std::optional<QString>(project);
    e.projectAllocations = {};
    // An edit keeps the original hire and creation times, while a new record stamps both with the
    // current time.
    e.hireDate = existing_ ? existing_->hireDate : now;
    e.terminationDate = std::nullopt;
    bool dayOk = false;
    const int day = paymentDay_->text().trimmed().toInt(&dayOk);
    // Out-of-range or unreadable text is forced into 1 to 31. For example, "45" becomes 31 and
    // empty text becomes 1.
    e.paymentDay = std::clamp(dayOk ? day : 1, 1, 31);
    const QString iban = iban_->text().trimmed();
    // Empty IBAN, notes and member fields are saved as no value instead of empty strings.
    e.iban = iban.isEmpty() ? std::nullopt : std::optional<QString>(iban);
    const QString notes = notes_->toPlainText().trimmed();
    e.notes = notes.isEmpty() ? std::nullopt : std::optional<QString>(notes);
    const QString user = member_->value();
    e.linkedUserId = user.isEmpty() ? std::nullopt : std::optional<QString>(user);
    e.createdAt = existing_ ? existing_->createdAt : now;
    return e;
}

} // namespace nv
