/*
 * Unit tests for the expense domain: parsing and serialising expense rows, the category lookup
 * table, salary detection, payment-method labels, project allocation items, list filtering through
 * filterExpenses and ExpenseSearchIndex, and summary totals. The helpers build inputs in two ways.
 * json and row produce raw maps for fromMap, while expense builds an ExpenseModel directly in
 * workspace w1, so the filtering and summary tests do not depend on parsing. Each data-driven slot
 * is paired with a _data method whose rows QTest runs one at a time. String columns use "-" where
 * a value must be absent, because a QString column cannot hold nullopt.
 */
#include "core/records/row_reader.h"
#include "features/expenses/domain/expense_category.h"
#include "features/expenses/domain/expense_model.h"
#include "features/expenses/domain/project_allocation_item.h"

#include <QJsonDocument>
#include <QTest>

using namespace nv;

namespace {

// Test JSON is written with single quotes and made valid by swapping every apostrophe for a double
// quote, so no value may contain an apostrophe. A parse error aborts the whole run through qFatal
// instead of failing a single test.
QJsonObject json(const QString& text) {
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8().replace('\'', '"'), &e);
    if (e.error != QJsonParseError::NoError) qFatal("bad test json: %s", qPrintable(text));
    return d.object();
}

// Starts from the smallest row the tests treat as valid (id e1, workspace w1, a date) and appends
// the extra fields after a comma. An empty extra gives the base row alone. For example,
// row("'amount':250") yields {"id":"e1","workspace_id":"w1","date":"2025-03-05","amount":250}.
QJsonObject row(const QString& extra) {
    QString body = QStringLiteral("{'id':'e1','workspace_id':'w1','date':'2025-03-05'");
    if (!extra.isEmpty()) body += u',' + extra;
    return json(body + u'}');
}

// Sets fields directly instead of going through fromMap, always in workspace w1 and dated
// 2025-03-05 10:00. projectId and projectName stay unset unless given. Passing QString() sets an
// empty but present project id, which the filter and summary tests treat like no project.
ExpenseModel expense(const QString& id, double amount, std::optional<QString> projectId = std::nullopt,
                     const QString& category = "software", const QString& description = {},
                     const QString& payment = "Credit Card",
                     std::optional<QString> projectName = std::nullopt) {
    ExpenseModel e;
    e.id = id;
    e.workspaceId = "w1";
    e.amount = amount;
    e.projectId = std::move(projectId);
    e.projectName = std::move(projectName);
    e.category = category;
    e.description = description;
    e.paymentMethod = payment;
    e.date = QDateTime(QDate(2025, 3, 5), QTime(10, 0));
    return e;
}

// Keeps the list order, so comparing the result also checks the order that filtering returns.
QStringList ids(const QList<ExpenseModel>& list) {
    QStringList out;
    for (const auto& e : list) out << e.id;
    return out;
}

} // namespace

class TstExpenseModel : public QObject {
    Q_OBJECT
private slots:
    // A row holding only id, workspace and date must parse, with every missing field taking a
    // default instead of throwing.
    void defaults() {
        const ExpenseModel e = ExpenseModel::fromMap(row({}));
        QCOMPARE(e.category, "other");
        QCOMPARE(e.description, "");
        QCOMPARE(e.paymentMethod, "Credit Card");
        QVERIFY(!e.projectId && !e.employeeId && !e.payrollPeriod && !e.receiptUrl && !e.projectName);
        QCOMPARE(e.date.date(), QDate(2025, 3, 5));
        QCOMPARE(e.amount, 0.0);
    }

    // Numeric text is accepted as well as JSON numbers. Compare allocationItem, where a text
    // percentage is not read as a number.
    void amount_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("expected");
        QTest::newRow("integer") << "'amount':250" << 250.0;
        QTest::newRow("real") << "'amount':12.75" << 12.75;
        QTest::newRow("numeric text") << "'amount':'12.75'" << 12.75;
    }
    void amount() {
        QFETCH(QString, field);
        QFETCH(double, expected);
        QCOMPARE(ExpenseModel::fromMap(row(field)).amount, expected);
    }

    // The project name comes from the name inside the nested projects object, not from a top-level
    // field.
    void joinedProjectAndReceipt() {
        const ExpenseModel e =
            ExpenseModel::fromMap(row("'project_id':'p1','projects':{'name':'Star "
                                      "Forge'},'receipt_url':'https://x/receipts/w1/1_a.png',"
                                      "'employee_id':'m1','payroll_period':'2025-03'"));
        QCOMPARE(e.projectName, "Star Forge");
        QCOMPARE(e.receiptUrl, "https://x/receipts/w1/1_a.png");
        QCOMPARE(e.employeeId, "m1");
        QCOMPARE(e.payrollPeriod, "2025-03");
        QCOMPARE(e.withProjectName(QStringLiteral("Other")).projectName, "Other");
        // Setting another name and then restoring the original gives a model equal to the start,
        // so withProjectName changes nothing that equality compares apart from projectName.
        QCOMPARE(e.withProjectName(QStringLiteral("Other")).withProjectName(e.projectName), e);
    }

    // These rows go through json() directly rather than row(). A wrong-typed optional field must
    // throw instead of falling back to its default.
    void malformed_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("no id") << "{'workspace_id':'w1'}";
        QTest::newRow("numeric studio") << "{'id':'e1','workspace_id':4}";
        QTest::newRow("numeric project") << "{'id':'e1','workspace_id':'w1','project_id':1}";
        QTest::newRow("numeric employee") << "{'id':'e1','workspace_id':'w1','employee_id':1}";
        QTest::newRow("numeric period") << "{'id':'e1','workspace_id':'w1','payroll_period':202503}";
        QTest::newRow("numeric receipt") << "{'id':'e1','workspace_id':'w1','receipt_url':true}";
        QTest::newRow("numeric category") << "{'id':'e1','workspace_id':'w1','category':1}";
        QTest::newRow("bad date") << "{'id':'e1','workspace_id':'w1','date':'5 March'}";
        // Text that is not a number must throw, unlike the numeric text accepted in amount_data.
        QTest::newRow("amount not a number") << "{'id':'e1','workspace_id':'w1','amount':'on ikiyi'}";
        QTest::newRow("amount list") << "{'id':'e1','workspace_id':'w1','amount':[1]}";
    }
    void malformed() {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(MalformedRowError, ExpenseModel::fromMap(json(text)));
    }

    // Empty-string optionals (projectId, employeeId, payrollPeriod) and the unset receiptUrl are
    // all expected to serialise as JSON null, not as empty strings.
    void toMap() {
        ExpenseModel e = expense("e1", 99.9, QString(), "software", "Lisans");
        e.date = QDateTime(QDate(2025, 3, 5), QTime(23, 59, 59));
        e.employeeId = QString();
        e.payrollPeriod = QString();
        const QJsonObject m = e.toMap();
        // There are ten keys and no id. QJsonObject keeps its keys sorted, hence the alphabetical
        // list.
        QCOMPARE(m.size(), 10);
        QCOMPARE(m.keys(),
                 (QStringList{"amount", "category", "date", "description", "employee_id", "payment_method",
                              "payroll_period", "project_id", "receipt_url", "workspace_id"}));
        QVERIFY(m.value("project_id").isNull());
        QVERIFY(m.value("employee_id").isNull());
        QVERIFY(m.value("payroll_period").isNull());
        QVERIFY(m.value("receipt_url").isNull());
        // Only the date is written: 23:59:59 on 5 March still gives "2025-03-05", so the time of
        // day is dropped.
        QCOMPARE(m.value("date").toString(), "2025-03-05");
        QCOMPARE(m.value("amount").toDouble(), 99.9);
        e.receiptUrl = "https://x/receipts/w1/1_a.png";
        e.projectId = "p1";
        QCOMPARE(e.toMap().value("receipt_url").toString(), "https://x/receipts/w1/1_a.png");
        QCOMPARE(e.toMap().value("project_id").toString(), "p1");
    }

    // The rows cover lookup by id in any case, by label, by alias and by English name. Colours are
    // compared as plain 32-bit values.
    void findById_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<quint32>("colour");
        QTest::newRow("id") << "software"
                            << "software"
                            << "code" << 0xFF6366F1u;
        QTest::newRow("id any case") << "SOFTWARE"
                                     << "software"
                                     << "code" << 0xFF6366F1u;
        QTest::newRow("label") << "Yazılım ve Lisanslar"
                               << "software"
                               << "code" << 0xFF6366F1u;
        QTest::newRow("Maaş") << "Maaş"
                              << "salaries"
                              << "payments" << 0xFF10B981u;
        QTest::newRow("PAYROLL") << "PAYROLL"
                                 << "salaries"
                                 << "payments" << 0xFF10B981u;
        QTest::newRow("label of salaries") << "Maaş ve Personel"
                                           << "salaries"
                                           << "payments" << 0xFF10B981u;
        QTest::newRow("personel") << "personel"
                                  << "salaries"
                                  << "payments" << 0xFF10B981u;
        QTest::newRow("english alias") << "Art & Assets"
                                       << "art_assets"
                                       << "palette" << 0xFFEC4899u;
        QTest::newRow("marketing & pr") << "Marketing & PR"
                                        << "marketing"
                                        << "campaign" << 0xFFF59E0Bu;
        QTest::newRow("other") << "other"
                               << "other"
                               << "more_horiz" << 0xFF6B7280u;
        QTest::newRow("other expenses") << "Other Expenses"
                                        << "other"
                                        << "more_horiz" << 0xFF6B7280u;
        // Unknown and empty values resolve to a fallback whose id is "other" but whose icon and
        // colour differ from the "other" table row above. The fallback is therefore a separate
        // entry that shares that id.
        QTest::newRow("unknown") << "travel"
                                 << "other"
                                 << "receipt" << 0xFF64748Bu;
        QTest::newRow("empty") << ""
                               << "other"
                               << "receipt" << 0xFF64748Bu;
    }
    void findById() {
        QFETCH(QString, value);
        QFETCH(QString, id);
        QFETCH(QString, icon);
        QFETCH(quint32, colour);
        const ExpenseCategory& c = ExpenseCategory::findById(value);
        QCOMPARE(c.id, id);
        QCOMPARE(c.icon, icon);
        QCOMPARE(c.color, colour);
    }

    // The table holds ten categories in this fixed order, ending with other.
    void categoryTable() {
        const auto& all = ExpenseCategory::all();
        QCOMPARE(all.size(), 10);
        QStringList order;
        for (const auto& c : all) order << c.id;
        QCOMPARE(order, (QStringList{"software", "art_assets", "audio_music", "hardware", "marketing",
                                     "salaries", "contractors", "legal_admin", "office_overhead", "other"}));
        QCOMPARE(ExpenseCategory::fallback().label, "Diğer Giderler");
    }

    // An expense counts as salary when its category id is salaries in any case, or when an
    // employee id or a payroll period is present. Any one of these is enough.
    void isSalary_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("employee"); // "-" for none
        QTest::addColumn<QString>("period");   // "-" for none
        QTest::addColumn<bool>("salary");
        QTest::newRow("salaries") << "salaries"
                                  << "-"
                                  << "-" << true;
        QTest::newRow("SALARIES") << "SALARIES"
                                  << "-"
                                  << "-" << true;
        QTest::newRow("employee") << "software"
                                  << "m1"
                                  << "-" << true;
        QTest::newRow("period") << "software"
                                << "-"
                                << "2025-03" << true;
        // isSalary does not resolve aliases the way findById does, so this alias alone does not
        // make an expense a salary.
        QTest::newRow("alias is not enough") << "maaş"
                                             << "-"
                                             << "-" << false;
        QTest::newRow("plain") << "software"
                               << "-"
                               << "-" << false;
    }
    void isSalary() {
        QFETCH(QString, category);
        QFETCH(QString, employee);
        QFETCH(QString, period);
        QFETCH(bool, salary);
        // The category goes into the model unchanged. Employee and period are set only when the
        // row gives a value other than "-".
        ExpenseModel e = expense("e", 1, std::nullopt, category);
        if (employee != u"-") e.employeeId = employee;
        if (period != u"-") e.payrollPeriod = period;
        QCOMPARE(e.isSalary(), salary);
    }

    // Stored values map to display labels whatever their case. A value outside the known set, such
    // as Papara, comes back unchanged.
    void paymentMethodLabel_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("label");
        QTest::newRow("credit card") << "Credit Card"
                                     << "Kredi Kartı";
        QTest::newRow("bank") << "BANK TRANSFER"
                              << "Banka Havalesi / EFT";
        QTest::newRow("paypal") << "paypal"
                                << "PayPal";
        QTest::newRow("cash") << "Cash / Personal"
                              << "Nakit / Şahsi";
        QTest::newRow("crypto") << "Crypto"
                                << "Kripto";
        QTest::newRow("other") << "Other"
                               << "Diğer";
        QTest::newRow("custom") << "Papara"
                                << "Papara";
    }
    void paymentMethodLabel() {
        QFETCH(QString, stored);
        QFETCH(QString, label);
        QCOMPARE(paymentMethodLabelTr(stored), label);
    }

    // A missing or non-numeric percentage becomes 100, and a missing project id becomes an empty
    // string. Percentages are not clamped, so 250 is kept.
    void allocationItem_data() {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("project");
        QTest::addColumn<double>("percentage");
        QTest::newRow("both") << "{'project_id':'p1','percentage':40}"
                              << "p1" << 40.0;
        QTest::newRow("no percentage") << "{'project_id':'p1'}"
                                       << "p1" << 100.0;
        QTest::newRow("text percentage") << "{'project_id':'p1','percentage':'40'}"
                                         << "p1" << 100.0;
        QTest::newRow("no project") << "{'percentage':12.5}"
                                    << "" << 12.5;
        QTest::newRow("unbounded") << "{'project_id':'p','percentage':250}"
                                   << "p" << 250.0;
    }
    void allocationItem() {
        QFETCH(QString, map);
        QFETCH(QString, project);
        QFETCH(double, percentage);
        const auto item = ProjectAllocationItem::fromMap(json(map));
        QCOMPARE(item.projectId, project);
        QCOMPARE(item.percentage, percentage);
        // toMap writes both keys back with the values read, including defaulted ones:
        // {'project_id':'p1'} gives percentage 100 in the output.
        QCOMPARE(item.toMap(), (QJsonObject{{"project_id", project}, {"percentage", percentage}}));
    }

    // The list built in filter() has four expenses in w1 plus one in w2, which every row expects
    // to be dropped. The query is matched case-insensitively against the description, the stored
    // payment method, the category label and the project name.
    void filter_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("category"); // "-" for none
        QTest::addColumn<QString>("project");  // "-" for none
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing") << ""
                                 << "-"
                                 << "-" << QStringList{"a", "b", "c", "d"};
        // The __general__ project keeps a (projectId unset) and c (projectId set to an empty
        // string).
        QTest::newRow("general keeps null and empty") << ""
                                                      << "-"
                                                      << "__general__" << QStringList{"a", "c"};
        QTest::newRow("project exact") << ""
                                       << "-"
                                       << "p1" << QStringList{"b"};
        QTest::newRow("category any case") << ""
                                           << "SOFTWARE"
                                           << "-" << QStringList{"a", "b"};
        // Payment methods match by stored value: a and b hold Credit Card, c holds credit card,
        // and d holds PayPal.
        QTest::newRow("stored payment id") << "credit"
                                           << "-"
                                           << "-" << QStringList{"a", "b", "c"};
        // The display label of a payment method is not searched.
        QTest::newRow("not its label") << "kredi"
                                       << "-"
                                       << "-" << QStringList{};
        QTest::newRow("dotted capital I is not folded to i") << "LİSANS"
                                                             << "-"
                                                             << "-" << QStringList{};
        QTest::newRow("description lower") << "unity"
                                           << "-"
                                           << "-" << QStringList{"a"};
        // Matches d through the label of its marketing category, not through its stored id.
        QTest::newRow("category label") << "pazarlama"
                                        << "-"
                                        << "-" << QStringList{"d"};
        // Two texts joined together into one query match no expense, because each text is matched
        // on its own.
        QTest::newRow("not across two texts") << "lisansıyazılım"
                                              << "-"
                                              << "-" << QStringList{};
        QTest::newRow("project name") << "forge"
                                      << "-"
                                      << "-" << QStringList{"b"};
    }
    void filter() {
        QFETCH(QString, query);
        QFETCH(QString, category);
        QFETCH(QString, project);
        QFETCH(QStringList, expected);
        QList<ExpenseModel> list = {
            expense("a", 10, std::nullopt, "software", "Unity lisansı"),
            expense("b", 20, QStringLiteral("p1"), "Software", "", "Credit Card",
                    QStringLiteral("Star Forge")),
            expense("c", 30, QString(), "hardware", "Ekran", "credit card"),
            expense("d", 40, QStringLiteral("p2"), "marketing", "", "PayPal"),
        };
        // Has the same fields as a but lives in workspace w2. filterExpenses is given w1, so x
        // must never appear.
        ExpenseModel foreign = expense("x", 5);
        foreign.workspaceId = "w2";
        list << foreign;
        ExpenseFilter f;
        f.query = query;
        if (category != u"-") f.category = category;
        if (project != u"-") f.project = project;
        QCOMPARE(ids(filterExpenses(list, "w1", f)), expected);
    }

    void searchIndexKeepsItsList() {
        const QList<ExpenseModel> list = {expense("a", 10, std::nullopt, "software", "Unity lisansı"),
                                          expense("b", 20, QStringLiteral("p1"), "Marketing", "Fragman")};
        const ExpenseSearchIndex index(list);
        // Everything passes: the same list, not a copy.
        QCOMPARE(filterExpenses(index, "w1", {}).constData(), list.constData());
        QCOMPARE(filterExpenses(index, "w1", {"LİSANS", std::nullopt, std::nullopt}), QList<ExpenseModel>{});
        // A copy finds the same.
        const ExpenseSearchIndex copy = index;
        QCOMPARE(ids(filterExpenses(index, "w1", {"fragman", QStringLiteral("MARKETING"), std::nullopt})),
                 QStringList{"b"});
        QCOMPARE(ids(filterExpenses(copy, "w1", {"unity", std::nullopt, std::nullopt})), QStringList{"a"});
        // Equal means the same list: an equal list elsewhere is another index.
        QVERIFY(copy == index);
        // The iterator constructor gives the new list its own buffer, so this index is unequal
        // even though the elements match.
        QVERIFY(!(ExpenseSearchIndex(QList<ExpenseModel>(list.begin(), list.end())) == index));
        // Two default-constructed indexes compare equal.
        QVERIFY(ExpenseSearchIndex() == ExpenseSearchIndex());
    }

    void searchTextsStayWithTheirExpense() {
        // Lower-casing lengthens "İ" to two characters, and a stored text may hold the
        // character that closes an expense's texts: neither shifts a match to a neighbour.
        const ExpenseSearchIndex index(
            {expense("a", 1, std::nullopt, "other", QString::fromUtf8("İZMİR\u001eofis")),
             expense("b", 2, std::nullopt, "other", "Fragman"),
             expense("c", 3, std::nullopt, "other", "Ekran")});
        const auto found = [&](const QString& q) {
            return ids(filterExpenses(index, "w1", {q, std::nullopt, std::nullopt}));
        };
        QCOMPARE(found("ofis"), QStringList{"a"});
        QCOMPARE(found("fragman"), QStringList{"b"});
        QCOMPARE(found("ekran"), QStringList{"c"});
        // The query is the two-character lower-case form of each İ. The match still lands on a and
        // does not shift to b.
        QCOMPARE(found(QString::fromUtf8("i\u0307zmi\u0307r")), QStringList{"a"});
        // A query holding only the 0x1E character matches nothing, even though a's description
        // contains it.
        QCOMPARE(found(QString(QChar(0x1E))), QStringList{});
    }

    // An empty list gives default-constructed stats. In the second call, projectAmount takes b's
    // 20. generalAmount takes a's 10 (no project) plus c's 30.5 (empty project id), giving 40.5.
    // totalAmount is 60.5.
    void summary() {
        QCOMPARE(ExpenseSummaryStats::of({}), ExpenseSummaryStats{});
        const auto s = ExpenseSummaryStats::of(
            {expense("a", 10), expense("b", 20, QStringLiteral("p1")), expense("c", 30.5, QString())});
        QCOMPARE(s.totalAmount, 60.5);
        QCOMPARE(s.projectAmount, 20.0);
        QCOMPARE(s.generalAmount, 40.5);
        QCOMPARE(s.count, 3);
    }
};

// Runs the tests without a GUI application. The included moc file supplies the Q_OBJECT code for a
// class defined in a .cpp file.
QTEST_GUILESS_MAIN(TstExpenseModel)
#include "tst_expense_model.moc"
