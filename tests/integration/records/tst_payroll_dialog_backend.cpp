// The payroll run dialog against the local backend: a run writes the month's salary
// expenses (seen by another client's live list), a repeat run shows the amber text, a
// viewer's run is refused and shows the red one.
#include "records_fixture.h"

#include "core/config/app_theme.h"
#include "core/widgets/spinner_button.h"
#include "features/employees/presentation/widgets/payroll_run_dialog.h"

#include <QApplication>
#include <QLabel>

using namespace nv;
using namespace records_test;

class TstPayrollDialogBackend : public QObject {
    Q_OBJECT

    std::unique_ptr<Actor> owner;
    std::unique_ptr<Actor> watcher; // the owner on another machine
    std::unique_ptr<Actor> viewer;
    QString ownerEmail = uniqueEmail("payroll-owner");
    QString viewerEmail = uniqueEmail("payroll-viewer");
    QString studio;
    std::unique_ptr<QWidget> host; // the window behind the dialogs (their notices land here)

    // Opens the dialog for `who`, picks the date and confirms; answers the dialog (alive
    // when it stayed open) once the run has finished.
    QPointer<PayrollRunDialog> runFrom(Actor& who, const QList<EmployeeModel>& staff, QDate date,
                                       bool* closed) {
        PayrollRunDialog::Sources src;
        src.studio = &who.workspace.currentWorkspace;
        auto* actions = &who.employeeActions;
        src.run = [actions](QList<EmployeeModel> e, QDateTime d, QString k, QString s) {
            return actions->runMonthlyPayroll(std::move(e), std::move(d), std::move(k), std::move(s));
        };
        auto* d = new PayrollRunDialog(src, staff, host.get());
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->show();
        d->setExpenseDate(QDateTime(date, QTime(10, 0)));
        QPointer<PayrollRunDialog> guard(d);
        *closed = wait(d->submit());
        return guard;
    }
    QStringList notices() const {
        QStringList out;
        for (QWidget* w : host->findChildren<QWidget*>(QStringLiteral("notice")))
            if (!w->isHidden()) out << w->findChild<QLabel*>(QStringLiteral("noticeText"))->text();
        return out;
    }
    int salaryRows(const QString& period) const {
        return int(serviceSelect("expenses", "select=id&category=eq.salaries&payroll_period=eq." + period +
                                                 "&workspace_id=eq." + studio)
                       .size());
    }

private slots:
    void initTestCase() {
        AppTheme::apply(*qApp);
        QVERIFY2(loadBackendEnv(), "NV_BACKEND_ENV must name the local backend's environment file");
        QVERIFY(
            !seedUser(ownerEmail, kPassword, {{"studio_name", "Payroll Studio"}, {"currency_code", "EUR"}})
                 .isEmpty());
        const QString viewerId = seedUser(viewerEmail, kPassword, {{"has_invite", "true"}});
        QVERIFY(!viewerId.isEmpty());
        owner = std::make_unique<Actor>();
        QVERIFY(owner->signIn(ownerEmail));
        studio = owner->studioId.get();
        seedRow("workspace_members", {{"workspace_id", studio}, {"user_id", viewerId}, {"role", "viewer"}});
        watcher = std::make_unique<Actor>();
        QVERIFY(watcher->signIn(ownerEmail));
        viewer = std::make_unique<Actor>();
        QVERIFY(viewer->signIn(viewerEmail));
        QCOMPARE(viewer->studioId.get(), studio);
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        host->show();
    }
    void cleanupTestCase() { host.reset(); }

    void run_repeat_and_refusal() {
        for (int i = 0; i < 2; ++i) {
            EmployeeModel e;
            e.workspaceId = studio;
            e.fullName = QStringLiteral("Maaşlı %1").arg(i);
            e.roleTitle = "Sanatçı";
            e.baseSalary = 2000 + i;
            e.employerCost = 500;
            e.hireDate = QDateTime::currentDateTime();
            QVERIFY(wait(owner->employeeActions.createEmployee(e)));
        }
        QVERIFY(waitList(owner->employees.rawEmployees.list, [](const auto& l) { return l.size() == 2; }));
        const QList<EmployeeModel> staff = *owner->employees.rawEmployees.list.peek().value();

        // The first run writes both salaries and closes with the green notice.
        bool closed = false;
        QPointer<PayrollRunDialog> first = runFrom(*owner, staff, QDate(2025, 4, 30), &closed);
        QVERIFY2(closed, qPrintable(owner->employeeActions.status.get().error));
        QVERIFY(QTest::qWaitFor([&] { return !first || !first->isVisible(); }));
        QCOMPARE(
            notices(),
            QStringList{"Nisan 2025 ayı için 2 personelin maaşı Harcamalar listesine başarıyla eklendi."});
        QCOMPARE(salaryRows("2025-04"), 2);
        // Another client's expenses list receives them.
        QVERIFY(waitList(watcher->expenses.rawExpenses.list, [](const QList<ExpenseModel>& l) {
            int n = 0;
            for (const ExpenseModel& x : l)
                if (x.payrollPeriod == QStringLiteral("2025-04") && x.category == "salaries" &&
                    x.date.date() == QDate(2025, 4, 30))
                    ++n;
            return n == 2;
        }));

        // The same month again: the dialog stays open with the amber text; nothing new.
        QPointer<PayrollRunDialog> again = runFrom(*owner, staff, QDate(2025, 4, 12), &closed);
        QVERIFY(!closed);
        QVERIFY(again && again->isVisible());
        QCOMPARE(again->outcome(), PayrollRunDialog::Outcome::AlreadyPaid);
        QCOMPARE(again->outcomeLabel()->text(),
                 QStringLiteral("Nisan 2025 ayı için maaşlar daha önce zaten işlenmiş görünüyor."));
        QCOMPARE(again->outcomeBox()->property("callout").toString(), QStringLiteral("warning"));
        QCOMPARE(salaryRows("2025-04"), 2);
        again->close();

        // A viewer may not run it: refused, red text, nothing written.
        QPointer<PayrollRunDialog> refused = runFrom(*viewer, staff, QDate(2025, 5, 31), &closed);
        QVERIFY(!closed);
        QCOMPARE(refused->outcome(), PayrollRunDialog::Outcome::Failed);
        QCOMPARE(refused->outcomeLabel()->text(),
                 QStringLiteral("Maaşlar işlenirken bir hata meydana geldi."));
        QCOMPARE(refused->outcomeBox()->property("callout").toString(), QStringLiteral("danger"));
        QCOMPARE(viewer->employeeActions.status.get().error, EmployeeActionController::kCannotRunPayroll);
        QCOMPARE(salaryRows("2025-05"), 0);
        refused->close();
    }
};

QTEST_MAIN(TstPayrollDialogBackend)
#include "tst_payroll_dialog_backend.moc"
