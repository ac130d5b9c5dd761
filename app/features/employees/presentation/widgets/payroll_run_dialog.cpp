/*
 * Shows the monthly payroll run as a form dialog and writes the run through the caller's
 * `Sources::run` callback. The constructor builds the outcome line, the period and date boxes, the
 * total card and one line per employee. It then sets the expense date and registers the submit
 * coroutine. The expense date drives `period_`, the period label and the period key sent with the
 * run. The answer from `run` picks one of three paths: close with a notice, an amber line, or a
 * red line. Each path emits `finished` with the outcome and count.
 */
#include "payroll_run_dialog.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"
#include "core/utils/app_formatters.h"
#include "core/widgets/form/date_field.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/spinner_button.h"
#include "features/employees/domain/payroll.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace nv {

namespace {

// With a null style no "textStyle" property is set, so the label keeps the default look;
// `buildLines` uses this for its empty-list text.
QLabel* textLabel(const QString& text, const char* style, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    if (style) l->setProperty("textStyle", style);
    return l;
}

} // namespace

PayrollRunDialog::PayrollRunDialog(Sources sources, QList<EmployeeModel> employees, QWidget* parent)
    : FormDialog(QStringLiteral("Aylık Bordro Tahakkuku (Maaşları Gidere İşle)"), QStringLiteral("payments"),
                 parent),
      sources_(std::move(sources)), employees_(std::move(employees)) {
    setObjectName(QStringLiteral("payrollRunDialog"));
    setSubtitle(
        QStringLiteral("Aktif personellerin maaşlarını tek tıkla Expenses (Harcamalar) tablosuna aktarın."));
    setIconTone("success");
    setCancelText(QStringLiteral("İptal"));
    setPrimaryText(QStringLiteral("Maaşları Gidere İşle"));
    setPrimaryVariant(QStringLiteral("success"));
    primaryButton()->setIcon(materialIcon(QStringLiteral("check"), colors::color(colors::white), 18));
    // With no employees there is nothing to write, so confirming is blocked from the start.
    primaryButton()->setEnabled(!employees_.isEmpty());
    setFailureText(QString()); // the outcome line below says what happened
    setMinimumWidth(560);
    setMaximumSize(kMaxWidth, kMaxHeight);

    // The outcome box is built first and hidden, so it sits at the top of the body and only
    // appears once `showOutcome` gets non-empty text.
    outcomeBox_ = new QFrame(this);
    outcomeBox_->setObjectName(QStringLiteral("payrollOutcome"));
    auto* ob = new QHBoxLayout(outcomeBox_);
    ob->setContentsMargins(12, 10, 12, 10);
    ob->setSpacing(10);
    outcomeText_ = new QLabel(outcomeBox_);
    outcomeText_->setObjectName(QStringLiteral("payrollOutcomeText"));
    outcomeText_->setWordWrap(true);
    ob->addWidget(outcomeText_, 1);
    outcomeBox_->hide();
    body()->addWidget(outcomeBox_);

    body()->addWidget(buildBoxes());
    body()->addWidget(buildTotal());
    body()->addWidget(buildLines());

    auto* info = new QHBoxLayout;
    info->setSpacing(6);
    info->addWidget(
        new IconLabel(QStringLiteral("info_outline"), colors::color(colors::textSecondary), 16, this));
    auto* infoText = textLabel(QStringLiteral("Mükerrer bordro kaydı engellenir"), "caption", this);
    infoText->setObjectName(QStringLiteral("payrollInfo"));
    info->addWidget(infoText, 1);
    body()->addLayout(info);

    // This must run after `buildBoxes`, because `setExpenseDate` writes into `dateField_` and
    // `periodLabel_`, which are null until then.
    setExpenseDate(QDateTime::currentDateTime());

    setSubmit([this]() -> QCoro::Task<bool> {
        // With no workspace value source, or no current studio in it, `studio` stays empty and the
        // submit ends below without calling `run`.
        const auto studio = sources_.studio ? sources_.studio->valueOr(std::nullopt) : std::nullopt;
        if (!studio || !sources_.run) co_return false; // without a studio nothing happens
        // Clears the amber or red line left by an earlier attempt, so a retry starts with the box
        // hidden.
        showOutcome(Outcome::None, {});
        // The await below can outlive the dialog, so after it `self` is checked before any member
        // is touched.
        QPointer<PayrollRunDialog> self(this);
        // Key and month text are taken before the await, so a date picked while the run is in
        // flight cannot change what the notice names.
        const QString key = periodKey();
        const QString month = payroll::periodDisplayText(period_);
        const int count = co_await sources_.run(employees_, expenseDate_, key, studio->id);
        // If the dialog is gone, it only reports whether anything was written, with no notice,
        // outcome or signal.
        if (!self) co_return count > 0;
        if (count > 0) {
            setSuccessNotice(
                QStringLiteral("%1 ayı için %2 personelin maaşı Harcamalar listesine başarıyla eklendi.")
                    .arg(month)
                    .arg(count));
            // `outcome_` is set directly, not through `showOutcome`, because this path shows a
            // success notice instead of the outcome line. Returning true is the only way this
            // submit reports success.
            outcome_ = Outcome::Written;
            emit finished(outcome_, count);
            co_return true;
        }
        // Zero means every employee was already paid for the period and gives the amber (warning)
        // line. Any negative count gives the red (danger) line.
        if (count == 0)
            showOutcome(Outcome::AlreadyPaid,
                        QStringLiteral("%1 ayı için maaşlar daha önce zaten işlenmiş görünüyor.").arg(month));
        else showOutcome(Outcome::Failed, QStringLiteral("Maaşlar işlenirken bir hata meydana geldi."));
        // `showOutcome` has already stored `AlreadyPaid` or `Failed` in `outcome_`, so listeners
        // get the same value the box shows.
        emit finished(outcome_, count);
        co_return false;
    });
}

QString PayrollRunDialog::currency() const {
    const auto w = sources_.studio ? sources_.studio->valueOr(std::nullopt) : std::nullopt;
    // Without a current studio, amounts are formatted as USD.
    return w ? w->currencyCode : QStringLiteral("USD");
}

QString PayrollRunDialog::periodKey() const { return payroll::periodKey(period_); }

double PayrollRunDialog::total() const { return payroll::totalPayrollSum(employees_); }

void PayrollRunDialog::setExpenseDate(const QDateTime& date) {
    expenseDate_ = date;
    // The period is derived from the date alone; the header describes it as the first day of that
    // month, so 15.03.2025 and 31.03.2025 share one period and one key.
    period_ = payroll::periodOf(date.date());
    // Keeps the picker in step when the date is set from code; the picker's own changes come back
    // here through the `dateChanged` handler in `buildBoxes`.
    dateField_->setDate(date.date());
    // Upper case by the general rules (no Turkish dotted capital I).
    periodLabel_->setText(payroll::periodDisplayText(period_).toUpper());
}

QWidget* PayrollRunDialog::buildBoxes() {
    auto* row = new ResponsiveRow(420, this);
    row->setSpacing(12);

    auto* periodBox = new QFrame;
    periodBox->setObjectName(QStringLiteral("payrollPeriodBox"));
    periodBox->setProperty("callout", "info");
    auto* pc = new QVBoxLayout(periodBox);
    pc->setContentsMargins(14, 10, 14, 12);
    pc->setSpacing(4);
    pc->addWidget(textLabel(QStringLiteral("Bordro Dönemi"), "caption", periodBox));
    auto* pr = new QHBoxLayout;
    pr->setSpacing(8);
    pr->addWidget(
        new IconLabel(QStringLiteral("calendar_month"), colors::color(colors::accent), 20, periodBox));
    periodLabel_ = textLabel(QString(), "subheading", periodBox);
    periodLabel_->setObjectName(QStringLiteral("payrollPeriod"));
    pr->addWidget(periodLabel_, 1);
    pc->addLayout(pr);
    row->addWidget(periodBox);

    // The picker accepts dates from 2020-01-01 to 2035-01-01 only, so payroll periods outside that
    // span cannot be chosen here.
    dateField_ = new DateField;
    dateField_->setObjectName(QStringLiteral("payrollDate"));
    dateField_->setRange(QDate(2020, 1, 1), QDate(2035, 1, 1));
    dateField_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    dateField_->setPickerTone(QStringLiteral("success"));
    connect(dateField_, &DateField::dateChanged, this, [this](QDate d) {
        // Invalid dates are ignored, and the previous time of day is kept. With 14:30 stored,
        // picking 15.03.2025 gives 15.03.2025 14:30.
        if (d.isValid()) setExpenseDate(QDateTime(d, expenseDate_.time()));
    });
    row->addWidget(new LabeledField(QStringLiteral("Gider Tarihi"), dateField_));
    return row;
}

QWidget* PayrollRunDialog::buildTotal() {
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("payrollTotal"));
    card->setProperty("callout", "success");
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(textLabel(QStringLiteral("Toplam Bordro Çıkışı"), "caption", card));
    // Total and currency are formatted once, at build time. The employee list is fixed at
    // construction, so nothing updates them later.
    total_ = textLabel(AppFormatters::currency(currency(), 2).format(total()), "figure", card);
    total_->setObjectName(QStringLiteral("payrollTotalValue"));
    col->addWidget(total_);
    row->addLayout(col, 1);
    // The badge shows the size of the given list, e.g. 3 for three employees; it does not filter
    // by any active flag.
    count_ = new Badge(QStringLiteral("%1 Aktif Çalışan").arg(employees_.size()),
                       colors::color(colors::success), card);
    count_->setObjectName(QStringLiteral("payrollCount"));
    row->addWidget(count_, 0, Qt::AlignVCenter);
    return card;
}

QFrame* PayrollRunDialog::buildLine(const EmployeeModel& e, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("payrollLine"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(4, 8, 4, 8);
    row->setSpacing(12);
    row->addWidget(new IconTile(QStringLiteral("person"), colors::color(colors::accent), 32, 18, line));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = textLabel(e.fullName, "strong", line);
    name->setWordWrap(true);
    names->addWidget(name);
    // Studio overhead employees show the shared-studio text. Others show their project name, or
    // the fixed fallback when they have none.
    const QString owner = e.isStudioOverhead ? QStringLiteral("Ortak Stüdyo Gideri")
                                             : e.projectName.value_or(QStringLiteral("Proje"));
    auto* second = textLabel(e.roleTitle + QStringLiteral(" • ") + owner, "caption", line);
    second->setObjectName(QStringLiteral("payrollLineOwner"));
    second->setWordWrap(true);
    names->addWidget(second);
    row->addLayout(names, 1);
    const auto money = AppFormatters::currency(currency(), 2);
    auto* amounts = new QVBoxLayout;
    amounts->setSpacing(2);
    // The bold amount is the employee's total monthly cost, while the caption shows only
    // `baseSalary` as the net figure.
    auto* totalText = textLabel(money.format(e.totalMonthlyCost()), "strong", line);
    totalText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amounts->addWidget(totalText);
    auto* net = textLabel(QStringLiteral("Net: ") + money.format(e.baseSalary), "caption", line);
    net->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amounts->addWidget(net);
    row->addLayout(amounts);
    return line;
}

QWidget* PayrollRunDialog::buildLines() {
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(textLabel(QStringLiteral("İşlenecek Personel Maaşları"), "subheading", box));
    auto* card = new QFrame(box);
    card->setProperty("card", true);
    auto* lines = new QVBoxLayout(card);
    lines->setContentsMargins(12, 4, 12, 4);
    lines->setSpacing(0);
    // An empty list gets a placeholder line; the loop below then adds nothing, so `lines_` stays
    // empty.
    if (employees_.isEmpty()) {
        auto* none = textLabel(QStringLiteral("Aktif çalışan bulunamadı."), nullptr, card);
        none->setObjectName(QStringLiteral("payrollNone"));
        none->setProperty("tone", "secondary");
        none->setContentsMargins(4, 12, 4, 12);
        lines->addWidget(none);
    }
    for (int i = 0; i < employees_.size(); ++i) {
        // Dividers go only between lines, so n employees get n - 1 dividers. `lines_` collects
        // only the employee lines, never the dividers.
        if (i > 0) {
            auto* divider = new QFrame(card);
            divider->setProperty("divider", true);
            lines->addWidget(divider);
        }
        QFrame* line = buildLine(employees_[i], card);
        lines_ << line;
        lines->addWidget(line);
    }
    col->addWidget(card);
    return box;
}

void PayrollRunDialog::showOutcome(Outcome outcome, const QString& text) {
    outcome_ = outcome;
    outcomeText_->setText(text);
    // Only `Failed` is red; `AlreadyPaid` and `None` both use the warning role.
    AppTheme::setRole(outcomeBox_, "callout",
                      outcome == Outcome::Failed ? QStringLiteral("danger") : QStringLiteral("warning"));
    // Empty text hides the box, which is how `showOutcome(Outcome::None, {})` clears it.
    outcomeBox_->setVisible(!text.isEmpty());
}

} // namespace nv
