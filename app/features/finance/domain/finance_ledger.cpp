/*
 * Builds the expense and revenue ledgers in a single pass over the records. Each record that
 * passes the optional workspace filter is added to the all-time, this-month, per-project and
 * per-category or per-source sums, and is offered to a RecentPicker that keeps the indices of the
 * latest records. MonthRange turns today into a half-open range of Julian days for the month test.
 * Expenses split every sum into salary and other parts; revenues keep plain totals and counts.
 */
#include "finance_ledger.h"

#include <algorithm>
#include <array>

namespace nv {

namespace {

// "salaries" in any letter case, without building a lower-cased copy for the common
// (ASCII) texts.
bool isSalaryCategory(const QString& category) {
    static const QString kSalaries = QStringLiteral("salaries");
    if (category.size() != kSalaries.size()) return false;
    const QChar* c = category.constData();
    for (qsizetype i = 0; i < category.size(); ++i) {
        const char16_t u = c[i].unicode();
        // Only a non-ASCII character sends the text through toLower. Pure ASCII texts such as
        // "SALARIES" are compared letter by letter.
        if (u >= 0x80) return category.toLower() == kSalaries; // exact lower-casing rules
        const char16_t lower = (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
        if (lower != kSalaries[i].unicode()) return false;
    }
    return true;
}

// A record counts as a salary when it names an employee or a payroll period, whatever its
// category.
bool isSalary(const ExpenseModel& e) {
    return e.employeeId.has_value() || e.payrollPeriod.has_value() || isSalaryCategory(e.category);
}

// Keeps the indices of the latest records, newest first; on equal dates the earlier
// record in the list stays ahead (a stable sort by date, newest first).
template <typename Model>
class RecentPicker {
public:
    // Holds a reference to the list, so the picker must not outlive it; slots_ stores indices into
    // that list.
    explicit RecentPicker(const QList<Model>& list) : list_(list) {}

    void offer(qsizetype index, qint64 julianDay) {
        // Once full, a newcomer must be strictly newer than the last kept record. On a tie, the
        // kept record, which is earlier in the list, stays.
        if (size_ == kCount) {
            // Local calendar days of two dates differ by less than 2 from the days of
            // their instants, so a record 3 days older than the last kept one cannot enter.
            if (julianDay + 2 < lastDay_) return;
            if (!(list_[slots_[kCount - 1]].date < list_[index].date)) return;
        }
        // Insertion step: start at the next free slot, or at the last slot when full (evicting
        // it). Entries shift down only while the one above is strictly older, so equal dates stop
        // the shift.
        int pos = size_ < kCount ? size_ : kCount - 1;
        while (pos > 0 && list_[slots_[pos - 1]].date < list_[index].date) {
            slots_[pos] = slots_[pos - 1];
            --pos;
        }
        slots_[pos] = index;
        if (size_ < kCount) ++size_;
        // Refreshed only when full, since only then does the quick day test apply.
        if (size_ == kCount) lastDay_ = list_[slots_[kCount - 1]].date.date().toJulianDay();
    }

    QList<Model> result() const {
        QList<Model> out;
        out.reserve(size_);
        for (int i = 0; i < size_; ++i) out.append(list_[slots_[i]]);
        return out;
    }

private:
    static constexpr int kCount = ExpenseLedger::kRecentCount;
    const QList<Model>& list_;
    std::array<qsizetype, kCount> slots_{};
    int size_ = 0;
    qint64 lastDay_ = 0;
};

struct MonthRange {
    qint64 first = 0; // Julian days, [first, end)
    qint64 end = 0;
    QDate month;

    explicit MonthRange(const QDate& today) {
        // An invalid today leaves first == end == 0 and a null month. contains() is then false for
        // every day, and the monthly sums stay zero.
        if (!today.isValid()) return;
        month = QDate(today.year(), today.month(), 1);
        first = month.toJulianDay();
        end = month.addMonths(1).toJulianDay();
    }
    bool contains(qint64 day) const { return day >= first && day < end; }
};

} // namespace

ExpenseLedger ExpenseLedger::of(const QList<ExpenseModel>& expenses, const QDate& today,
                                const QString& workspaceId) {
    const MonthRange range(today);
    ExpenseLedger l;
    l.month = range.month;
    QHash<QString, qsizetype> categoryIndex;
    RecentPicker<ExpenseModel> recent(expenses);
    const bool filter = !workspaceId.isEmpty();
    for (qsizetype i = 0; i < expenses.size(); ++i) {
        const ExpenseModel& e = expenses[i];
        if (filter && e.workspaceId != workspaceId) continue;
        const bool salary = isSalary(e);
        const double amount = e.amount;
        const qint64 day = e.date.date().toJulianDay();
        l.total.add(amount, salary);
        if (range.contains(day)) l.monthly.add(amount, salary);
        // An absent or empty project id goes to the unassigned pool.
        if (e.projectId && !e.projectId->isEmpty()) l.byProject[*e.projectId].add(amount, salary);
        else l.unassigned.add(amount, salary);

        // Keyed by the exact category text, so texts that differ in case are separate entries.
        // byCategory keeps first-occurrence order. firstIndex is the position in the unfiltered
        // list.
        auto slot = categoryIndex.constFind(e.category);
        if (slot == categoryIndex.constEnd()) {
            slot = categoryIndex.insert(e.category, l.byCategory.size());
            l.byCategory.append(CategoryTotal{e.category, {}, i, -1});
        }
        CategoryTotal& c = l.byCategory[*slot];
        c.sum.add(amount, salary);
        if (!salary && c.firstOtherIndex < 0) c.firstOtherIndex = i;

        recent.offer(i, day);
    }
    l.recent = recent.result();
    return l;
}

RevenueLedger RevenueLedger::of(const QList<RevenueModel>& revenues, const QDate& today,
                                const QString& workspaceId) {
    const MonthRange range(today);
    RevenueLedger l;
    l.month = range.month;
    QHash<QString, qsizetype> sourceIndex;
    RecentPicker<RevenueModel> recent(revenues);
    const bool filter = !workspaceId.isEmpty();
    for (qsizetype i = 0; i < revenues.size(); ++i) {
        const RevenueModel& r = revenues[i];
        if (filter && r.workspaceId != workspaceId) continue;
        const qint64 day = r.date.date().toJulianDay();
        l.total += r.amount;
        ++l.count;
        if (range.contains(day)) l.monthly += r.amount;
        // Unlike expenses, revenues without a project id are not pooled anywhere.
        if (r.projectId && !r.projectId->isEmpty()) l.byProject[*r.projectId] += r.amount;

        auto slot = sourceIndex.constFind(r.source);
        if (slot == sourceIndex.constEnd()) {
            slot = sourceIndex.insert(r.source, l.bySource.size());
            l.bySource.append(SourceTotal{r.source, 0, 0});
        }
        SourceTotal& s = l.bySource[*slot];
        s.amount += r.amount;
        ++s.count;

        recent.offer(i, day);
    }
    l.recent = recent.result();
    return l;
}

} // namespace nv
