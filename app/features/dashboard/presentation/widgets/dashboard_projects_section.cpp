/*
 * Shows a card with the financial state of each project and rebuilds its body from scratch
 * whenever the project list or the project metrics report a change. refresh chooses one face in
 * this order (error, loading, empty, rows) and records it in face_ for face(). Each row joins a
 * ProjectModel with its metrics entry by project id, and a project without metrics shows zero
 * cost, usage and result. Navigation and opening a project's finances go through the Actions
 * callbacks, and each callback is checked for being set before it is called.
 */
#include "dashboard_projects_section.h"

#include "dashboard_parts.h"

#include "core/config/app_colors.h"
#include "core/config/app_palette.h"
#include "core/utils/app_formatters.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/spinner.h"
#include "core/widgets/material_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace nv {

DashboardProjectsSection::DashboardProjectsSection(FinanceState::ListValue<ProjectModel>& projects,
                                                   FinanceState& finance, std::function<QString()> currency,
                                                   Actions actions, QWidget* parent)
    : QFrame(parent), projects_(projects), finance_(finance), currency_(std::move(currency)),
      actions_(std::move(actions)) {
    setProperty("card", true);
    setObjectName(QStringLiteral("projectsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 12);
    column->setSpacing(12);
    auto* all = new QPushButton(QStringLiteral("Tüm Projeler"), this);
    all->setObjectName(QStringLiteral("allProjects"));
    all->setProperty("variant", "text");
    all->setIcon(materialIcon(QStringLiteral("arrow_forward"), colors::color(colors::accent), 16));
    all->setLayoutDirection(Qt::RightToLeft);
    // Both this button and the empty state's button call navigate with the same index, 1.
    connect(all, &QPushButton::clicked, this, [this] {
        if (actions_.navigate) actions_.navigate(1);
    });
    addCardHeader(column, QStringLiteral("Projelerin Finansal Durumu"),
                  QStringLiteral("Oyun bazında harcanan bütçe, maliyet ve kârlılık"), all);
    // The body holds only the rebuilt content, and the header sits outside it, so refresh can
    // empty the body without touching the header.
    body_ = new QVBoxLayout;
    body_->setSpacing(0);
    column->addLayout(body_);
    // A change in either source triggers a full rebuild. The direct call below fills the card
    // before any change arrives.
    connect(&projects_, &state::Observable::changed, this, &DashboardProjectsSection::refresh);
    connect(&finance_.projectMetrics, &state::Observable::changed, this, &DashboardProjectsSection::refresh);
    refresh();
}

QList<QWidget*> DashboardProjectsSection::rows() const {
    QList<QWidget*> out;
    for (int i = 0; i < body_->count(); ++i)
        if (QWidget* w = body_->itemAt(i)->widget(); w && w->objectName() == u"projectRow") out << w;
    return out;
}

void DashboardProjectsSection::refresh() {
    // takeAt(0) runs until the layout is empty. Old widgets are hidden at once, because
    // deleteLater deletes them only when control returns to the event loop.
    while (QLayoutItem* item = body_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // This deletes only the layout item; its widget was handed to deleteLater above.
        delete item;
    }
    const auto& list = projects_.peek();
    // An error on either the holder or the list value shows the error face, and the list's own
    // message is preferred when it has one.
    if (projects_.hasError() || list.hasError()) {
        face_ = Face::Error;
        auto* l = styledLabel(QStringLiteral("Projeler yüklenirken hata oluştu: ") +
                                  (list.hasError() ? list.errorMessage() : projects_.error()),
                              "body", this, "danger");
        l->setWordWrap(true);
        body_->addWidget(l);
        return;
    }
    // Loading is checked only after errors, so an error wins over a pending load.
    if (list.isLoading()) {
        face_ = Face::Loading;
        body_->addWidget(new Spinner(28, this), 0, Qt::AlignHCenter);
        return;
    }
    // Reached only when there is neither an error nor a load in progress.
    const QList<ProjectModel>& items = *list.value();
    if (items.isEmpty()) {
        face_ = Face::Empty;
        auto* empty = makeCardEmptyState(
            QStringLiteral("sports_esports"), QStringLiteral("Henüz kayıtlı bir proje yok"),
            QStringLiteral(
                "Maliyet ve gelirleri takip etmek için Projeler sekmesinden ilk oyununuzu ekleyin."),
            this);
        auto* add = new QPushButton(QStringLiteral("Yeni Proje Ekle"), empty);
        add->setObjectName(QStringLiteral("addProject"));
        add->setIcon(materialIcon(QStringLiteral("add"), colors::color(colors::white), 18));
        connect(add, &QPushButton::clicked, this, [this] {
            if (actions_.navigate) actions_.navigate(1);
        });
        // makeCardEmptyState builds its box on a QVBoxLayout, so the cast adds the button under
        // the text line.
        static_cast<QVBoxLayout*>(empty->layout())->addWidget(add, 0, Qt::AlignHCenter);
        body_->addWidget(empty);
        return;
    }
    face_ = Face::Rows;
    const auto& metrics = finance_.projectMetrics.peek();
    // When the metrics have an error, the map is null and every row is built with null metrics,
    // showing zero cost and the zero-result badge.
    const ProjectMetricsMap* map = finance_.projectMetrics.hasError() ? nullptr : metrics.value();
    for (int i = 0; i < items.size(); ++i) {
        // A divider goes before every row except the first.
        if (i > 0) {
            auto* divider = new QFrame(this);
            divider->setProperty("divider", true);
            body_->addWidget(divider);
        }
        body_->addWidget(makeRow(items.at(i), map ? map->find(items.at(i).id) : nullptr));
    }
}

QWidget* DashboardProjectsSection::makeRow(const ProjectModel& project, const ProjectFinancialMetrics* m) {
    // The currency code is read on each row build, and amounts are formatted with zero decimals.
    const auto money = AppFormatters::currency(currency_(), 0);
    const double cost = m ? m->trueCost : 0;
    const double mBudget = m ? m->budget : 0;
    // Usage is a percentage of the metrics budget, and zero when that budget is not positive, so
    // nothing is divided by zero. For example, a cost of 9000 against 12000 gives 75.
    const double usage = mBudget > 0 ? cost / mBudget * 100 : 0;
    // Overspending needs metrics and a positive metrics budget, so a project without metrics is
    // never marked over.
    const bool over = m && mBudget > 0 && cost > mBudget;
    const double net = m ? m->netProfit : 0;

    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("projectRow"));
    row->setProperty("projectId", project.id);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 14, 0, 14);
    h->setSpacing(14);
    h->addWidget(new IconTile(QStringLiteral("sports_esports"), colors::color(colors::accent), 40, 22, row),
                 0, Qt::AlignTop);

    // Name and platforms.
    auto* id = new QVBoxLayout;
    id->setSpacing(6);
    auto* name = new ElideLabel(project.name, row);
    name->setProperty("textStyle", "subheading");
    name->setObjectName(QStringLiteral("projectName"));
    id->addWidget(name);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(4);
    for (const QString& p : project.platforms) {
        auto* chip = new Badge(p, colors::color(colors::textSecondary), row);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    id->addLayout(chips);
    h->addLayout(id, 3);

    // Spent, budget and the bar.
    auto* spend = new QVBoxLayout;
    spend->setSpacing(4);
    auto* spent = styledLabel(QStringLiteral("Harcanan: ") + money.format(cost), "strong", row);
    spent->setObjectName(QStringLiteral("projectSpent"));
    spend->addWidget(spent);
    QLabel* budget = nullptr;
    // The shown budget amount comes from the project, while the percentage and the over flag come
    // from the metrics budget.
    if (project.budget > 0) {
        budget = styledLabel(QStringLiteral("Bütçe: ") + money.format(project.budget) + QStringLiteral(" (") +
                                 AppFormatters::formatPercent(usage, 0) + QStringLiteral(")"),
                             over ? "strong" : "caption", row, over ? "danger" : nullptr);
    } else {
        // The tone still follows the over flag, which depends on the metrics budget and not on the
        // project's.
        budget = styledLabel(QStringLiteral("Bütçe Tanımsız"), "caption", row, over ? "danger" : nullptr);
    }
    budget->setObjectName(QStringLiteral("projectBudget"));
    spend->addWidget(budget);
    auto* bar = new ThinBar(6, row);
    bar->setObjectName(QStringLiteral("projectBar"));
    // The bar is capped at full. Over budget draws in danger, above 80 % in amber, and otherwise
    // in successAlt. For example, 85 % gives a full-width amber-coloured bar at 0.85, and 130 %
    // gives a full danger bar.
    const double capped = std::min(usage, 100.0);
    const QColor barColor = over          ? colors::color(colors::danger)
                            : capped > 80 ? colors::argb(palette::outcome::amber)
                                          : colors::color(colors::successAlt);
    // A project without its own budget shows an empty bar, whatever its metrics say.
    bar->setValue(project.budget > 0 ? capped / 100 : 0, barColor);
    spend->addWidget(bar);
    h->addLayout(spend, 3);

    // The result.
    auto* result = new QVBoxLayout;
    result->setSpacing(2);
    Badge* badge = nullptr;
    QString caption;
    // A positive net gets a "+" prefix, exactly zero shows the in-development badge, and a
    // negative amount is formatted as it is.
    if (net > 0) {
        badge = new Badge(QStringLiteral("+") + money.format(net), colors::color(colors::success), row);
        caption = QStringLiteral("Net Kâr");
    } else if (net == 0) {
        badge = new Badge(QStringLiteral("Geliştirme Sürüyor"), colors::color(colors::textSecondary), row);
        caption = QStringLiteral("Geliştiriliyor");
    } else {
        badge = new Badge(money.format(net), colors::color(colors::danger), row);
        caption = QStringLiteral("Net Zarar");
    }
    badge->setObjectName(QStringLiteral("projectResult"));
    result->addWidget(badge, 0, Qt::AlignRight);
    auto* cap = styledLabel(caption, "caption", row);
    cap->setObjectName(QStringLiteral("projectResultCaption"));
    cap->setAlignment(Qt::AlignRight);
    result->addWidget(cap);
    h->addLayout(result, 2);

    auto* details = new QPushButton(row);
    details->setObjectName(QStringLiteral("projectDetails"));
    details->setProperty("variant", "ghost");
    details->setToolTip(QStringLiteral("Finansal Detaylar"));
    details->setIcon(materialIcon(QStringLiteral("analytics"), colors::color(colors::accent), 20));
    details->setFixedSize(36, 36);
    // The id is copied so the click handler keeps it after the ProjectModel reference is gone.
    const QString pid = project.id;
    connect(details, &QPushButton::clicked, this, [this, pid] {
        if (actions_.openFinance) actions_.openFinance(pid);
    });
    h->addWidget(details, 0, Qt::AlignVCenter);
    return row;
}

} // namespace nv
