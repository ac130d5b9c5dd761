/*
 * Reads and writes expense rows as JSON, sums them, and filters the expense list. filterExpenses
 * walks the list held by an ExpenseSearchIndex and tests each expense in order: workspace, then
 * project, then category, then the query. The query test is last because it is the only one that
 * needs the index's lower-cased texts. The index builds those texts on the first textContains
 * call. It keeps them behind a shared_ptr, so copies of the index share one build.
 */
#include "expense_model.h"

#include "core/records/record_fields.h"
#include "core/records/row_reader.h"

#include <algorithm>

namespace nv {

namespace {
// Passed to each row reader as the record name.
constexpr const char* kRecord = "ExpenseModel";
// The value of ExpenseFilter::project that selects expenses without a project.
const QString kGeneral = QStringLiteral("__general__");
} // namespace

ExpenseModel ExpenseModel::fromMap(const QJsonObject& row) {
    ExpenseModel e;
    e.id = rows::requiredText(row, QStringLiteral("id"), kRecord);
    e.workspaceId = rows::requiredText(row, QStringLiteral("workspace_id"), kRecord);
    e.projectId = rows::optionalText(row, QStringLiteral("project_id"), kRecord);
    e.projectName = records::joinedProjectName(row, kRecord);
    e.employeeId = rows::optionalText(row, QStringLiteral("employee_id"), kRecord);
    e.payrollPeriod = rows::optionalText(row, QStringLiteral("payroll_period"), kRecord);
    e.amount = records::amount(row, QStringLiteral("amount"));
    // One timestamp serves as the default for both a missing date and a missing created_at, so the
    // two agree.
    const QDateTime now = QDateTime::currentDateTime();
    e.date = rows::dateTimeOr(row, QStringLiteral("date"), now, kRecord);
    // A missing category keeps the default "other", and a missing payment method keeps "Credit
    // Card".
    e.category = rows::optionalText(row, QStringLiteral("category"), kRecord).value_or(e.category);
    e.description = rows::optionalText(row, QStringLiteral("description"), kRecord).value_or(QString());
    e.paymentMethod =
        rows::optionalText(row, QStringLiteral("payment_method"), kRecord).value_or(e.paymentMethod);
    e.receiptUrl = rows::optionalText(row, QStringLiteral("receipt_url"), kRecord);
    e.createdAt = rows::dateTimeOr(row, QStringLiteral("created_at"), now, kRecord);
    return e;
}

// Does not write id, projectName or createdAt.
QJsonObject ExpenseModel::toMap() const {
    QJsonObject m;
    m.insert(QStringLiteral("workspace_id"), workspaceId);
    m.insert(QStringLiteral("project_id"), records::idOrNull(projectId));
    m.insert(QStringLiteral("employee_id"), records::idOrNull(employeeId));
    m.insert(QStringLiteral("payroll_period"), records::idOrNull(payrollPeriod));
    m.insert(QStringLiteral("amount"), amount);
    m.insert(QStringLiteral("date"), records::dateText(date));
    m.insert(QStringLiteral("category"), category);
    m.insert(QStringLiteral("description"), description);
    m.insert(QStringLiteral("payment_method"), paymentMethod);
    m.insert(QStringLiteral("receipt_url"), records::textOrNull(receiptUrl));
    return m;
}

bool ExpenseModel::isSalary() const {
    // Example: a "Salaries" expense, or any expense that has an employee id or a payroll period,
    // counts as salary.
    return category.toLower() == u"salaries" || employeeId.has_value() || payrollPeriod.has_value();
}

ExpenseModel ExpenseModel::withProjectName(const std::optional<QString>& name) const {
    ExpenseModel e = *this;
    e.projectName = name;
    return e;
}

ExpenseSummaryStats ExpenseSummaryStats::of(const QList<ExpenseModel>& expenses) {
    ExpenseSummaryStats s;
    for (const ExpenseModel& e : expenses) {
        s.totalAmount += e.amount;
        (e.hasProject() ? s.projectAmount : s.generalAmount) += e.amount;
    }
    s.count = int(expenses.size());
    return s;
}

namespace {

constexpr QChar kFieldEnd = QChar(0x1F);  // between an expense's texts
constexpr QChar kRecordEnd = QChar(0x1E); // after an expense's texts

// Appends `text` and `end`; a record end inside the text becomes a field end, so that the
// record ends mark the expenses exactly (no query matches either character).
void appendText(QString& out, const QString& text, QChar end) {
    // Only the newly appended part is scanned, so record ends written earlier are left untouched.
    const qsizetype at = out.size();
    out += text;
    if (text.contains(kRecordEnd))
        for (qsizetype i = at; i < out.size(); ++i)
            if (out.at(i) == kRecordEnd) out[i] = kFieldEnd;
    out += end;
}

// Whether `category.toLower()` is `lowered`, without allocating for the usual ASCII id.
bool categoryIs(const QString& category, const QString& lowered) {
    // When the sizes differ, lower-casing could still change the length, so this case falls back
    // to a full toLower.
    if (category.size() != lowered.size()) return category.toLower() == lowered;
    for (qsizetype i = 0; i < category.size(); ++i) {
        const char16_t c = category.at(i).unicode();
        if (c >= 0x80) return category.toLower() == lowered;
        // Lowers ASCII A–Z by adding 32. Example: 'S' (0x53) becomes 0x73, which is 's', so
        // "Salaries" matches "salaries". Any non-ASCII character takes the full toLower path.
        if ((c >= u'A' && c <= u'Z' ? c + 32 : c) != lowered.at(i).unicode()) return false;
    }
    return true;
}

} // namespace

// All expenses' texts go into one text, lower-cased in one call (`toLower` maps each
// character on its own, so this equals lower-casing each text), and the record ends are
// found afterwards, since lower-casing may lengthen a text ("İ" becomes two characters).
const ExpenseSearchIndex::Texts& ExpenseSearchIndex::texts() const {
    if (!texts_) {
        auto built = std::make_shared<Texts>();
        qsizetype size = 0;
        // The +4 counts the four separators per expense. This is only a capacity estimate, because
        // lower-casing can lengthen the text.
        for (const ExpenseModel& e : expenses_)
            size += e.description.size() + e.categoryInfo().label.size() +
                    e.projectName.value_or(QString()).size() + e.paymentMethod.size() + 4;
        QString all;
        all.reserve(size);
        for (const ExpenseModel& e : expenses_) {
            appendText(all, e.description, kFieldEnd);
            appendText(all, e.categoryInfo().label, kFieldEnd);
            appendText(all, e.projectName.value_or(QString()), kFieldEnd);
            appendText(all, e.paymentMethod, kRecordEnd);
        }
        // Passing an rvalue lets toLower reuse the string's buffer.
        built->all = std::move(all).toLower();
        built->ends.reserve(expenses_.size());
        const QStringView view(built->all);
        // Each expense closes with exactly one record end, because appendText turned any record
        // end inside a text into a field end. So ends[k] belongs to expense k.
        for (qsizetype at = view.indexOf(kRecordEnd); at >= 0; at = view.indexOf(kRecordEnd, at + 1))
            built->ends.push_back(at);
        Q_ASSERT(qsizetype(built->ends.size()) == expenses_.size());
        texts_ = std::move(built);
    }
    return *texts_;
}

bool ExpenseSearchIndex::textContains(qsizetype i, QStringView lowered) const {
    // A query containing a separator could match across fields or expenses, so it is rejected
    // outright.
    if (lowered.contains(kFieldEnd) || lowered.contains(kRecordEnd)) return false;
    const Texts& t = texts();
    // Example: with ends = [10, 25], expense 1 spans positions 11 to 24. The slice leaves out that
    // expense's own record end but keeps its field ends.
    const qsizetype start = i == 0 ? 0 : t.ends[i - 1] + 1;
    return QStringView(t.all).sliced(start, t.ends[i] - start).contains(lowered);
}

QList<ExpenseModel> filterExpenses(const ExpenseSearchIndex& index, const QString& workspaceId,
                                   const ExpenseFilter& filter) {
    const QList<ExpenseModel>& expenses = index.expenses();
    // The query is lowered and then trimmed. A blank query skips the text test entirely.
    const QString q = filter.query.toLower().trimmed();
    const QString category = filter.category ? filter.category->toLower() : QString();
    std::vector<qsizetype> kept;
    kept.reserve(expenses.size());
    for (qsizetype i = 0; i < expenses.size(); ++i) {
        const ExpenseModel& e = expenses.at(i);
        if (e.workspaceId != workspaceId) continue;
        if (filter.project) {
            if (*filter.project == kGeneral) {
                if (e.hasProject()) continue;
            } else if (e.projectId != *filter.project) {
                continue;
            }
        }
        if (!category.isEmpty() && !categoryIs(e.category, category)) continue;
        // Runs last, so the shared texts are built only if some expense reaches the query test
        // with a non-empty query.
        if (!q.isEmpty() && !index.textContains(i, q)) continue;
        kept.push_back(i);
    }
    // If every expense passes, the input list is returned and shared rather than copied. An empty
    // list also takes this path.
    if (qsizetype(kept.size()) == expenses.size()) return expenses;
    QList<ExpenseModel> out;
    out.reserve(qsizetype(kept.size()));
    for (qsizetype i : kept) out.append(expenses.at(i));
    return out;
}

QList<ExpenseModel> filterExpenses(const QList<ExpenseModel>& expenses, const QString& workspaceId,
                                   const ExpenseFilter& filter) {
    // Builds a temporary index, so the texts are rebuilt on every call that has a query.
    return filterExpenses(ExpenseSearchIndex(expenses), workspaceId, filter);
}

} // namespace nv
