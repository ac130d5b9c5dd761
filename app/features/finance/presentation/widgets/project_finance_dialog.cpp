/*
 * Shows one project's true-cost breakdown, budget use and break-even progress in a modal dialog.
 * Each change to the project map or the current studio rebuilds the whole content widget from
 * FinanceState::projectMetricsOf. A spinner is shown while no entry exists. SegmentBar paints
 * either one progress fill or proportional segments. The labels get object names so that textOf
 * can read figures back.
 */
#include "project_finance_dialog.h"

#include "core/config/app_colors.h"
#include "core/config/app_palette.h"
#include "core/utils/app_formatters.h"
#include "core/widgets/dialog_header.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/spinner.h"
#include "core/widgets/material_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

namespace nv {

namespace {

// Each of style, tone and object is applied only when given. A null argument leaves that property
// or name unset.
QLabel* label(const QString& text, const char* style, QWidget* parent, const char* object = nullptr,
              const char* tone = nullptr) {
    auto* l = new QLabel(text, parent);
    if (style) l->setProperty("textStyle", style);
    if (tone) l->setProperty("tone", tone);
    if (object) l->setObjectName(QString::fromLatin1(object));
    return l;
}

// A bar of segments in proportion to their weights (integers), or one fill of `value`.
class SegmentBar : public QWidget {
public:
    // Only the height is fixed; the layout sets the width.
    SegmentBar(int height, QWidget* parent) : QWidget(parent) { setFixedHeight(height); }
    QList<std::pair<int, QColor>> segments;
    // A negative value selects segment mode. Any value of 0 or above draws a single fill in
    // `color`.
    double value = -1; // 0 … 1 for a progress bar
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // A radius of half the height gives fully rounded ends. The clip path rounds the outer
        // ends of the fills as well.
        const double radius = r.height() / 2;
        QPainterPath clip;
        clip.addRoundedRect(r, radius, radius);
        p.setClipPath(clip);
        p.fillRect(r, colors::color(colors::fieldFill));
        // For example, a value of 0.4 on a width of 200 fills 80 px.
        if (value >= 0) {
            p.fillRect(QRectF(0, 0, r.width() * std::clamp(value, 0.0, 1.0), r.height()), color);
            return;
        }
        int total = 0;
        for (const auto& s : segments) total += s.first;
        // With no segments, or only zero weights, only the background track is drawn.
        if (total <= 0) return;
        double x = 0;
        for (const auto& s : segments) {
            // Weights of 500, 300 and 200 on a width of 200 give 100, 60 and 40 px. Because x
            // accumulates, the segments abut.
            const double w = r.width() * s.first / total;
            p.fillRect(QRectF(x, 0, w, r.height()), s.second);
            x += w;
        }
    }
};

// A figure box: a caption line above, the amount, a small note; tinted by tone.
QFrame* figureBox(const QString& title, const QString& value, const QString& note, const char* tone,
                  const char* object, QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setProperty("callout", tone);
    auto* c = new QVBoxLayout(box);
    c->setContentsMargins(14, 12, 14, 12);
    c->setSpacing(4);
    c->addWidget(label(title, "caption", box));
    const QString name = QString::fromLatin1(object);
    // Only non-neutral boxes give their value label a tone. The tone argument must not be null,
    // since strcmp reads it.
    auto* v = label(value, "heading", box, nullptr, std::strcmp(tone, "neutral") == 0 ? nullptr : tone);
    // Names such as "costValue" and "netNote" are what textOf looks up.
    v->setObjectName(name + QStringLiteral("Value"));
    c->addWidget(v);
    auto* n = label(note, "caption", box);
    n->setObjectName(name + QStringLiteral("Note"));
    n->setWordWrap(true);
    c->addWidget(n);
    return box;
}

} // namespace

// Refresh runs once here, so the dialog has content before any change arrives.
ProjectFinanceDialog::ProjectFinanceDialog(FinanceState& finance,
                                           state::Readable<std::optional<WorkspaceModel>>& currentWorkspace,
                                           QString projectId, QWidget* parent)
    : QDialog(parent), finance_(finance), workspace_(currentWorkspace), projectId_(std::move(projectId)) {
    setObjectName(QStringLiteral("projectFinanceDialog"));
    setModal(true);
    setMaximumWidth(680);
    setMinimumWidth(560);
    column_ = makeDialogColumn(this, 560);
    connect(&finance_.projectMetrics, &state::Observable::changed, this, &ProjectFinanceDialog::refresh);
    connect(&workspace_, &state::Observable::changed, this, &ProjectFinanceDialog::refresh);
    refresh();
}

ProjectFinanceDialog*
ProjectFinanceDialog::show(FinanceState& finance,
                           state::Readable<std::optional<WorkspaceModel>>& currentWorkspace,
                           const QString& projectId, QWidget* context) {
    // The dialog is parented to the context's top-level window. open() shows it window-modal
    // without blocking, and WA_DeleteOnClose deletes it on close, so the returned pointer must not
    // be used after that.
    auto* d =
        new ProjectFinanceDialog(finance, currentWorkspace, projectId, context ? context->window() : nullptr);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->open();
    return d;
}

// findChild searches all descendants and returns the first match; a missing name gives an empty
// string.
QString ProjectFinanceDialog::textOf(const QString& objectName) const {
    if (auto* l = findChild<QLabel*>(objectName)) return l->text();
    return {};
}

void ProjectFinanceDialog::refresh() {
    // The content is replaced as a whole rather than updated in place, so every label and bar is
    // rebuilt on each change.
    if (content_) {
        column_->removeWidget(content_);
        delete content_; // nothing inside it is running: it only shows figures
        content_ = nullptr;
    }
    const auto m0 = finance_.projectMetricsOf(projectId_);
    // A missing entry can mean loading, a failure or an id not in the map. All three show the
    // spinner.
    waiting_ = !m0.has_value();
    if (!m0) {
        content_ = new QWidget(this);
        auto* c = new QVBoxLayout(content_);
        c->setContentsMargins(0, 40, 0, 40);
        c->addWidget(new Spinner(32, content_), 0, Qt::AlignCenter);
        column_->addWidget(content_);
        return;
    }
    const ProjectFinancialMetrics& m = *m0;
    const auto& w = workspace_.peek();
    // USD is used when there is no studio or its currency code is empty; amounts show 2 decimals.
    const auto money =
        AppFormatters::currency(w && !w->currencyCode.isEmpty() ? w->currencyCode : QStringLiteral("USD"), 2);
    const double net = m.netProfit, cost = m.trueCost, revenue = m.revenue, budget = m.budget;
    // A budget of zero or below counts as no budget. It hides the badge and the budget bar and
    // never marks the project as over.
    const bool over = budget > 0 && cost > budget;

    content_ = new QWidget(this);
    auto* outer = new QVBoxLayout(content_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(16);

    // Header.
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(makeIconBadge(QStringLiteral("analytics"), "accent", content_));
    auto* title = label(m.projectName, "title", content_, "financeTitle");
    head->addWidget(title, 1);
    outer->addLayout(head);

    auto* scroll = new QScrollArea(content_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("financeBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 4, 0);
    col->setSpacing(18);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Figures.
    auto* figures = new QHBoxLayout;
    figures->setSpacing(12);
    figures->addWidget(
        figureBox(QStringLiteral("Toplam Gerçek Maliyet"), money.format(cost),
                  QString::number(m.directExpenseCount) + QStringLiteral(" doğrudan + ortak gider"),
                  "neutral", "cost", body),
        1);
    // A net of exactly zero shows the loss note.
    figures->addWidget(figureBox(QStringLiteral("Toplam Gelir"), money.format(revenue),
                                 net > 0 ? QStringLiteral("Kârda") : QStringLiteral("Zararda"), "success",
                                 "revenue", body),
                       1);
    QString netNote;
    // With a loss, the note gives what remains to break even. For example, cost 1200 and revenue
    // 900 give 300. With a profit, it gives the margin net / revenue. For example, revenue 1000
    // and net 250 give 25.
    if (net <= 0) netNote = QStringLiteral("Başa baş için ") + money.format(std::max(0.0, cost - revenue));
    else
        netNote = AppFormatters::formatPercent(revenue > 0 ? net / revenue * 100 : 0, 1) +
                  QStringLiteral(" kâr marjı");
    // The "+" sign is added for zero as well. A negative amount keeps the sign the formatter gives
    // it.
    figures->addWidget(figureBox(QStringLiteral("Net Kâr / Zarar"),
                                 net >= 0 ? QStringLiteral("+") + money.format(net) : money.format(net),
                                 netNote, net >= 0 ? "success" : "danger", "net", body),
                       1);
    col->addLayout(figures);

    // Cost breakdown.
    col->addWidget(label(QStringLiteral("Maliyet Dağılım Yapısı"), "subheading", body));
    const QColor cDirect = colors::argb(palette::costPart::direct);
    const QColor cOverhead = colors::argb(palette::costPart::overhead);
    const QColor cSubs = colors::argb(palette::costPart::subscriptions);
    // The proportional bar appears only when there is a positive cost to divide.
    if (cost > 0) {
        auto* bar = new SegmentBar(10, body);
        bar->setObjectName(QStringLiteral("costBar"));
        auto add = [&](double amount, const QColor& c) {
            // Weights are thousandths of the cost, truncated. For example, direct 600 of a cost of
            // 1000 gives 600. A part under a thousandth gets weight 0 and paints nothing. The bar
            // divides by the actual total, so segments still fill the width.
            if (amount > 0) bar->segments << std::pair<int, QColor>{int(amount / cost * 1000), c};
        };
        add(m.directExpenses, cDirect);
        add(m.overheadShare, cOverhead);
        add(m.subscriptionShare, cSubs);
        col->addWidget(bar);
    }
    auto part = [&](const QColor& c, const QString& t, const QString& caption, double amount, double percent,
                    const char* object) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new ColorDot(c, 10, body), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(label(t, "strong", body));
        texts->addWidget(label(caption, "caption", body));
        row->addLayout(texts, 1);
        auto* a = label(money.format(amount), "strong", body, nullptr);
        a->setObjectName(QString::fromLatin1(object) + QStringLiteral("Amount"));
        row->addWidget(a);
        auto* p = label(AppFormatters::formatPercent(percent, 1), "caption", body);
        p->setObjectName(QString::fromLatin1(object) + QStringLiteral("Share"));
        p->setMinimumWidth(52);
        p->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(p);
        col->addLayout(row);
    };
    // For example, an overhead of 250 out of a cost of 1000 gives 25.
    const auto share = [cost](double v) { return cost > 0 ? v / cost * 100 : 0.0; };
    part(cDirect, QStringLiteral("Projeye Doğrudan Giderler"),
         QString::number(m.directExpenseCount) + QStringLiteral(" adet doğrudan fatura ve harcama"),
         m.directExpenses, cost > 0 ? m.directCostRatio() * 100 : 100, "direct");
    part(cOverhead, QStringLiteral("Dağıtılan Genel Stüdyo Gideri"),
         QStringLiteral("Atanmamış genel stüdyo operasyon giderlerinin eşit payı"), m.overheadShare,
         share(m.overheadShare), "overhead");
    part(cSubs, QStringLiteral("Paylaştırılan Abonelikler ve Araçlar"),
         QString::number(m.sharedToolCount) + QStringLiteral(" adet ortak geliştirme aracı ve lisans payı"),
         m.subscriptionShare, share(m.subscriptionShare), "subscriptions");

    // Budget and break-even.
    auto* bh = new QHBoxLayout;
    bh->setSpacing(8);
    bh->addWidget(new IconLabel(over ? QStringLiteral("warning") : QStringLiteral("savings"),
                                colors::color(over ? colors::danger : colors::success), 20, body));
    bh->addWidget(label(QStringLiteral("Bütçe Kullanımı ve Başa Baş Noktası"), "subheading", body), 1);
    if (budget > 0) {
        // The badge shows the overrun when over budget, otherwise what is left of the budget.
        auto* b = over ? new Badge(QStringLiteral("Bütçe aşımı: ") + money.format(cost - budget),
                                   colors::color(colors::danger), body)
                       : new Badge(money.format(budget - cost) + QStringLiteral(" kaldı"),
                                   colors::color(colors::success), body);
        b->setObjectName(QStringLiteral("budgetBadge"));
        bh->addWidget(b);
    }
    col->addLayout(bh);
    if (budget > 0) {
        auto* line = new QHBoxLayout;
        line->addWidget(
            label(QStringLiteral("Bütçe Kullanımı: ") + AppFormatters::formatPercent(cost / budget * 100, 1),
                  "body", body, "budgetUse"),
            1);
        line->addWidget(
            label(QStringLiteral("Planlanan: ") + money.format(budget), "caption", body, "budgetPlanned"));
        col->addLayout(line);
        auto* bar = new SegmentBar(8, body);
        bar->setObjectName(QStringLiteral("budgetBar"));
        // The bar is capped at full while the label keeps the uncapped figure. For example, a cost
        // of 1500 against a budget of 1000 reads 150 with a full bar.
        bar->value = std::min(1.0, cost / budget);
        bar->color = colors::color(over ? colors::danger : colors::accent);
        col->addWidget(bar);
    }
    const double progress = m.breakEvenProgress();
    auto* be = new QHBoxLayout;
    be->addWidget(
        label(QStringLiteral("Başa Baş İlerlemesi: ") + AppFormatters::formatPercent(progress * 100, 1),
              "body", body, "breakEven"),
        1);
    if (net <= 0) {
        be->addWidget(label(money.format(cost) + QStringLiteral(" maliyetin ") + money.format(revenue) +
                                QStringLiteral(" tutarı karşılandı"),
                            "caption", body, "breakEvenNote"));
    } else {
        // With no cost but some revenue, the ROI shows as 100.
        const double roi = cost > 0 ? net / cost * 100 : (revenue > 0 ? 100 : 0);
        be->addWidget(label(QStringLiteral("Kâra Geçildi (YG / ROI: ") +
                                AppFormatters::formatPercent(roi, 1) + QStringLiteral(")"),
                            "strong", body, "breakEvenNote", "success"));
    }
    col->addLayout(be);
    auto* beBar = new SegmentBar(8, body);
    beBar->setObjectName(QStringLiteral("breakEvenBar"));
    beBar->value = progress;
    // The bar is amber until the project turns a profit.
    beBar->color = net <= 0 ? colors::argb(palette::outcome::amber) : colors::color(colors::successAlt);
    col->addWidget(beBar);
    col->addStretch(1);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Kapat"), content_);
    close->setObjectName(QStringLiteral("closeFinance"));
    close->setProperty("variant", "outline");
    // Accepting closes the dialog, and WA_DeleteOnClose then deletes it when it was opened through
    // show().
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(close);
    outer->addLayout(footer);

    // The scroll area asks for the body's preferred height, capped at 520. Short content therefore
    // shows without scrolling, and long content scrolls.
    scroll->setMinimumHeight(std::min(520, body->sizeHint().height()));
    column_->addWidget(content_);
}

} // namespace nv
