/*
 * Exercises the employee domain layer: reading rows into EmployeeModel and writing them back,
 * attaching separately stored bank details, classifying employment type, department and status,
 * summarising and filtering staff lists, and building payroll expenses. The json and row helpers
 * turn single-quoted literals into objects. The employee helper builds models with chosen pay,
 * status and project, so each slot can state its expected numbers directly. Each `_data` slot
 * fills a table whose columns the matching test fetches by name, and the test runs once per row.
 */
#include "core/records/row_reader.h"
#include "features/employees/domain/employee_model.h"
#include "features/employees/domain/employee_tables.h"
#include "features/employees/domain/payroll.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace nv;

namespace {

// Single quotes are swapped for double quotes before parsing, so literals need no escaping; a side
// effect is that no test value can contain an apostrophe. A parse error stops the whole run
// through qFatal, so a typo cannot pass silently as an empty object.
QJsonObject json(const QString& text) {
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8().replace('\'', '"'), &e);
    if (e.error != QJsonParseError::NoError) qFatal("bad test json: %s", qPrintable(text));
    return d.object();
}

// Builds the smallest row fromMap accepts, with id, workspace_id and hire_date, and appends extra
// fields after a comma. An empty extra gives just those three fields, which the defaults test
// relies on.
QJsonObject row(const QString& extra) {
    QString body = QStringLiteral("{'id':'m1','workspace_id':'w1','hire_date':'2024-05-01'");
    if (!extra.isEmpty()) body += u',' + extra;
    return json(body + u'}');
}

// Builds the model directly instead of through fromMap, so fields not set here keep the struct's
// own defaults. The generated name "Çalışan <id>" is what the filter test's name query searches
// for.
EmployeeModel employee(const QString& id, double salary, double employer, const QString& status = "active",
                       bool overhead = true, std::optional<QString> project = std::nullopt) {
    EmployeeModel e;
    e.id = id;
    e.workspaceId = "w1";
    e.fullName = QStringLiteral("Çalışan %1").arg(id);
    e.baseSalary = salary;
    e.employerCost = employer;
    e.status = status;
    e.isStudioOverhead = overhead;
    e.primaryProjectId = std::move(project);
    return e;
}

// Keeps the ids in list order, so comparisons check both which employees were returned and the
// order they came back in.
QStringList ids(const QList<EmployeeModel>& list) {
    QStringList out;
    for (const auto& e : list) out << e.id;
    return out;
}

} // namespace

class TstEmployeeModel : public QObject {
    Q_OBJECT
private slots:
    // With only id, workspace and hire date present, every other field takes a fixed default and
    // all optional fields stay empty. The date-only hire_date text becomes a QDateTime on that
    // same day.
    void defaults() {
        const EmployeeModel e = EmployeeModel::fromMap(row({}));
        QCOMPARE(e.fullName, "İsimsiz Çalışan");
        QCOMPARE(e.roleTitle, "Geliştirici");
        QCOMPARE(e.department, "Engineering");
        QCOMPARE(e.employmentType, "full_time");
        QCOMPARE(e.currencyCode, "USD");
        QVERIFY(e.isStudioOverhead);
        QCOMPARE(e.paymentDay, 1);
        QCOMPARE(e.paymentMethod, "Bank Transfer");
        QCOMPARE(e.status, "active");
        QVERIFY(e.projectAllocations.isEmpty());
        QVERIFY(!e.terminationDate && !e.iban && !e.notes && !e.linkedUserId && !e.primaryProjectId);
        QCOMPARE(e.hireDate.date(), QDate(2024, 5, 1));
    }

    // payment_day takes a JSON number and truncates any fraction, so 15.7 gives 15, while a string
    // falls back to the default 1. base_salary, by contrast, accepts numeric text, so "4500.50"
    // gives 4500.5. project_allocations that is not an array gives no entries, and in a mixed
    // array only the object entries count: two of the four here.
    void fields_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("paymentDay");
        QTest::addColumn<double>("salary");
        QTest::addColumn<int>("allocations");
        QTest::newRow("payment day real") << "'payment_day':15.0" << 15 << 0.0 << 0;
        QTest::newRow("payment day fraction") << "'payment_day':15.7" << 15 << 0.0 << 0;
        QTest::newRow("payment day text") << "'payment_day':'15'" << 1 << 0.0 << 0;
        QTest::newRow("salary text") << "'base_salary':'4500.50'" << 1 << 4500.5 << 0;
        QTest::newRow("salary integer") << "'base_salary':4500" << 1 << 4500.0 << 0;
        QTest::newRow("allocations text") << "'project_allocations':'p1'" << 1 << 0.0 << 0;
        QTest::newRow("allocations mixed")
            << "'project_allocations':[{'project_id':'p1','percentage':40},3,'x',{'project_id':'p2'}]" << 1
            << 0.0 << 2;
    }
    void fields() {
        QFETCH(QString, field);
        QFETCH(int, paymentDay);
        QFETCH(double, salary);
        QFETCH(int, allocations);
        // Rows that leave a column out expect that column's default: payment day 1, salary 0 and
        // no allocations.
        const EmployeeModel e = EmployeeModel::fromMap(row(field));
        QCOMPARE(e.paymentDay, paymentDay);
        QCOMPARE(e.baseSalary, salary);
        QCOMPARE(e.projectAllocations.size(), allocations);
    }

    // An allocation without a percentage gets 100, and entries keep their input order.
    void allocationsKeepTheirShares() {
        const EmployeeModel e = EmployeeModel::fromMap(
            row("'project_allocations':[{'project_id':'p1','percentage':40},{'project_id':'p2'}]"));
        QCOMPARE(e.projectAllocations.at(0), (ProjectAllocationItem{"p1", 40}));
        QCOMPARE(e.projectAllocations.at(1), (ProjectAllocationItem{"p2", 100}));
    }

    // Every row here must make fromMap throw MalformedRowError. The causes are a missing
    // workspace_id, a wrong JSON type for a boolean or text field, an unparseable date such as
    // month 13, and salary or cost text that is not a finite number. This differs from
    // payment_day, where text falls back quietly.
    void malformed_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("no studio") << "{'id':'m1'}";
        QTest::newRow("overhead text") << "{'id':'m1','workspace_id':'w1','is_studio_overhead':'yes'}";
        QTest::newRow("numeric name") << "{'id':'m1','workspace_id':'w1','full_name':1}";
        QTest::newRow("bad termination") << "{'id':'m1','workspace_id':'w1','termination_date':'soon'}";
        QTest::newRow("bad hire date") << "{'id':'m1','workspace_id':'w1','hire_date':'2024-13-01'}";
        QTest::newRow("salary NaN") << "{'id':'m1','workspace_id':'w1','base_salary':'NaN'}";
        QTest::newRow("cost not a number") << "{'id':'m1','workspace_id':'w1','employer_cost':'yok'}";
    }
    void malformed() {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(MalformedRowError, EmployeeModel::fromMap(json(text)));
    }

    // IBAN and notes live in their own rows, readable by team managers only, and are
    // attached to the employees by id; written back as one row per employee.
    void bankDetailsAttachedById() {
        // The first employee has no matching details row. The row for id "gone" matches no
        // employee, so it is dropped and the result keeps the staff list's size and order.
        const QList<EmployeeModel> staff{EmployeeModel::fromMap(row("'full_name':'Ada'")),
                                         EmployeeModel::fromMap(json("{'id':'m2','workspace_id':'w1'}"))};
        const QList<EmployeeBankDetails> details{
            EmployeeBankDetails::fromMap(json("{'id':'m2','workspace_id':'w1','iban':'TR33','notes':null}")),
            EmployeeBankDetails::fromMap(json("{'id':'gone','workspace_id':'w1','iban':'TR99'}"))};
        const QList<EmployeeModel> out = withBankDetails(staff, details);
        QCOMPARE(out.size(), 2);
        QCOMPARE(out.at(0).fullName, "Ada");
        // An employee with no matching row ends with both iban and notes empty.
        QVERIFY(!out.at(0).iban && !out.at(0).notes);
        QCOMPARE(out.at(1).iban, std::optional<QString>("TR33"));
        // A JSON null for notes gives an empty optional, not an empty string.
        QVERIFY(!out.at(1).notes);
        // A member without the right gets no rows: nobody's details, and none kept from before.
        QVERIFY(!withBankDetails(out, {}).at(1).iban);

        // hasBankDetails is true once either field is set. bankDetailsMap writes id and
        // workspace_id next to the two detail fields, so the row can be matched back to its
        // employee.
        EmployeeModel e = out.at(1);
        e.notes = QStringLiteral("Yarı zamanlı");
        QVERIFY(e.hasBankDetails());
        QCOMPARE(
            e.bankDetailsMap(),
            QJsonObject({{"id", "m2"}, {"workspace_id", "w1"}, {"iban", "TR33"}, {"notes", "Yarı zamanlı"}}));
        e.iban.reset();
        e.notes.reset();
        QVERIFY(!e.hasBankDetails());
        // value() on a missing key returns an undefined value, not null. So this check shows that
        // both keys are still written, with null values, after the details are cleared.
        QVERIFY(e.bankDetailsMap().value("iban").isNull() && e.bankDetailsMap().value("notes").isNull());
    }

    // The details row needs both id and workspace_id, and iban and notes must be text or null; a
    // number or an array throws.
    void bankDetailsMalformed_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("no id") << "{'workspace_id':'w1','iban':'TR33'}";
        QTest::newRow("no studio") << "{'id':'m1','iban':'TR33'}";
        QTest::newRow("numeric iban") << "{'id':'m1','workspace_id':'w1','iban':123}";
        QTest::newRow("list of notes") << "{'id':'m1','workspace_id':'w1','notes':['a']}";
    }
    void bankDetailsMalformed() {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(MalformedRowError, EmployeeBankDetails::fromMap(json(text)));
    }

    void toMap() {
        // The iban in this input row is not taken into the model, as the later check on e.iban
        // shows. The empty-string ids come out of toMap as null.
        EmployeeModel e = EmployeeModel::fromMap(
            row("'full_name':'Ayşe Örnek','primary_project_id':'','termination_date':null,"
                "'project_allocations':[{'project_id':'p1','percentage':60}],'payment_day':28,"
                "'base_salary':3000,'employer_cost':750,'iban':'TR00','linked_user_id':''"));
        // The late-evening time shows that toMap writes only the calendar date of hire_date, with
        // no time and no shift to another day.
        e.hireDate = QDateTime(QDate(2024, 5, 1), QTime(23, 30));
        const QJsonObject m = e.toMap();
        // The written map holds 17 keys and leaves out id and created_at.
        QCOMPARE(m.size(), 17);
        QVERIFY(!m.contains("id"));
        QVERIFY(!m.contains("created_at"));
        // Bank details are not columns of the employee's row (everyone reads it).
        QVERIFY(!m.contains("iban") && !m.contains("notes"));
        QVERIFY(!e.iban);
        QVERIFY(m.value("primary_project_id").isNull());
        QVERIFY(m.value("linked_user_id").isNull());
        QVERIFY(m.value("termination_date").isNull());
        QCOMPARE(m.value("hire_date").toString(), "2024-05-01");
        QCOMPARE(m.value("payment_day").toInt(), 28);
        QCOMPARE(m.value("full_name").toString(), "Ayşe Örnek");
        QCOMPARE(m.value("project_allocations").toArray().first().toObject().value("percentage").toDouble(),
                 60.0);
        // A termination date is also written as date only. totalMonthlyCost adds base salary and
        // employer cost: 3000 + 750 = 3750.
        e.terminationDate = QDateTime(QDate(2025, 1, 31), QTime(9, 0));
        QCOMPARE(e.toMap().value("termination_date").toString(), "2025-01-31");
        QCOMPARE(e.totalMonthlyCost(), 3750.0);
    }

    // fromId matches ids regardless of case. A display label such as "Tam Zamanlı", or an unknown
    // id such as "seasonal", falls back to full_time.
    void employmentType_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("id");
        QTest::newRow("FULL_TIME") << "FULL_TIME"
                                   << "full_time";
        QTest::newRow("label is not matched") << "Tam Zamanlı"
                                              << "full_time";
        QTest::newRow("contractor") << "contractor"
                                    << "contractor";
        QTest::newRow("Intern") << "Intern"
                                << "intern";
        QTest::newRow("part_time") << "part_time"
                                   << "part_time";
        QTest::newRow("custom") << "seasonal"
                                << "full_time";
    }
    void employmentType() {
        QFETCH(QString, value);
        QFETCH(QString, id);
        QCOMPARE(EmploymentType::fromId(value).id, id);
    }

    // Departments match either the id regardless of case or a display label; "ses & müzik" still
    // finds Audio. Anything unmatched becomes Other.
    void department_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("id");
        QTest::newRow("label lower-cased") << "ses & müzik"
                                           << "Audio";
        QTest::newRow("engineering") << "engineering"
                                     << "Engineering";
        QTest::newRow("Art") << "Art"
                             << "Art";
        QTest::newRow("label") << "Oyun Tasarımı"
                               << "Design";
        QTest::newRow("unknown") << "QA"
                                 << "Other";
    }
    void department() {
        QFETCH(QString, value);
        QFETCH(QString, id);
        QCOMPARE(EmployeeDepartment::fromId(value).id, id);
    }

    // Status is compared regardless of case. An unrecognised status gets the same badge as
    // terminated and counts as inactive, and only active counts as active.
    void statusBadge_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("colour");
        QTest::addColumn<bool>("active");
        QTest::newRow("active") << "active"
                                << "Aktif" << 0xFF059669u << true;
        QTest::newRow("Active") << "Active"
                                << "Aktif" << 0xFF059669u << true;
        QTest::newRow("on_leave") << "on_leave"
                                  << "İzinli" << 0xFFD97706u << false;
        QTest::newRow("terminated") << "terminated"
                                    << "Ayrıldı" << 0xFF64748Bu << false;
        QTest::newRow("unknown") << "sabbatical"
                                 << "Ayrıldı" << 0xFF64748Bu << false;
    }
    void statusBadge() {
        QFETCH(QString, status);
        QFETCH(QString, text);
        QFETCH(quint32, colour);
        QFETCH(bool, active);
        QCOMPARE(employeeStatusBadge(status).text, text);
        QCOMPARE(employeeStatusBadge(status).textColor, colour);
        QCOMPARE(employee("x", 0, 0, status).isActive(), active);
    }

    void summary() {
        const QList<EmployeeModel> list = {
            employee("a", 1000, 250),                                        // overhead
            employee("b", 2000, 500, "Active", false, QStringLiteral("p1")), // project
            employee("c", 3000, 0, "active", false),                         // no project: overhead
            employee("d", 9000, 9000, "terminated", false, QStringLiteral("p1")),
            employee("e", 500, 0, "on_leave"),
        };
        // Traced: active employees are a, b and c, since d is terminated and e is on leave. Their
        // monthly cost is 1250 + 2500 + 3000 = 6750. Only b is a non-overhead employee with a
        // project, so project cost is 2500. c is not overhead but has no project, so it joins a in
        // overhead: 1250 + 3000 = 4250. An empty list gives default stats.
        const auto s = EmployeeSummaryStats::of(list);
        QCOMPARE(s.totalCount, 5);
        QCOMPARE(s.activeCount, 3);
        QCOMPARE(s.activeMonthlyCost, 6750.0);
        QCOMPARE(s.projectCost, 2500.0);
        QCOMPARE(s.overheadCost, 4250.0);
        QCOMPARE(EmployeeSummaryStats::of({}), EmployeeSummaryStats{});
    }

    // "-" leaves that filter field unset. Department, type and status match regardless of case, so
    // "ACTIVE" keeps a and b and "ART" keeps b. The query searches name, role title and project
    // name regardless of case, including Turkish letters. "görsel" matches nothing, because the
    // department is searched by its id and not its label.
    void filter_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("department"); // "-" none
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing") << ""
                                 << "-"
                                 << "-"
                                 << "-" << QStringList{"a", "b", "c"};
        QTest::newRow("department id any case") << ""
                                                << "ART"
                                                << "-"
                                                << "-" << QStringList{"b"};
        QTest::newRow("type") << ""
                              << "-"
                              << "Contractor"
                              << "-" << QStringList{"c"};
        QTest::newRow("status") << ""
                                << "-"
                                << "-"
                                << "ACTIVE" << QStringList{"a", "b"};
        QTest::newRow("title") << "artist"
                               << "-"
                               << "-"
                               << "-" << QStringList{"b"};
        QTest::newRow("department id, not label") << "görsel"
                                                  << "-"
                                                  << "-"
                                                  << "-" << QStringList{};
        QTest::newRow("project name") << "forge"
                                      << "-"
                                      << "-"
                                      << "-" << QStringList{"c"};
        QTest::newRow("name") << "çalışan a"
                              << "-"
                              << "-"
                              << "-" << QStringList{"a"};
    }
    void filter() {
        QFETCH(QString, query);
        QFETCH(QString, department);
        QFETCH(QString, type);
        QFETCH(QString, status);
        QFETCH(QStringList, expected);
        EmployeeModel a = employee("a", 1, 0);
        EmployeeModel b = employee("b", 1, 0, "Active");
        b.department = "Art";
        b.roleTitle = "3D Artist";
        EmployeeModel c = employee("c", 1, 0, "on_leave", false, QStringLiteral("p1"));
        c.employmentType = "contractor";
        c.projectName = "Star Forge";
        EmployeeFilter f;
        f.query = query;
        if (department != u"-") f.department = department;
        if (type != u"-") f.employmentType = type;
        if (status != u"-") f.status = status;
        // filterEmployees keeps the input order of the employees it returns.
        QCOMPARE(ids(filterEmployees({a, b, c}, f)), expected);
    }

    // periodOf moves any date to the first of its month; 31 January stays in January. periodKey
    // gives "yyyy-MM" whether it is given the first or any other day. The display text uses
    // Turkish month names.
    void payrollPeriod_data() {
        QTest::addColumn<QDate>("chosen");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("display");
        QTest::newRow("31 January") << QDate(2025, 1, 31) << "2025-01"
                                    << "Ocak 2025";
        QTest::newRow("March") << QDate(2025, 3, 15) << "2025-03"
                               << "Mart 2025";
        QTest::newRow("December") << QDate(2024, 12, 1) << "2024-12"
                                  << "Aralık 2024";
    }
    void payrollPeriod() {
        QFETCH(QDate, chosen);
        QFETCH(QString, key);
        QFETCH(QString, display);
        const QDate period = payroll::periodOf(chosen);
        QCOMPARE(period.day(), 1);
        QCOMPARE(period.month(), chosen.month());
        QCOMPARE(payroll::periodKey(period), key);
        QCOMPARE(payroll::periodKey(chosen), key);
        QCOMPARE(payroll::periodDisplayText(period), display);
    }

    // The expense gets a project only when the employee is not overhead and has a primary project.
    // An overhead employee's project is ignored.
    void payrollExpense_data() {
        QTest::addColumn<bool>("overhead");
        QTest::addColumn<QString>("project");  // "-" none
        QTest::addColumn<QString>("expected"); // "-" none
        QTest::newRow("overhead with a project") << true << "p1"
                                                 << "-";
        QTest::newRow("project cost without project") << false << "-"
                                                      << "-";
        QTest::newRow("project cost") << false << "p1"
                                      << "p1";
        QTest::newRow("overhead") << true << "-"
                                  << "-";
    }
    void payrollExpense() {
        QFETCH(bool, overhead);
        QFETCH(QString, project);
        QFETCH(QString, expected);
        EmployeeModel e = employee("m7", 1000, 250, "active", overhead,
                                   project == u"-" ? std::nullopt : std::optional(project));
        e.fullName = "Ayşe Örnek";
        e.roleTitle = "Teknik Sanatçı";
        e.paymentMethod = "PayPal";
        e.currencyCode = "EUR";
        // Traced: amount = 1000 + 250 = 1250. The id stays empty. The description combines period,
        // name and title, and toMap writes the given date without its time.
        const ExpenseModel x =
            payroll::expenseFor(e, "w1", "2025-01", QDateTime(QDate(2025, 1, 31), QTime(16, 45)));
        QCOMPARE(x.projectId.value_or("-"), expected);
        QCOMPARE(x.id, "");
        QCOMPARE(x.workspaceId, "w1");
        QCOMPARE(x.employeeId, "m7");
        QCOMPARE(x.payrollPeriod, "2025-01");
        QCOMPARE(x.amount, 1250.0);
        QCOMPARE(x.category, "salaries");
        QCOMPARE(x.description, "Maaş Bordrosu (2025-01) - Ayşe Örnek (Teknik Sanatçı)");
        QCOMPARE(x.paymentMethod, "PayPal");
        QVERIFY(!x.receiptUrl);
        QVERIFY(x.isSalary());
        QCOMPARE(x.toMap().value("date").toString(), "2025-01-31");
    }

    // unpaid drops the employees whose ids are in the paid set and keeps the order of the rest. An
    // empty set returns everyone, and a full set returns nothing.
    void payrollSkipsThePaid() {
        const QList<EmployeeModel> staff = {employee("a", 1, 0), employee("b", 2, 0), employee("c", 3, 0)};
        QCOMPARE(ids(payroll::unpaid(staff, {"b"})), (QStringList{"a", "c"}));
        QCOMPARE(ids(payroll::unpaid(staff, {})), (QStringList{"a", "b", "c"}));
        QVERIFY(payroll::unpaid(staff, {"a", "b", "c"}).isEmpty());
        // The total shown counts the paid ones too.
        QCOMPARE(payroll::totalPayrollSum(staff), 6.0);
    }
};

// QTEST_GUILESS_MAIN runs the slots with a QCoreApplication. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TstEmployeeModel)
#include "tst_employee_model.moc"
