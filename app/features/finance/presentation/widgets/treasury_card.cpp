/*
 * Builds the studio treasury card as a stack of three faces (spinner, error callout, data grid),
 * and refresh() picks the face from the studio metrics. refresh() runs again whenever the metrics
 * or the current workspace signal a change. The data face fills a health badge, the runway, the
 * balances and the monthly outflow, with money formatted in the workspace currency or USD. The
 * edit button is visible only for owner or partner roles and opens the dialog from
 * makeReserveDialog. That dialog's submit parses the field with reserveAmountOf and hands the
 * amount to the treasury action controller.
 */
#include "treasury_card.h"

#include "core/config/app_colors.h"
#include "core/utils/app_formatters.h"
#include "core/widgets/form/form_dialog.h"
#include "core/widgets/form/money_field.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/spinner.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/spinner_button.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace nv {

namespace {

// Puts the style name in the "textStyle" property; the object name is set only when one is passed,
// so the overline and caption labels stay unnamed.
QLabel* label(const QString& text, const char* style, QWidget* parent, const char* object = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setProperty("textStyle", style);
    if (object) l->setObjectName(QString::fromLatin1(object));
    return l;
}

// False when there is no workspace; the role is compared case-sensitively against the lower-case
// texts, so "Owner" would not pass.
bool mayEdit(const std::optional<WorkspaceModel>& w) {
    return w && (w->role == u"owner" || w->role == u"partner");
}

} // namespace

// A comma becomes the decimal point: " 1500,50 " turns into "1500.50" and gives 1500.5. "1,500.50"
// becomes "1.500.50", which does not parse, so it gives 0. Non-finite results such as "inf" also
// give 0.
double reserveAmountOf(const QString& text) {
    const QString t = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

FormDialog* makeReserveDialog(const WorkspaceModel& studio, StudioTreasuryActionController& actions,
                              QWidget* parent) {
    auto* d = new FormDialog(QStringLiteral("Stüdyo Nakit Rezervini Belirle"),
                             QStringLiteral("account_balance_wallet"), parent);
    d->setObjectName(QStringLiteral("reserveDialog"));
    auto* text = new QLabel(
        QStringLiteral("Stüdyonun başlangıç sermayesini veya mevcut banka nakit bakiyesini girin. "
                       "Bu temel rezerv, finansal pist süresini doğru hesaplamak için kullanılır."),
        d);
    text->setWordWrap(true);
    text->setProperty("textStyle", "body");
    text->setProperty("tone", "body");
    d->body()->addWidget(text);
    auto* field = new MoneyField(d);
    field->setObjectName(QStringLiteral("reserveAmount"));
    // Same USD fallback as refresh(), so the field and the card show one currency.
    field->setCurrency(studio.currencyCode.isEmpty() ? QStringLiteral("USD") : studio.currencyCode);
    // Only a positive balance is prefilled; 0 or a negative value leaves the field blank.
    if (studio.startingBalance > 0) field->setAmount(studio.startingBalance);
    d->body()->addWidget(field);
    d->setCancelText(QStringLiteral("Vazgeç"));
    d->setPrimaryText(QStringLiteral("Rezervi Kaydet"));
    d->setSuccessNotice(QStringLiteral("Stüdyo başlangıç nakit rezervi güncellendi."));
    d->setFailureText(QStringLiteral("Nakit rezervi kaydedilemedi. Lütfen tekrar deneyin."));
    // The lambda holds a raw pointer to the controller, so the controller must outlive the dialog.
    // The field is a child of the dialog and lives exactly as long.
    StudioTreasuryActionController* a = &actions;
    // The text is read when the user submits, not when the dialog is built; the dialog receives
    // the controller's bool.
    d->setSubmit([a, field]() -> QCoro::Task<bool> {
        const double amount = reserveAmountOf(field->text());
        co_return co_await a->updateStartingBalance(amount);
    });
    d->setMinimumWidth(460);
    return d;
}

StudioTreasuryCard::StudioTreasuryCard(FinanceState& finance,
                                       state::Readable<std::optional<WorkspaceModel>>& currentWorkspace,
                                       StudioTreasuryActionController& actions, QWidget* parent)
    : QFrame(parent), finance_(finance), workspace_(currentWorkspace), actions_(actions) {
    setProperty("card", true);
    setObjectName(QStringLiteral("treasuryCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Pages are added in the order Loading, Error, Data, which must match the Face enum because
    // face() and refresh() convert between the enum and the stack index.
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);

    // Loading.
    auto* loading = new QWidget(stack_);
    // Fixed height keeps the card from collapsing to the spinner's size while metrics load.
    loading->setFixedHeight(120);
    auto* lc = new QVBoxLayout(loading);
    lc->addWidget(new Spinner(28, loading), 0, Qt::AlignCenter);
    stack_->addWidget(loading);

    // Error.
    auto* errorBox = new QFrame(stack_);
    errorBox->setProperty("callout", "danger");
    auto* ec = new QVBoxLayout(errorBox);
    error_ = label(QString(), "body", errorBox, "treasuryError");
    error_->setWordWrap(true);
    error_->setProperty("tone", "danger");
    ec->addWidget(error_);
    stack_->addWidget(errorBox);

    // Data.
    auto* data = new QWidget(stack_);
    auto* col = new QVBoxLayout(data);
    col->setContentsMargins(22, 20, 22, 22);
    col->setSpacing(18);
    auto* top = new QHBoxLayout;
    pill_ = new Badge(QString(), colors::color(colors::accent), data);
    pill_->setObjectName(QStringLiteral("treasuryPill"));
    top->addWidget(pill_);
    top->addStretch(1);
    edit_ = new QPushButton(QStringLiteral("Nakit Rezervini Düzenle"), data);
    edit_->setObjectName(QStringLiteral("editReserve"));
    edit_->setProperty("variant", "text");
    edit_->setIcon(materialIcon(QStringLiteral("edit"), colors::color(colors::accent), 16));
    connect(edit_, &QPushButton::clicked, this, [this] { openReserveDialog(); });
    top->addWidget(edit_);
    col->addLayout(top);

    // Three columns (runway, balance, outflow), each with an overline in row 0, a figure in row 1
    // and a caption in row 2.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(4);
    grid->addWidget(label(QStringLiteral("Tahmini Finansal Pist"), "overline", data), 0, 0);
    runway_ = new ColorText(QString(), colors::color(colors::accent), data);
    runway_->setProperty("textStyle", "figure");
    runway_->setObjectName(QStringLiteral("treasuryRunway"));
    grid->addWidget(runway_, 1, 0);
    description_ = label(QString(), "caption", data, "treasuryDescription");
    description_->setWordWrap(true);
    grid->addWidget(description_, 2, 0);
    grid->addWidget(label(QStringLiteral("Net Likit Kasa"), "overline", data), 0, 1);
    balance_ = label(QString(), "figure", data, "treasuryBalance");
    grid->addWidget(balance_, 1, 1);
    starting_ = label(QString(), "caption", data, "treasuryStarting");
    grid->addWidget(starting_, 2, 1, Qt::AlignTop);
    grid->addWidget(label(QStringLiteral("Aylık Net Nakit Çıkışı"), "overline", data), 0, 2);
    burn_ = label(QString(), "figure", data, "treasuryBurn");
    burn_->setProperty("tone", "danger");
    grid->addWidget(burn_, 1, 2);
    tools_ = label(QString(), "caption", data, "treasuryTools");
    grid->addWidget(tools_, 2, 2, Qt::AlignTop);
    // Stretch factors 4:3:3 give the runway column the widest share.
    grid->setColumnStretch(0, 4);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 3);
    col->addLayout(grid);
    stack_->addWidget(data);

    // Both sources feed the same refresh: metrics change the figures, while the workspace changes
    // the currency and edit rights. The direct call afterwards shows a face before any signal
    // arrives.
    connect(&finance_.studioMetrics, &state::Observable::changed, this, &StudioTreasuryCard::refresh);
    connect(&workspace_, &state::Observable::changed, this, &StudioTreasuryCard::refresh);
    refresh();
}

// Relies on the page order set in the constructor.
StudioTreasuryCard::Face StudioTreasuryCard::face() const { return Face(stack_->currentIndex()); }

// The order of checks sets precedence: an error beats missing data, and the value's own error
// message is preferred over the stream's.
void StudioTreasuryCard::refresh() {
    const auto& value = finance_.studioMetrics.peek();
    if (finance_.studioMetrics.hasError() || value.hasError()) {
        error_->setText(QStringLiteral("Finans Motoru Hatası: ") +
                        (value.hasError() ? value.errorMessage() : finance_.studioMetrics.error()));
        stack_->setCurrentIndex(int(Face::Error));
        return;
    }
    // Covers the state before the first metrics arrive as well as any later reset to no data.
    if (!value.hasData()) {
        stack_->setCurrentIndex(int(Face::Loading));
        return;
    }
    const StudioFinancialMetrics& m = *value.value();
    const auto& w = workspace_.peek();
    const QString code = w && !w->currencyCode.isEmpty() ? w->currencyCode : QStringLiteral("USD");
    const auto money = AppFormatters::currency(code, 2);
    // The health style drives the pill text, colour and icon, the runway colour and the
    // description, so these always agree.
    const FinancialHealthStyle& style = financialHealthStyle(m.healthStatus);
    pill_->setText(style.label);
    pill_->setColor(colors::argb(style.accent));
    pill_->setIcon(style.icon);
    pill_->updateGeometry();
    // Re-evaluated on each refresh, so a change of role or workspace hides or shows the button
    // without rebuilding the card.
    edit_->setVisible(mayEdit(w));
    runway_->setText(m.formattedRunway());
    runway_->setColor(colors::argb(style.accent)); // the status colour
    description_->setText(style.description);
    balance_->setText(money.format(m.currentBalance));
    starting_->setText(QStringLiteral("Başlangıç sermayesi: ") + money.format(m.startingBalance));
    burn_->setText(money.format(m.monthlyBurn) + QStringLiteral("/ay"));
    tools_->setText(QStringLiteral("Araçlar: ") + money.format(m.monthlySubscriptionCost) +
                    QStringLiteral("/ay"));
    // The data face is switched to only after every field is filled.
    stack_->setCurrentIndex(int(Face::Data));
}

// Returns null when there is no current workspace. Otherwise the dialog is parented to the
// top-level window and opened without blocking; the pointer lets callers reach it.
FormDialog* StudioTreasuryCard::openReserveDialog() {
    const auto& w = workspace_.peek();
    if (!w) return nullptr;
    auto* d = makeReserveDialog(*w, actions_, window());
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->open();
    return d;
}

// These accessors return what the widgets currently show, as set by the last refresh().
QString StudioTreasuryCard::errorText() const { return error_->text(); }
QString StudioTreasuryCard::pillText() const { return pill_->text(); }
QColor StudioTreasuryCard::pillColor() const { return pill_->color(); }
QColor StudioTreasuryCard::runwayColor() const { return runway_->color(); }
QString StudioTreasuryCard::runwayText() const { return runway_->text(); }
QString StudioTreasuryCard::descriptionText() const { return description_->text(); }
QString StudioTreasuryCard::balanceText() const { return balance_->text(); }
QString StudioTreasuryCard::startingText() const { return starting_->text(); }
QString StudioTreasuryCard::burnText() const { return burn_->text(); }
QString StudioTreasuryCard::toolsText() const { return tools_->text(); }

} // namespace nv
