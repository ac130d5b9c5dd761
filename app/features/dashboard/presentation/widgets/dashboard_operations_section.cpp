/*
 * Builds the dashboard's lower row of two cards, upcoming subscription renewals and the latest
 * cash movements, and keeps them in step with DashboardState. The constructor connects
 * upcomingRenewals, recentTransactions and transactionFilter to the refresh methods and fills both
 * cards once. Renewal rows are removed and built again on every refresh, while movement rows are
 * MovementRow widgets kept in movementRows_ next to a parallel dividers_ list, refilled in place
 * and hidden when the list gets shorter. The filter buttons only write a filter into the
 * dashboard; refreshMovements reads it back to set the buttons' checked state and to word the
 * empty state.
 */
#include "dashboard_operations_section.h"

#include "dashboard_parts.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"
#include "core/utils/app_formatters.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/material_icon.h"
#include "features/dashboard/presentation/dashboard_state.h"
#include "features/subscriptions/domain/tool_suggestion.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace nv {

// 0 gives "Bugün"; 3 gives "3 gün kaldı".
QString renewalBadgeText(int days) {
    return days == 0 ? QStringLiteral("Bugün") : QString::number(days) + QStringLiteral(" gün kaldı");
}

// 0 to 3 days are shown in the danger colour, 4 or more in the warning colour.
QColor renewalBadgeColor(int days) {
    return days < 4 ? colors::color(colors::danger) : colors::color(colors::warning);
}

namespace {

// Takes items from the front until the layout is empty. Widgets are hidden at once and destroyed
// through deleteLater, which waits for the event loop; the layout items themselves are deleted
// directly.
void clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// The shown widgets of `layout` named `name`, in order.
QList<QWidget*> rowsOf(QVBoxLayout* layout, const QString& name) {
    // Hidden widgets are skipped, so hidden movement rows kept for reuse are not counted.
    QList<QWidget*> out;
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* w = layout->itemAt(i)->widget(); w && !w->isHidden() && w->objectName() == name)
            out << w;
    return out;
}

} // namespace

// One row of the latest movements: direction tile, title with the receipt mark, date and
// subtitle, signed amount. Rows are kept and refilled when the list changes, since
// building and styling new row widgets on every change was most of a repaint's cost.
class MovementRow : public QWidget {
public:
    explicit MovementRow(QWidget* parent) : QWidget(parent) {
        // This object name is what movementRows() looks for through rowsOf.
        setObjectName(QStringLiteral("movementRow"));
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 10, 0, 10);
        h->setSpacing(12);
        tile_ =
            new IconTile(QStringLiteral("north_east"), colors::color(colors::textSecondary), 36, 18, this);
        h->addWidget(tile_);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(4);
        title_ = new ElideLabel(QString(), this);
        title_->setProperty("textStyle", "strong");
        titleRow->addWidget(title_, 1);
        // The receipt mark follows the title (which still shortens when the row is
        // narrow), centred on its line.
        receipt_ = new IconLabel(QStringLiteral("receipt"), colors::color(colors::textMuted), 14, this);
        receipt_->setObjectName(QStringLiteral("receiptIcon"));
        titleRow->addWidget(receipt_, 0, Qt::AlignVCenter);
        // The gap takes the stretch after the receipt mark, so the title and mark stay together on
        // the left.
        receiptGap_ = new QWidget(this);
        titleRow->addWidget(receiptGap_, 1);
        texts->addLayout(titleRow);
        subtitle_ = new ElideLabel(QString(), this);
        subtitle_->setProperty("textStyle", "caption");
        texts->addWidget(subtitle_);
        h->addLayout(texts, 1);
        amount_ = styledLabel(QString(), "strong", this);
        amount_->setObjectName(QStringLiteral("movementAmount"));
        h->addWidget(amount_);
    }

    void fill(const DashboardTransactionItem& item, const AppFormatters::Currency& money) {
        tile_->setIcon(item.isRevenue ? QStringLiteral("south_west") : QStringLiteral("north_east"),
                       item.isRevenue ? colors::color(colors::success)
                                      : colors::color(colors::textSecondary));
        title_->setText(item.title);
        receipt_->setVisible(item.hasReceipt);
        receiptGap_->setVisible(item.hasReceipt);
        // Polishing first makes fontMetrics use the styled font before the title is measured.
        title_->ensurePolished();
        // With a receipt, the title is capped at its text width plus 2 px so the mark sits right
        // after the text and the gap takes the rest. Without one, the cap is lifted and the title
        // uses the whole line.
        title_->setMaximumWidth(item.hasReceipt ? title_->fontMetrics().horizontalAdvance(item.title) + 2
                                                : QWIDGETSIZE_MAX);
        subtitle_->setText(item.date.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" • ") +
                           item.subtitle);
        // The sign comes only from isRevenue and is put in front of the formatted amount.
        amount_->setText((item.isRevenue ? QStringLiteral("+") : QStringLiteral("-")) +
                         money.format(item.amount));
        // Revenue amounts get the "success" tone; for expenses the role is cleared with an empty
        // QVariant.
        AppTheme::setRole(amount_, "tone", item.isRevenue ? QVariant(QStringLiteral("success")) : QVariant());
        // These properties hold the shown values on the row itself, so they can be read without
        // going into its child labels.
        setProperty("rowTitle", item.title);
        setProperty("rowAmount", amount_->text());
        setProperty("rowSubtitle", subtitle_->text());
        setProperty("isRevenue", item.isRevenue);
        // Shows again a row that an earlier, shorter list had hidden.
        setVisible(true);
    }

private:
    IconTile* tile_;
    ElideLabel* title_;
    IconLabel* receipt_;
    QWidget* receiptGap_;
    ElideLabel* subtitle_;
    QLabel* amount_;
};

namespace {} // namespace

DashboardOperationsSection::DashboardOperationsSection(DashboardState& dashboard,
                                                       std::function<QString()> currency,
                                                       std::function<void(int)> navigate,
                                                       std::function<QDate()> today, QWidget* parent)
    : QWidget(parent), dashboard_(dashboard), currency_(std::move(currency)), navigate_(std::move(navigate)),
      today_(std::move(today)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    row_ = new ResponsiveRow(1000, this);
    outer->addWidget(row_);

    // Renewals.
    QVBoxLayout* rc = nullptr;
    auto* renewCard = makeDashboardCard(row_, &rc);
    renewCard->setObjectName(QStringLiteral("renewalsCard"));
    auto* seeAll = new QPushButton(QStringLiteral("Tümünü Gör"), renewCard);
    seeAll->setObjectName(QStringLiteral("allSubscriptions"));
    seeAll->setProperty("variant", "text");
    // navigate_ is checked, so a section built without a navigation callback ignores the button.
    connect(seeAll, &QPushButton::clicked, this, [this] {
        if (navigate_) navigate_(4);
    });
    addCardHeader(rc, QStringLiteral("Yaklaşan Abonelik Ödemeleri"),
                  QStringLiteral("14 gün içinde vadesi gelen lisans ve araçlar"), seeAll);
    renewals_ = new QVBoxLayout;
    renewals_->setSpacing(10);
    rc->addLayout(renewals_);
    // The stretch under the rows keeps them at the top of the card.
    rc->addStretch(1);
    row_->addWidget(renewCard, 1);

    // Movements.
    QVBoxLayout* mc = nullptr;
    auto* moveCard = makeDashboardCard(row_, &mc);
    moveCard->setObjectName(QStringLiteral("movementsCard"));
    auto* seg = new QFrame(moveCard);
    seg->setProperty("segmented", true);
    seg->setProperty("segmentSize", "small");
    auto* segRow = new QHBoxLayout(seg);
    segRow->setContentsMargins(3, 3, 3, 3);
    segRow->setSpacing(2);
    // The three arrays are read with the same index; the null tone means the "all" button gets no
    // activeTone property.
    const char* tones[3] = {nullptr, "success", "accent"};
    const QString texts[3] = {QStringLiteral("Tümü"), QStringLiteral("Gelirler"), QStringLiteral("Giderler")};
    const DashboardTransactionFilter kinds[3] = {DashboardTransactionFilter::all,
                                                 DashboardTransactionFilter::revenues,
                                                 DashboardTransactionFilter::expenses};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(texts[i], seg);
        b->setCheckable(true);
        b->setObjectName(QStringLiteral("movementFilter"));
        if (tones[i]) b->setProperty("activeTone", tones[i]);
        const auto kind = kinds[i];
        // Each button captures its own kind; press() decides which filter is actually set.
        connect(b, &QPushButton::clicked, this, [this, kind] { press(kind); });
        segRow->addWidget(b);
        // Filled in the same order filterButton() maps filters to indices.
        filters_[i] = b;
    }
    addCardHeader(mc, QStringLiteral("Son Kasa Hareketleri"),
                  QStringLiteral("Son eklenen harcama ve gelir kayıtları"), seg);
    movements_ = new QVBoxLayout;
    movements_->setSpacing(0);
    mc->addLayout(movements_);
    mc->addStretch(1);
    row_->addWidget(moveCard, 1);

    connect(&dashboard_.upcomingRenewals, &state::Observable::changed, this,
            &DashboardOperationsSection::refreshRenewals);
    // Movements refresh on both a new list and a new filter.
    connect(&dashboard_.recentTransactions, &state::Observable::changed, this,
            &DashboardOperationsSection::refreshMovements);
    connect(&dashboard_.transactionFilter, &state::Observable::changed, this,
            &DashboardOperationsSection::refreshMovements);
    // Fills both cards once with the current state.
    refresh();
}

QPushButton* DashboardOperationsSection::filterButton(DashboardTransactionFilter f) const {
    switch (f) {
    case DashboardTransactionFilter::all: return filters_[0];
    case DashboardTransactionFilter::revenues: return filters_[1];
    case DashboardTransactionFilter::expenses: return filters_[2];
    }
    // Reached only for a value outside the three enumerators.
    return nullptr;
}

void DashboardOperationsSection::press(DashboardTransactionFilter f) {
    // A second press on an active type returns to all.
    const auto current = dashboard_.transactionFilter.peek();
    // With revenues active, pressing "Gelirler" again sets all; pressing "Tümü" always sets all.
    dashboard_.setTransactionFilter(
        f != DashboardTransactionFilter::all && current == f ? DashboardTransactionFilter::all : f);
    // A click toggles a checkable button by itself, so the checked states are set again from the
    // filter here.
    refreshMovements(); // the buttons' checked state even when nothing changed
}

void DashboardOperationsSection::refresh() {
    refreshRenewals();
    refreshMovements();
}

void DashboardOperationsSection::refreshRenewals() {
    // The renewal list, empty state included, is built from scratch on every refresh.
    clear(renewals_);
    const auto& list = dashboard_.upcomingRenewals.peek();
    if (list.isEmpty()) {
        renewals_->addWidget(makeCardEmptyState(
            QStringLiteral("check_circle"), QStringLiteral("Yakın zamanda ödeme yok"),
            QStringLiteral("Önümüzdeki 14 gün içinde vadesi gelen bir abonelik veya araç lisansı yok."),
            this));
        return;
    }
    const auto money = AppFormatters::currency(currency_(), 2);
    // Without a today callback the system date is used.
    const QDate today = today_ ? today_() : QDate::currentDate();
    for (const SubscriptionModel& s : list) {
        auto* row = new QFrame(this);
        row->setObjectName(QStringLiteral("renewalRow"));
        row->setProperty("listRow", true);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(12);
        // The icon and colour are chosen by looking up the subscription's name.
        const ToolSuggestion tool = ToolSuggestion::findForName(s.name);
        h->addWidget(new IconTile(tool.icon, colors::argb(tool.color), 38, 20, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new ElideLabel(s.name, row);
        name->setProperty("textStyle", "strong");
        texts->addWidget(name);
        // 0 shared projects shows "Ortak Stüdyo Gideri"; 3 shows "3 proje ortak kullanıyor".
        const int shared = int(s.sharedAcrossProjects.size());
        texts->addWidget(styledLabel(shared > 0
                                         ? QString::number(shared) + QStringLiteral(" proje ortak kullanıyor")
                                         : QStringLiteral("Ortak Stüdyo Gideri"),
                                     "caption", row));
        h->addLayout(texts, 1);
        const int days = s.daysUntilRenewal(today);
        auto* badge = new Badge(renewalBadgeText(days), renewalBadgeColor(days), row);
        badge->setObjectName(QStringLiteral("renewalBadge"));
        h->addWidget(badge);
        auto* amount =
            styledLabel(money.format(s.monthlyEquivalent()) + QStringLiteral("/ay"), "strong", row);
        amount->setObjectName(QStringLiteral("renewalAmount"));
        h->addWidget(amount);
        row->setProperty("rowTitle", s.name);
        renewals_->addWidget(row);
    }
}

void DashboardOperationsSection::refreshMovements() {
    const auto filter = dashboard_.transactionFilter.peek();
    // Only the button that matches the current filter is checked.
    for (int i = 0; i < 3; ++i) filters_[i]->setChecked(filterButton(filter) == filters_[i]);
    const auto& list = dashboard_.recentTransactions.peek();
    if (list.isEmpty()) {
        QString heading, text;
        switch (filter) {
        case DashboardTransactionFilter::all:
            heading = QStringLiteral("Henüz işlem kaydı yok");
            text = QStringLiteral("Eklenen harcamalar ve stüdyo gelirleri burada listelenir.");
            break;
        case DashboardTransactionFilter::revenues:
            heading = QStringLiteral("Henüz gelir kaydı yok");
            text = QStringLiteral("Eklenen stüdyo gelirleri burada listelenir.");
            break;
        case DashboardTransactionFilter::expenses:
            heading = QStringLiteral("Henüz gider kaydı yok");
            text = QStringLiteral("Eklenen harcamalar burada listelenir.");
            break;
        }
        // The empty state is created once and placed at the top. Each later call only changes the
        // labels found by the names "emptyHeading" and "emptyText", which makeCardEmptyState has
        // to give them.
        if (!movementsEmpty_) {
            movementsEmpty_ = makeCardEmptyState(QStringLiteral("receipt_long"), heading, text, this);
            movements_->insertWidget(0, movementsEmpty_);
        }
        movementsEmpty_->findChild<QLabel*>(QStringLiteral("emptyHeading"))->setText(heading);
        movementsEmpty_->findChild<QLabel*>(QStringLiteral("emptyText"))->setText(text);
        movementsEmpty_->setVisible(true);
    } else if (movementsEmpty_) {
        movementsEmpty_->setVisible(false);
    }
    const auto money = AppFormatters::currency(currency_(), 2);
    for (int i = 0; i < list.size(); ++i) {
        // The pool grows lazily: when i reaches its size, a divider and a row are appended
        // together, so both lists stay the same length and divider i sits above row i.
        if (i == movementRows_.size()) {
            auto* divider = new QFrame(this);
            divider->setProperty("divider", true);
            movements_->addWidget(divider);
            dividers_ << divider;
            movementRows_ << new MovementRow(this);
            movements_->addWidget(movementRows_.last());
        }
        movementRows_.at(i)->fill(list.at(i), money);
        // The first divider stays hidden, so there is no line above the top row.
        dividers_.at(i)->setVisible(i > 0);
    }
    // Extra rows are hidden, not deleted. With 8 rows kept and 3 items, rows 3 to 7 and their
    // dividers are hidden.
    for (qsizetype i = list.size(); i < movementRows_.size(); ++i) {
        movementRows_.at(i)->setVisible(false);
        dividers_.at(i)->setVisible(false);
    }
}

QList<QWidget*> DashboardOperationsSection::renewalRows() const {
    return rowsOf(renewals_, QStringLiteral("renewalRow"));
}
QList<QWidget*> DashboardOperationsSection::movementRows() const {
    return rowsOf(movements_, QStringLiteral("movementRow"));
}
QString DashboardOperationsSection::movementsEmptyHeading() const {
    // Empty when the empty state was never built or is currently hidden.
    if (!movementsEmpty_ || movementsEmpty_->isHidden()) return {};
    return movementsEmpty_->findChild<QLabel*>(QStringLiteral("emptyHeading"))->text();
}

} // namespace nv
