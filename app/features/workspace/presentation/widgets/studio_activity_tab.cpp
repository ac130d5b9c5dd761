/*
 * Builds the activity tab, which has a lead label, member and kind filters, a refresh button, a
 * record list and a pager, all driven by one AuditQuery held in query_. Filter changes, page steps
 * and workspace switches copy query_, edit the copy and pass it to setQuery, which stores it and
 * calls reload; refresh and retry call reload directly. reload reads one page through
 * AuditLogRepository inside a coroutine and uses generation_ to drop any result that lands after a
 * newer reload has started. showPage fills the model and sets the pager from the page index and
 * hasMore. The column functions look up member names and the currency in WorkspaceState each time
 * they run, so a new member list only needs the model reset.
 */
#include "studio_activity_tab.h"

#include "core/config/app_colors.h"
#include "core/utils/app_formatters.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/list/record_list_view.h"
#include "core/widgets/material_icon.h"
#include "features/workspace/presentation/workspace_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace nv {

namespace {
// Option value meaning "no filter". The filter handlers turn it into an empty QString in the
// query, and fillMemberFilter turns an empty changedBy back into it.
const QString kAll = QStringLiteral("__all__");

// Gives the current workspace's currency code, or USD when no workspace is loaded, so amounts can
// still be formatted before the workspace arrives.
QString studioCurrency(const WorkspaceState& s) {
    const auto w = s.currentWorkspace.peek();
    return w ? w->currencyCode : QStringLiteral("USD");
}
} // namespace

StudioActivityTab::StudioActivityTab(WorkspaceState& state, QWidget* parent)
    : QWidget(parent), state_(state), model_([](const AuditEntry& e) { return e.id; }) {
    setObjectName(QStringLiteral("studioActivityTab"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 4, 4, 4);
    col->setSpacing(14);

    auto* lead = new QLabel(
        QStringLiteral("Giderler, gelirler, abonelikler, çalışanlar ve stüdyo kasası üzerinde kimin "
                       "ne zaman değişiklik yaptığı, en yenisi en üstte."),
        this);
    lead->setProperty("tone", "secondary");
    lead->setWordWrap(true);
    col->addWidget(lead);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    member_ = new OptionComboBox(this);
    member_->setObjectName(QStringLiteral("activityMember"));
    member_->setMinimumWidth(200);
    kind_ = new OptionComboBox(this);
    kind_->setObjectName(QStringLiteral("activityKind"));
    kind_->setMinimumWidth(170);
    // The kind filter starts with the "all" option, followed by one option per audit kind using
    // that kind's label.
    QList<OptionEntry> kinds{{kAll, QStringLiteral("Tüm Kayıtlar"), {}, {}}};
    for (const QString& k : audit::kinds()) kinds << OptionEntry{k, audit::kindLabel(k), {}, {}};
    kind_->setOptions(kinds);
    // Starts on "all", which matches an empty query kind.
    kind_->setValue(kAll);
    bar->addWidget(member_);
    bar->addWidget(kind_);
    bar->addStretch(1);
    auto* refresh = new QPushButton(QStringLiteral("refresh"), this);
    refresh->setObjectName(QStringLiteral("activityRefresh"));
    refresh->setProperty("variant", "ghost");
    refresh->setToolTip(QStringLiteral("Yenile"));
    refresh->setFixedSize(34, 34);
    bar->addWidget(refresh);
    col->addLayout(bar);

    list_ = new RecordListView(&model_, this);
    list_->setEmptyState(
        QStringLiteral("history"), QStringLiteral("Henüz Kayıtlı Etkinlik Yok"),
        QStringLiteral("Para kayıtlarında yapılan her ekleme, değişiklik ve silme burada görünür."));
    col->addWidget(list_, 1);

    auto* pager = new QHBoxLayout;
    pager->addStretch(1);
    previous_ = new QPushButton(QStringLiteral("Önceki"), this);
    previous_->setObjectName(QStringLiteral("activityPrevious"));
    previous_->setProperty("variant", "outline");
    previous_->setProperty("buttonSize", "small");
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName(QStringLiteral("activityPage"));
    pageLabel_->setProperty("tone", "secondary");
    next_ = new QPushButton(QStringLiteral("Sonraki"), this);
    next_->setObjectName(QStringLiteral("activityNext"));
    next_->setProperty("variant", "outline");
    next_->setProperty("buttonSize", "small");
    pager->addWidget(previous_);
    pager->addWidget(pageLabel_);
    pager->addWidget(next_);
    col->addLayout(pager);

    // Columns are set before the first reload can fill the model. fillMemberFilter runs before the
    // valueChanged connections below, so its setValue cannot start a query.
    setColumns();
    fillMemberFilter();
    // Any filter change goes back to page 0, because the old page index may not exist under the
    // new filter.
    connect(member_, &OptionComboBox::valueChanged, this, [this](const QString& v) {
        AuditQuery q = query_;
        q.changedBy = v == kAll ? QString() : v;
        q.page = 0;
        setQuery(q);
    });
    connect(kind_, &OptionComboBox::valueChanged, this, [this](const QString& v) {
        AuditQuery q = query_;
        q.kind = v == kAll ? QString() : v;
        q.page = 0;
        setQuery(q);
    });
    connect(previous_, &QPushButton::clicked, this, [this] {
        AuditQuery q = query_;
        // qMax keeps the page at 0, so a click on the first page reloads page 0 instead of going
        // negative.
        q.page = qMax(0, q.page - 1);
        setQuery(q);
    });
    connect(next_, &QPushButton::clicked, this, [this] {
        AuditQuery q = query_;
        // There is no upper bound here. The button is only enabled by showPage when the last page
        // read reported hasMore.
        ++q.page;
        setQuery(q);
    });
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    connect(list_, &RecordListView::retryRequested, this, [this] { reload(); });
    // Refills the member filter while keeping the current choice, then redraws the stored page so
    // the "who" column resolves ids against the new member list.
    connect(&state_.currentWorkspaceMembers, &state::Observable::changed, this, [this] {
        fillMemberFilter();
        model_.reset(page_.entries); // names may have arrived
    });
    // Only a switch to a different workspace starts a new query. The new AuditQuery sets only
    // workspaceId and pageSize, so the member filter, the kind filter and the page are all
    // dropped.
    connect(&state_.currentWorkspace, &state::Observable::changed, this, [this] {
        const auto w = state_.currentWorkspace.peek();
        if (w && w->id != query_.workspaceId) {
            AuditQuery q;
            q.workspaceId = w->id;
            q.pageSize = kPageSize;
            setQuery(q);
        }
    });
    // Starts on page 0 of the current workspace. With no workspace, workspaceId stays empty and
    // reload shows the connection error.
    AuditQuery q;
    q.pageSize = kPageSize;
    if (const auto w = state_.currentWorkspace.peek()) q.workspaceId = w->id;
    setQuery(q);
}

// An empty userId is shown as the system label. An id not found in the loaded member list, or any
// id while that list is not loaded, gets the former-member label.
QString StudioActivityTab::memberName(const QString& userId) const {
    if (userId.isEmpty()) return QStringLiteral("Sistem");
    if (const auto* members = state_.currentWorkspaceMembers.peek().value())
        for (const WorkspaceMemberModel& m : *members)
            if (m.userId == userId) return m.effectiveName();
    return QStringLiteral("Eski Üye");
}

// Rebuilds the member options from the latest member list, with "all" first, and then selects the
// member in the current query again.
void StudioActivityTab::fillMemberFilter() {
    QList<OptionEntry> entries{{kAll, QStringLiteral("Tüm Üyeler"), {}, {}}};
    if (const auto* members = state_.currentWorkspaceMembers.peek().value())
        for (const WorkspaceMemberModel& m : *members)
            entries << OptionEntry{m.userId, m.effectiveName(), {}, {}};
    member_->setOptions(entries);
    member_->setValue(query_.changedBy.isEmpty() ? kAll : query_.changedBy);
}

void StudioActivityTab::setColumns() {
    // The date is formatted with the Turkish locale as "d MMM yyyy" and the time as "HH:mm", both
    // from the local time. The QDateTime itself goes into sortKey, so ordering stays chronological
    // rather than alphabetical.
    const auto when = [](const AuditEntry& e) {
        const QDateTime t = e.changedAt.toLocalTime();
        RecordCell c(QLocale(QLocale::Turkish, QLocale::Turkey).toString(t, QStringLiteral("d MMM yyyy")),
                     t.toString(QStringLiteral("HH:mm")));
        c.sortKey = t;
        return c;
    };
    const auto who = [this](const AuditEntry& e) {
        RecordCell c(memberName(e.changedBy));
        c.strong = true;
        return c;
    };
    // The record title is the main text. The changed fields appear on one line separated by
    // bullets and one per line in the tooltip, and money values in them are formatted in the
    // studio's currency.
    const auto what = [this](const AuditEntry& e) {
        const auto money = [this](double v) {
            return AppFormatters::currency(studioCurrency(state_)).format(v);
        };
        RecordCell c(audit::recordTitle(e));
        const QStringList changes = audit::changedFields(e, money);
        c.secondary = changes.join(QStringLiteral("  •  "));
        c.toolTip = changes.join(u'\n');
        c.badge = audit::kindLabel(e.tableName);
        c.badgeColor = colors::color(colors::accent);
        return c;
    };
    // DELETE gets the danger color, INSERT the success color, and every other action, UPDATE
    // included, the warning color.
    const auto action = [](const AuditEntry& e) {
        RecordCell c;
        c.badge = audit::actionLabel(e.action);
        c.badgeColor = colors::color(e.action == u"DELETE"   ? colors::danger
                                     : e.action == u"INSERT" ? colors::success
                                                             : colors::warning);
        c.sortKey = e.action;
        return c;
    };
    // Entries without an amount show a dash and sort as 0.
    const auto amount = [this](const AuditEntry& e) {
        const auto a = audit::amountOf(e);
        RecordCell c(a ? AppFormatters::currency(studioCurrency(state_)).format(*a) : QStringLiteral("—"));
        c.sortKey = a.value_or(0);
        return c;
    };
    model_.setColumns({
        {{QStringLiteral("Zaman"), Qt::AlignLeft | Qt::AlignVCenter, 130}, when},
        {{QStringLiteral("Üye"), Qt::AlignLeft | Qt::AlignVCenter, 160}, who},
        {{QStringLiteral("İşlem"), Qt::AlignLeft | Qt::AlignVCenter, 120}, action},
        {{QStringLiteral("Kayıt ve Değişiklik")}, what},
        {{QStringLiteral("Tutar"), Qt::AlignRight | Qt::AlignVCenter, 160}, amount},
    });
}

void StudioActivityTab::setQuery(AuditQuery q) {
    query_ = q;
    reload();
}

// page_ is kept so the members observer can redraw rows later. Page indices start at 0 but the
// label starts at 1, so page 0 shows "Sayfa 1"; Previous is enabled only from page 1 onward.
void StudioActivityTab::showPage(const AuditPage& page) {
    page_ = page;
    model_.reset(page.entries);
    list_->showRows();
    previous_->setEnabled(query_.page > 0);
    next_->setEnabled(page.hasMore);
    pageLabel_->setText(QStringLiteral("Sayfa %1").arg(query_.page + 1));
}

QCoro::Task<> StudioActivityTab::reload() {
    // Each reload takes a new number. If Next is clicked twice quickly, the first read comes back
    // with gen 1 while generation_ is already 2, so it is dropped.
    const quint64 gen = ++generation_;
    const AuditQuery q = query_;
    // The pager is disabled while a read is running, and only showPage turns it back on. After an
    // error it stays disabled, and refresh or retry is the way forward.
    previous_->setEnabled(false);
    next_->setEnabled(false);
    pageLabel_->setText(QStringLiteral("Sayfa %1").arg(q.page + 1));
    // A client that is in an error state counts as absent.
    const auto client = state_.client.hasError() ? nullptr : state_.client.peek();
    if (q.workspaceId.isEmpty() || !client) {
        list_->showError(QStringLiteral("Sunucuya bağlanılamadı."));
        co_return;
    }
    // The loading state is shown only when there are no rows yet, so the current rows stay visible
    // while the next page loads.
    if (model_.rowCount() == 0) list_->showLoading();
    // Tracks whether the widget is destroyed while the read is suspended.
    QPointer<StudioActivityTab> self(this);
    std::optional<AuditPage> page;
    QString error;
    try {
        const AuditLogRepository repo(client);
        // A failed read leaves page empty and keeps the exception text in error for showError.
        page = co_await repo.read(q);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // self is checked before generation_, because generation_ is a member of an object that may
    // already be destroyed.
    if (!self || gen != generation_) co_return;
    if (page) showPage(*page);
    else list_->showError(error);
}

} // namespace nv
