/*
 * Builds the studio overview page and keeps it in step with the state. A stacked widget switches
 * between a studio prompt and the scrolling page, whose header, key-figure stack, charts,
 * forecast, projects and operations sections are all created once in the constructor. Changes to
 * the current workspace, the studio metrics and the salary switch reach refreshStudio,
 * refreshMetrics and refreshSwitch. refreshStudio then asks each section to refresh. resizeEvent
 * rearranges the header between one row and stacked rows to fit the width.
 */
#include "dashboard_screen.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"
#include "core/widgets/list/spinner.h"
#include "core/widgets/material_icon.h"
#include "features/dashboard/presentation/widgets/cash_forecast_card.h"
#include "features/dashboard/presentation/widgets/dashboard_charts_card.h"
#include "features/dashboard/presentation/widgets/dashboard_kpi_cards.h"
#include "features/dashboard/presentation/widgets/dashboard_operations_section.h"
#include "features/dashboard/presentation/widgets/dashboard_projects_section.h"
#include "features/finance/presentation/widgets/project_finance_dialog.h"

#include <algorithm>

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace nv {

namespace {
// The smallest inner width at which the controls may sit beside the title, even when both would
// fit in less.
constexpr int kHeaderBreakpoint = 700;
}

DashboardScreen::DashboardScreen(Inputs inputs, QWidget* parent) : QWidget(parent), in_(inputs) {
    setObjectName(QStringLiteral("dashboardScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("surface", "page");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Page 0 is the prompt and page 1 is the scroll area; showsPrompt and refreshStudio rely on
    // this order.
    faces_ = new QStackedWidget(this);
    outer->addWidget(faces_);

    auto* prompt =
        new QLabel(QStringLiteral("Lütfen bir stüdyo seçin veya yeni bir stüdyo oluşturun."), faces_);
    prompt->setObjectName(QStringLiteral("dashboardPrompt"));
    prompt->setAlignment(Qt::AlignCenter);
    prompt->setProperty("tone", "secondary");
    prompt->setWordWrap(true);
    faces_->addWidget(prompt);

    auto* scroll = new QScrollArea(faces_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page scrolls only vertically; resizeEvent rearranges the header to fit the width
    // instead.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("dashboardPage"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setProperty("surface", "page");
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(28, 24, 28, 32);
    col->setSpacing(20);
    scroll->setWidget(page);
    faces_->addWidget(scroll);

    // Read on each call, so the sections always format amounts with the current workspace's
    // currency.
    const auto currency = [this] { return currencyCode(); };
    // Shortcuts and sections switch screens by writing the navigation index.
    const auto navigate = [this](int index) { in_.navigationIndex.set(index); };

    // Header: studio name and the controls (beside it from 700 px, below otherwise).
    header_ = new QWidget(page);
    auto* headerBox = new QBoxLayout(QBoxLayout::LeftToRight, header_);
    headerBox->setContentsMargins(0, 0, 0, 0);
    headerBox->setSpacing(14);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = new QLabel(header_);
    title_->setObjectName(QStringLiteral("dashboardTitle"));
    title_->setProperty("textStyle", "display");
    titles->addWidget(title_);
    auto* sub = new QLabel(QStringLiteral("Finansal Durum ve Stüdyo Özeti"), header_);
    sub->setProperty("textStyle", "body");
    sub->setProperty("tone", "secondary");
    titles->addWidget(sub);
    headerBox->addLayout(titles, 1);

    controls_ = new QWidget(header_);
    auto* controls = new QBoxLayout(QBoxLayout::LeftToRight, controls_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    auto* seg = new QFrame(controls_);
    seg->setProperty("segmented", true);
    seg->setObjectName(QStringLiteral("salarySwitch"));
    auto* segRow = new QHBoxLayout(seg);
    segRow->setContentsMargins(3, 3, 3, 3);
    segRow->setSpacing(2);
    withSalaries_ = new QPushButton(QStringLiteral("Maaşlar Dahil"), seg);
    withSalaries_->setProperty("activeTone", "success");
    withoutSalaries_ = new QPushButton(QStringLiteral("Maaşlar Hariç"), seg);
    withoutSalaries_->setProperty("activeTone", "accent");
    for (QPushButton* b : {withSalaries_, withoutSalaries_}) {
        // Checkable so that either half can show as the active one; which half is checked is set
        // by refreshSwitch, not by the click itself.
        b->setCheckable(true);
        segRow->addWidget(b);
    }
    // refreshSwitch runs at once because clicking the already checked button would otherwise
    // uncheck it.
    connect(withSalaries_, &QPushButton::clicked, this, [this] {
        in_.finance.setIncludeSalaries(true);
        refreshSwitch();
    });
    connect(withoutSalaries_, &QPushButton::clicked, this, [this] {
        in_.finance.setIncludeSalaries(false);
        refreshSwitch();
    });
    controls->addWidget(seg);
    struct Shortcut {
        QString text;
        QString icon;
        int index;
        bool filled;
    };
    const Shortcut shortcuts[] = {
        {QStringLiteral("Çalışanlar"), QStringLiteral("badge"), 5, false},
        {QStringLiteral("Giderler"), QStringLiteral("receipt_long"), 2, false},
        {QStringLiteral("Gelirler"), QStringLiteral("trending_up"), 3, false},
        {QStringLiteral("Abonelikler"), QStringLiteral("autorenew"), 4, true},
    };
    shortcutBox_ = new QWidget(controls_);
    auto* shortcutRow = new QBoxLayout(QBoxLayout::LeftToRight, shortcutBox_);
    shortcutRow->setContentsMargins(0, 0, 0, 0);
    shortcutRow->setSpacing(8);
    for (const Shortcut& s : shortcuts) {
        auto* b = new QPushButton(s.text, shortcutBox_);
        b->setObjectName(QStringLiteral("dashboardShortcut"));
        // The filled shortcut keeps the default style with a white icon; the others get the
        // outline variant and a body-coloured icon.
        if (!s.filled) b->setProperty("variant", "outline");
        b->setIcon(materialIcon(s.icon, colors::color(s.filled ? colors::white : colors::textBody), 18));
        // The index is copied so that each button's lambda navigates to its own destination.
        const int index = s.index;
        connect(b, &QPushButton::clicked, this, [navigate, index] { navigate(index); });
        shortcutRow->addWidget(b);
        // Recorded for shortcut(), which finds a button by its navigation index.
        shortcuts_ << QPair<int, QPushButton*>{s.index, b};
    }
    controls->addWidget(shortcutBox_);
    headerBox->addWidget(controls_, 0, Qt::AlignVCenter);
    col->addWidget(header_);

    // Key figures.
    kpiStack_ = new QStackedWidget(page);
    // The stack's add order (loading, then error, then cards) has to match KpiFace's values, since
    // kpiFace() and refreshMetrics convert between the two with int.
    auto* loading = new QFrame(kpiStack_);
    loading->setProperty("card", true);
    loading->setFixedHeight(120);
    auto* lc = new QVBoxLayout(loading);
    lc->addWidget(new Spinner(28, loading), 0, Qt::AlignCenter);
    kpiStack_->addWidget(loading);
    auto* errorBox = new QFrame(kpiStack_);
    errorBox->setProperty("callout", "danger");
    auto* ec = new QVBoxLayout(errorBox);
    kpiError_ = new QLabel(errorBox);
    kpiError_->setObjectName(QStringLiteral("kpiError"));
    kpiError_->setWordWrap(true);
    ec->addWidget(kpiError_);
    kpiStack_->addWidget(errorBox);
    kpis_ = new DashboardKpiCards(kpiStack_);
    kpiStack_->addWidget(kpis_);
    col->addWidget(kpiStack_);

    charts_ = new DashboardChartsCard(in_.dashboard, currency, page);
    col->addWidget(charts_);
    forecast_ = new CashForecastCard(in_.finance, in_.subscriptions, currency, page);
    col->addWidget(forecast_);
    DashboardProjectsSection::Actions actions;
    actions.navigate = navigate;
    // Opens the project finance dialog over this screen for the chosen project id.
    actions.openFinance = [this](const QString& id) {
        ProjectFinanceDialog::show(in_.finance, in_.currentWorkspace, id, this);
    };
    projectsSection_ = new DashboardProjectsSection(in_.projects, in_.finance, currency, actions, page);
    col->addWidget(projectsSection_);
    operations_ = new DashboardOperationsSection(
        in_.dashboard, currency, navigate, [this] { return in_.finance.today.peek(); }, page);
    col->addWidget(operations_);
    col->addStretch(1);

    // Each signal refreshes only what it affects; the salary switch changes both the buttons and
    // the figures.
    connect(&in_.currentWorkspace, &state::Observable::changed, this, &DashboardScreen::refreshStudio);
    connect(&in_.finance.studioMetrics, &state::Observable::changed, this, &DashboardScreen::refreshMetrics);
    connect(&in_.finance.includeSalaries, &state::Observable::changed, this, [this] {
        refreshSwitch();
        refreshMetrics();
    });
    // The first calls set the face, title, figures and switch before any change arrives.
    refreshStudio();
    refreshSwitch();
}

QString DashboardScreen::currencyCode() const {
    const auto& w = in_.currentWorkspace.peek();
    // A missing workspace or an empty code falls back to USD.
    return w && !w->currencyCode.isEmpty() ? w->currencyCode : QStringLiteral("USD");
}

bool DashboardScreen::showsPrompt() const { return faces_->currentIndex() == 0; }

QPushButton* DashboardScreen::shortcut(int destination) const {
    // The first button with that destination wins; nullptr when none has it.
    for (const auto& s : shortcuts_)
        if (s.first == destination) return s.second;
    return nullptr;
}

DashboardScreen::KpiFace DashboardScreen::kpiFace() const { return KpiFace(kpiStack_->currentIndex()); }
QString DashboardScreen::kpiErrorText() const { return kpiError_->text(); }

bool DashboardScreen::controlsBesideTitle() const {
    // Reads the direction that resizeEvent last set on the header layout.
    return static_cast<QBoxLayout*>(header_->layout())->direction() == QBoxLayout::LeftToRight;
}

void DashboardScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The controls sit beside the title while both fit, below it otherwise. Below it,
    // a row too wide for the page breaks after the salary switch, and the shortcuts
    // stack only when even their own row does not fit, so nothing is cut off.
    auto* box = static_cast<QBoxLayout*>(header_->layout());
    auto* row = static_cast<QBoxLayout*>(controls_->layout());
    auto* shortcutRow = static_cast<QBoxLayout*>(shortcutBox_->layout());
    const int width = e->size().width() - 48; // the page's side margins
    // Both inner rows are reset to one line first, so the size hints below measure their
    // single-row widths.
    row->setDirection(QBoxLayout::LeftToRight);
    shortcutRow->setDirection(QBoxLayout::LeftToRight);
    const int controlsWidth = controls_->sizeHint().width();
    const int shortcutsWidth = shortcutBox_->sizeHint().width();
    // Example: with 852 px available, a 300 px title and 500 px of controls need max(700, 300 + 14
    // + 500) = 814, so the controls sit beside the title.
    const bool beside = width >= std::max(kHeaderBreakpoint, title_->sizeHint().width() + 14 + controlsWidth);
    const auto wanted = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The alignment is only reset when the direction actually flips.
    if (box->direction() != wanted) {
        box->setDirection(wanted);
        box->setAlignment(controls_, beside ? Qt::AlignVCenter : Qt::AlignLeft);
    }
    // Beside the title the controls always stay on one line; below it they stay on one line only
    // while their full width fits.
    const bool oneRow = beside || controlsWidth <= width;
    row->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (auto* seg =
            controls_->findChild<QWidget*>(QStringLiteral("salarySwitch"), Qt::FindDirectChildrenOnly))
        row->setAlignment(seg, oneRow ? Qt::Alignment() : Qt::AlignLeft);
    // When the row breaks, the shortcuts still stay on one line if their own width fits.
    shortcutRow->setDirection(oneRow || shortcutsWidth <= width ? QBoxLayout::LeftToRight
                                                                : QBoxLayout::TopToBottom);
}

void DashboardScreen::refreshStudio() {
    const auto& w = in_.currentWorkspace.peek();
    // With no workspace, or a failed workspace stream, the prompt shows and the sections are left
    // untouched.
    if (!w || in_.currentWorkspace.hasError()) {
        faces_->setCurrentIndex(0);
        return;
    }
    faces_->setCurrentIndex(1);
    title_->setText(w->studioName);
    // For a new studio, every section is refreshed along with the key figures.
    refreshMetrics();
    charts_->refresh();
    projectsSection_->refresh();
    operations_->refresh();
    forecast_->refresh();
}

void DashboardScreen::refreshSwitch() {
    const bool include = in_.finance.includeSalaries.peek();
    withSalaries_->setChecked(include);
    withoutSalaries_->setChecked(!include);
}

void DashboardScreen::refreshMetrics() {
    const auto& value = in_.finance.studioMetrics.peek();
    // A failure of the metrics stream or of the value itself shows the error face, with the
    // value's own message preferred.
    if (in_.finance.studioMetrics.hasError() || value.hasError()) {
        kpiError_->setText(QStringLiteral("Finansal veriler yüklenirken bir hata oluştu: ") +
                           (value.hasError() ? value.errorMessage() : in_.finance.studioMetrics.error()));
        kpiStack_->setCurrentIndex(int(KpiFace::Error));
        return;
    }
    // Neither an error nor data yet means the figures are still loading.
    if (!value.hasData()) {
        kpiStack_->setCurrentIndex(int(KpiFace::Loading));
        return;
    }
    // The cards receive the currency and the salary setting along with the figures.
    kpis_->setMetrics(*value.value(), currencyCode(), in_.finance.includeSalaries.peek());
    kpiStack_->setCurrentIndex(int(KpiFace::Cards));
}

} // namespace nv
