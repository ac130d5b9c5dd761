/*
 * Builds the subscriptions page: a header with an add button, four summary cards, a renewal
 * calendar strip, a filter bar and a record list, all stacked in one scrolling column. Observables
 * in Sources drive the refresh methods. The filter widgets write the user's choices back into the
 * same state, and state changes are mirrored back into the widgets. The current member's rights
 * decide whether the add button is visible and which row actions exist, and the action column
 * width depends on them. Edits and deletes open dialogs that hand the work to the action
 * controller, and the results arrive back through the observed state.
 */
#include "subscriptions_screen.h"

#include "core/config/app_colors.h"
#include "core/config/app_palette.h"
#include "core/utils/app_formatters.h"
#include "core/widgets/form/form_dialog.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/filter_bar.h"
#include "core/widgets/list/record_list_view.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/notice.h"
#include "features/subscriptions/domain/renewal_calendar.h"
#include "features/subscriptions/presentation/widgets/renewal_calendar_strip.h"
#include "features/subscriptions/presentation/widgets/subscription_form_dialog.h"

#include <QComboBox>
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

constexpr int kNarrowList = 820; // below this list width the renewal and allocation columns hide

} // namespace

SubscriptionsScreen::SubscriptionsScreen(Sources sources, QWidget* parent)
    : QWidget(parent), s_(sources), model_([](const SubscriptionModel& s) { return s.id; }) {
    setObjectName(QStringLiteral("subscriptionsScreen"));
    QVBoxLayout* col = makeScrollingPage(this, QStringLiteral("subscriptionsPage"));
    QWidget* page = col->parentWidget();
    col->addWidget(buildHeader());
    col->addWidget(buildSummary());
    calendar_ = new RenewalCalendarStrip(page);
    col->addWidget(calendar_);
    col->addWidget(buildFilters());
    // buildList stores list_ rather than returning it, and it must run before refreshRights, which
    // calls list_->setRowActions.
    buildList();
    col->addWidget(list_);
    col->addStretch(1);

    // refreshRights must come before setColumns because the action column width is computed from
    // actionIds_. setColumns also ends in refreshList, which needs list_ and calendar_ to exist
    // already.
    refreshRights();
    setColumns();
    // A studio change can alter the member's rights, the currency used in the money columns and
    // the list contents, so all three are redone.
    connect(&s_.studio, &state::Observable::changed, this, [this] {
        refreshRights();
        setColumns();
        refreshList();
    });
    connect(&s_.subscriptions.subscriptions, &state::Observable::changed, this, [this] { refreshList(); });
    connect(&s_.subscriptions.filteredSubscriptions, &state::Observable::changed, this,
            [this] { refreshList(); });
    connect(&s_.subscriptions.summary, &state::Observable::changed, this, [this] { refreshSummary(); });
    // The renewal column captures today by value, so a new day needs new columns, not just a fresh
    // list.
    connect(&s_.subscriptions.today, &state::Observable::changed, this, [this] {
        setColumns();
        refreshList();
    });
    connect(&s_.projects.projects.list, &state::Observable::changed, this,
            [this] { refreshAllocationFilter(); });
    connect(&s_.subscriptions.allocationFilter, &state::Observable::changed, this,
            [this] { refreshAllocationFilter(); });
    connect(&s_.subscriptions.cycleFilter, &state::Observable::changed, this,
            [this] { cycles_->setSelected(s_.subscriptions.cycleFilter.peek().value_or(QString())); });
    connect(&s_.subscriptions.searchQuery, &state::Observable::changed, this,
            [this] { filters_->setSearchText(s_.subscriptions.searchQuery.peek()); });

    // Renewal texts count from today: the day is checked once a minute.
    auto* clock = new QTimer(this);
    clock->setInterval(60 * 1000);
    // The stored date is overwritten every minute, so renewal texts move to the new date within a
    // minute of midnight.
    connect(clock, &QTimer::timeout, this, [this] { s_.subscriptions.today.set(QDate::currentDate()); });
    clock->start();

    // The connections above fire only on later changes. These two calls do the first fill, since
    // setColumns has already run refreshList.
    refreshSummary();
    refreshAllocationFilter();
}

std::optional<WorkspaceModel> SubscriptionsScreen::studio() const { return s_.studio.valueOr(std::nullopt); }

QString SubscriptionsScreen::currency() const {
    const auto w = studio();
    // Used when no studio is loaded.
    return w ? w->currencyCode : QStringLiteral("USD");
}

QWidget* SubscriptionsScreen::buildHeader() {
    add_ = new QPushButton(QStringLiteral("Yeni Abonelik Ekle"), this);
    add_->setObjectName(QStringLiteral("addSubscription"));
    add_->setIcon(materialIcon(QStringLiteral("add"), colors::color(colors::white), 18));
    add_->setCursor(Qt::PointingHandCursor);
    // Passing no subscription opens the form in create mode.
    connect(add_, &QPushButton::clicked, this, [this] { openForm(std::nullopt); });
    return makeScreenHeader(
        QStringLiteral("autorenew"), colors::color(colors::accent), QStringLiteral("Abonelikler ve Araçlar"),
        QStringLiteral("Düzenli yazılım giderlerini, yenileme takvimini takip edin ve araç "
                       "maliyetlerini oyun projelerine paylaştırın."),
        {add_}, this);
}

QWidget* SubscriptionsScreen::buildSummary() {
    // makeSummaryRow fills cards_ in this order. refreshSummary addresses the cards by index 0 to
    // 3, so the order here must match.
    return makeSummaryRow(
        {
            {QStringLiteral("Aylık Düzenli Gider"), QStringLiteral("payments"),
             colors::color(colors::danger)},
            {QStringLiteral("Stüdyo Genel Gideri"), QStringLiteral("business"),
             colors::argb(palette::costPart::overhead)},
            {QStringLiteral("Projelere Dağıtılan"), QStringLiteral("folder_shared"),
             colors::argb(palette::costPart::subscriptions)},
            {QStringLiteral("Aktif Lisanslar"), QStringLiteral("verified"), colors::color(colors::success)},
        },
        900, cards_, this);
}

QWidget* SubscriptionsScreen::buildFilters() {
    filters_ = new FilterBar(this);
    filters_->setSearchPlaceholder(QStringLiteral("Yazılım adı, kategori veya proje ara..."));
    filters_->setSearchText(s_.subscriptions.searchQuery.peek());
    connect(filters_, &FilterBar::searchChanged, this,
            [this](const QString& q) { s_.subscriptions.searchQuery.set(q); });
    allocation_ = new QComboBox;
    allocation_->setObjectName(QStringLiteral("allocationFilter"));
    allocation_->setMinimumWidth(240);
    // activated fires only on user picks. The programmatic index changes in
    // refreshAllocationFilter therefore do not write back into the state. The first item carries
    // empty data and clears the filter.
    connect(allocation_, &QComboBox::activated, this, [this](int i) {
        const QString v = allocation_->itemData(i).toString();
        s_.subscriptions.allocationFilter.set(v.isEmpty() ? std::nullopt : std::optional<QString>(v));
    });
    filters_->addSelector(allocation_);
    cycles_ = filters_->addChipStrip(QStringLiteral("Tüm Ödeme Planları"));
    cycles_->addChip(QStringLiteral("monthly"), QStringLiteral("Aylık Abonelikler"),
                     QStringLiteral("event_repeat"), colors::color(colors::accent));
    cycles_->addChip(QStringLiteral("yearly"), QStringLiteral("Yıllık Lisanslar"),
                     QStringLiteral("event_available"), colors::color(colors::success));
    // Three chips always fit: the strip scrolls by wheel and drag only.
    cycles_->leftArrow()->hide();
    cycles_->rightArrow()->hide();
    // Starts from the stored cycle filter. An empty id selects the strip's "all plans" chip.
    cycles_->setSelected(s_.subscriptions.cycleFilter.peek().value_or(QString()));
    connect(cycles_, &ChipStrip::selectionChanged, this, [this](const QString& id) {
        // Choosing the "all" chip yields an empty id, which is stored as no filter.
        s_.subscriptions.cycleFilter.set(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
    return filters_;
}

void SubscriptionsScreen::buildList() {
    list_ = new RecordListView(&model_, this);
    list_->setObjectName(QStringLiteral("subscriptionList"));
    list_->setEmptyState(
        QStringLiteral("autorenew"), QStringLiteral("Henüz Kayıtlı Abonelik Yok"),
        QStringLiteral("Aylık yazılım giderini takip etmek ve maliyetleri paylaştırmak için GitHub, "
                       "JetBrains, Adobe CC veya oyun motoru lisansları ekleyin."),
        QStringLiteral("İlk Aboneliği Ekle"));
    list_->states()->setErrorHeading(QStringLiteral("Abonelikler yüklenirken bir hata oluştu"));
    // The retry button may not exist, so it is checked before use.
    if (list_->states()->retryButton())
        list_->states()->retryButton()->setText(QStringLiteral("Yeniden Dene"));
    connect(list_, &RecordListView::emptyActionTriggered, this, [this] { openForm(std::nullopt); });
    connect(list_, &RecordListView::retryRequested, this,
            [this] { s_.subscriptions.rawSubscriptions.reload(); });
    connect(list_, &RecordListView::actionTriggered, this, &SubscriptionsScreen::onAction);
    // Activating a row and pressing delete go through the same rights check as the row buttons. A
    // member without the matching right gets nothing.
    connect(list_, &RecordListView::activated, this, [this](int row) {
        if (actionIds_.contains(QStringLiteral("edit"))) onAction(QStringLiteral("edit"), row);
    });
    connect(list_, &RecordListView::deleteRequested, this, [this](int row) {
        if (actionIds_.contains(QStringLiteral("delete"))) onAction(QStringLiteral("delete"), row);
    });
}

// The column set is rebuilt whole, and the currency code and date are captured by value. It must
// be rerun whenever the studio or today changes.
void SubscriptionsScreen::setColumns() {
    using Col = RecordTableModel<SubscriptionModel>::Column;
    const QString code = currency();
    const QDate today = s_.subscriptions.today.peek();
    const auto money = [code](double v) { return AppFormatters::currency(code, 2).format(v); };
    model_.setColumns({
        Col{{QStringLiteral("Araç / Yazılım")},
            [](const SubscriptionModel& s) {
                const ToolSuggestion t = s.toolInfo();
                RecordCell c(s.name, t.categoryTr());
                c.strong = true;
                c.icon = t.icon;
                c.iconColor = colors::argb(t.color);
                return c;
            }},
        Col{{QStringLiteral("Yenileme"), Qt::AlignLeft | Qt::AlignVCenter, 260},
            [today](const SubscriptionModel& s) {
                // Chips flagged as soon get the highlight colour, and the rest get the secondary
                // text colour.
                const RenewalChip chip = renewalChip(s, today);
                RecordCell c;
                c.badge = chip.text;
                c.badgeColor = chip.soon ? colors::argb(palette::renewalChip::text)
                                         : colors::color(colors::textSecondary);
                // Sorting uses the actual next billing date, so the order is chronological rather
                // than alphabetical by chip text.
                c.sortKey = s.nextBillingDate(today);
                c.toolTip = chip.text;
                return c;
            }},
        Col{{QStringLiteral("Dağıtım"), Qt::AlignLeft | Qt::AlignVCenter, 220},
            [money](const SubscriptionModel& s) {
                RecordCell c;
                // Overhead rows show only a badge and use an empty string as the sort key.
                if (s.isStudioOverhead()) {
                    c.badge = QStringLiteral("Stüdyo Genel Gideri (%100)");
                    c.badgeColor = colors::argb(palette::costPart::overhead);
                    c.sortKey = QString();
                    return c;
                }
                QStringList parts;
                // Every shared project shows the same equal share. For example, a yearly 1200
                // split across 3 projects gives 1200 / 12 = 100 a month, which is 33.33 per
                // project. A project id missing from projectNames shows a generic label.
                for (const QString& id : s.sharedAcrossProjects)
                    parts << s.projectNames.value(id, QStringLiteral("Proje")) + QStringLiteral(": ") +
                                 money(s.costPerProjectMonthly()) + QStringLiteral("/ay");
                // The first project becomes the main text, the others are joined into the
                // secondary line, and the tooltip lists all of them, one per line.
                c.text = parts.value(0);
                if (parts.size() > 1) c.secondary = parts.mid(1).join(QStringLiteral("  ·  "));
                c.tone = QStringLiteral("accent");
                c.toolTip = parts.join(QLatin1Char('\n'));
                return c;
            }},
        Col{{QStringLiteral("Tutar"), Qt::AlignRight | Qt::AlignVCenter, 160},
            [money](const SubscriptionModel& s) {
                // Amounts are shown per month. A yearly 240 reads "20.00/ay", with the yearly
                // price 240.00 on the second line. Monthly rows show a fixed caption instead.
                RecordCell c(money(s.monthlyEquivalent()) + QStringLiteral("/ay"),
                             s.isYearly() ? QStringLiteral("Yıllık ") + money(s.amount)
                                          : QStringLiteral("Aylık ödeme"));
                c.strong = true;
                c.sortKey = s.monthlyEquivalent();
                return c;
            }},
        Col{{QString(), Qt::AlignRight | Qt::AlignVCenter,
             actionIds_.isEmpty() ? 1 : 24 + 34 * int(actionIds_.size()), false},
            [](const SubscriptionModel&) { return RecordCell{}; }},
    });
    refreshList();
}

QStringList SubscriptionsScreen::rowActionIds() const { return actionIds_; }

void SubscriptionsScreen::refreshRights() {
    const auto w = studio();
    // Edit is tied to the add right. Delete is offered only to owners and partners. The controller
    // checks its own rules again when an action runs.
    const bool canAdd = w && w->canAddExpense();
    const bool canDelete = w && (w->isOwner() || w->isPartner());
    add_->setVisible(canAdd);
    QList<RowAction> actions;
    // Rebuilt in the same order as actions. onAction and the activate and delete handlers consult
    // this list before acting.
    actionIds_.clear();
    if (canAdd) {
        actions << RowAction{QStringLiteral("edit"), QStringLiteral("edit"), QStringLiteral("Düzenle"), {}};
        actionIds_ << QStringLiteral("edit");
    }
    if (canDelete) {
        actions << RowAction{QStringLiteral("delete"), QStringLiteral("delete_outline"),
                             QStringLiteral("Sil"), QStringLiteral("danger")};
        actionIds_ << QStringLiteral("delete");
    }
    list_->setRowActions(actions);
}

void SubscriptionsScreen::refreshSummary() {
    // With no summary value yet, the cards show zeros.
    const SubscriptionSummaryStats st = s_.subscriptions.summary.valueOr({});
    const auto money = AppFormatters::currency(currency(), 2);
    cards_[0]->setValue(money.format(st.monthlyTotal) + QStringLiteral("/ay"), QStringLiteral("danger"));
    cards_[0]->setCaption(QStringLiteral("Yıllık tahmini gider: ") + money.format(st.yearlyTotal));
    cards_[1]->setValue(money.format(st.overheadMonthly) + QStringLiteral("/ay"));
    cards_[1]->setCaption(QStringLiteral("Tüm stüdyoya ortak yansıtılan araçlar"));
    cards_[2]->setValue(money.format(st.allocatedMonthly) + QStringLiteral("/ay"), QStringLiteral("accent"));
    cards_[2]->setCaption(QStringLiteral("Belirli oyun bütçelerine aktarılan"));
    cards_[3]->setValue(QStringLiteral("%1 araç").arg(st.count), QStringLiteral("success"));
    // The caption switches to a count only when at least one subscription renews within the next 7
    // days.
    cards_[3]->setCaption(st.renewingSoon == 0
                              ? QStringLiteral("Yakın zamanda yenileme yok")
                              : QStringLiteral("Önümüzdeki 7 günde %1 yenileme").arg(st.renewingSoon));
}

void SubscriptionsScreen::refreshAllocationFilter() {
    // While the projects have not loaded, value() is null, so the selector is hidden and offers
    // only the two fixed items.
    const auto projects = s_.projects.projects.list.peek();
    const QList<ProjectModel>* list = projects.value();
    allocation_->setVisible(list != nullptr);
    // Signals are held back while the items are cleared and re-added.
    const QSignalBlocker block(allocation_);
    allocation_->clear();
    allocation_->addItem(QStringLiteral("Tüm Dağıtımlar ve Genel Gider"), QString());
    allocation_->addItem(QStringLiteral("Genel Stüdyo Gideri"), kOverheadAllocationFilter);
    if (list)
        for (const ProjectModel& p : *list) allocation_->addItem(p.name, p.id);
    // If the stored project filter is no longer in the list, findData returns -1 and the combo
    // shows the first item. The stored filter itself is left unchanged.
    const int at = allocation_->findData(s_.subscriptions.allocationFilter.peek().value_or(QString()));
    allocation_->setCurrentIndex(at < 0 ? 0 : at);
}

void SubscriptionsScreen::refreshList() {
    // A missing value is treated as still loading.
    const auto value =
        s_.subscriptions.subscriptions.valueOr(state::AsyncValue<QList<SubscriptionModel>>::loading());
    const QList<SubscriptionModel> filtered = s_.subscriptions.filteredSubscriptions.valueOr({});
    // An error takes priority over loading, and rows are shown only once data exists.
    if (value.hasError()) {
        list_->showError(value.errorMessage());
    } else if (!value.hasData()) {
        list_->showLoading();
    } else {
        // The selection is remembered by key across the reset. An empty key means nothing was
        // selected.
        const QString kept = list_->currentKey();
        model_.reset(filtered);
        if (!kept.isEmpty()) list_->selectKey(kept);
        list_->showRows();
    }
    const QDate today = s_.subscriptions.today.peek();
    // The calendar is fed the filtered list, so it follows the active filters, and only renewals
    // within the strip's kDays window are passed.
    calendar_->setRenewals(renewalsWithin(filtered, today, RenewalCalendarStrip::kDays), today, currency());
    // The row count may have changed, so the height and column visibility are redone.
    fitList();
}

void SubscriptionsScreen::fitList() {
    // The page scrolls as a whole, so the list is as tall as its rows.
    const int rows = model_.rowCount();
    // Empty, loading and error states get a fixed 340 pixel height.
    const bool content = list_->face() == StateView::Face::Content && rows > 0;
    const int header = list_->table()->horizontalHeader()->sizeHint().height();
    // With a header of 30 and 5 rows, the height is 30 + 5 × 64 + 4 = 354.
    list_->setFixedHeight(content ? header + rows * 64 + 4 : 340);
    // A width of 0, before the first layout, does not count as narrow, so no columns are hidden
    // yet.
    const bool narrow = list_->width() > 0 && list_->width() < kNarrowList;
    list_->table()->setColumnHidden(RenewalColumn, narrow);
    list_->table()->setColumnHidden(AllocationColumn, narrow);
}

void SubscriptionsScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Deferred to the event loop so the list's width already reflects the new layout when fitList
    // reads it.
    QTimer::singleShot(0, this, [this] { fitList(); });
}

void SubscriptionsScreen::onAction(const QString& action, int row) {
    // Guards model_.at against stale or negative rows.
    if (row < 0 || row >= model_.rowCount()) return;
    // A copy is taken, so a later model reset does not change what the dialog works on.
    const SubscriptionModel s = model_.at(row);
    if (action == u"edit" && actionIds_.contains(action)) openForm(s);
    else if (action == u"delete" && actionIds_.contains(action)) confirmDelete(s);
}

SubscriptionFormDialog* SubscriptionsScreen::openForm(std::optional<SubscriptionModel> existing) {
    SubscriptionFormDialog::Sources src;
    src.studio = &s_.studio;
    src.projects = &s_.projects.projects.list;
    auto* actions = &s_.actions;
    // Whether saving creates or updates is fixed when the form opens, by the captured existing
    // value.
    src.save = [actions, existing](SubscriptionInput in) -> QCoro::Task<bool> {
        if (existing) return actions->updateSubscription(*existing, std::move(in));
        return actions->createSubscription(std::move(in));
    };
    // After a failed save, the form reads the controller's last error text.
    src.error = [actions] { return actions->status.peek().error; };
    auto* dialog = new SubscriptionFormDialog(std::move(src), existing, this);
    // The dialog frees itself on close, so the returned pointer is valid only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setSuccessNotice(existing ? QStringLiteral("Abonelik başarıyla güncellendi.")
                                      : QStringLiteral("Abonelik başarıyla eklendi."));
    dialog->open();
    return dialog;
}

ConfirmDialog* SubscriptionsScreen::confirmDelete(const SubscriptionModel& subscription) {
    ConfirmDialog::Options o;
    o.title = QStringLiteral("Aboneliği Sil");
    o.message = QStringLiteral("\"%1\" aboneliğini silmek istediğinize emin misiniz? Bu işlem geri alınamaz.")
                    .arg(subscription.name);
    o.confirmText = QStringLiteral("Sil");
    o.icon = QStringLiteral("warning_amber");
    o.destructive = true;
    auto* dialog = new ConfirmDialog(o, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The subscription is captured by value, so deleting does not depend on the row still
    // existing.
    connect(dialog, &FormDialog::succeeded, this, [this, subscription] { deleteNow(subscription); });
    dialog->open();
    return dialog;
}

QCoro::Task<> SubscriptionsScreen::deleteNow(SubscriptionModel subscription) {
    // The screen may be destroyed while the delete is awaited. Nothing touches this after co_await
    // unless self is still set.
    QPointer<SubscriptionsScreen> self(this);
    auto& actions = s_.actions;
    const bool ok = co_await actions.deleteSubscription(subscription);
    if (!self) co_return;
    if (ok) {
        showNotice(this, QStringLiteral("Abonelik başarıyla silindi."), NoticeKind::Success);
    } else {
        // When the controller leaves no error text, a fixed permission message is shown instead.
        const QString error = actions.status.peek().error;
        showNotice(this,
                   QStringLiteral("Abonelik silinirken bir hata oluştu: ") +
                       (error.isEmpty() ? QStringLiteral("Yetkiniz yok") : error),
                   NoticeKind::Failure);
    }
}

} // namespace nv
