// Shots of the overview: the demo studio (healthy) in the shell at 1280, 1024 and 700 px,
// whole pages of a critical, a self-sustaining, an empty and a TRY studio in the millions,
// salaries switched off, the treasury card, the reserve dialog and the project finance
// dialog of a profitable and a loss-making project.
#include "shots.h"

#include "app_main_shell.h"
#include "app_state.h"
#include "core/widgets/form/form_dialog.h"
#include "core/widgets/shell/main_shell.h"
#include "features/dashboard/presentation/screens/dashboard_screen.h"
#include "features/finance/presentation/widgets/project_finance_dialog.h"
#include "features/finance/presentation/widgets/treasury_card.h"

#include <nv/backend/supabase_client.h>

#include <QDir>
#include <QJsonObject>
#include <QPainter>
#include <QSettings>
#include <QVBoxLayout>

namespace {

using nv::state::AsyncValue;

// Picks the data set Studio fills. Critical has a 12000 starting balance, two unscaled extra
// expenses and no publisher revenue. SelfSustaining and TryMillions add a second revenue this
// month. Empty has no rows and a zero balance. TryMillions uses TRY and multiplies every amount by
// 28.
enum class Kind { Demo, Critical, SelfSustaining, Empty, TryMillions };

QDate today() { return QDate::currentDate(); }
// Clamps the day so no sample is dated in the future or on a day the month lacks. The current
// month caps at today: on the 10th, day(0, 14) gives the 10th. Earlier months cap at 28: day(2,
// 30) gives the 28th. The time is fixed at 10:00.
QDateTime day(int monthsAgo, int dayOfMonth) {
    const QDate m = today().addMonths(-monthsAgo);
    return QDateTime(QDate(m.year(), m.month(), std::min(dayOfMonth, monthsAgo == 0 ? today().day() : 28)),
                     QTime(10, 0));
}

nv::ProjectModel project(const QString& id, const QString& name, const QString& status, double budget,
                         QStringList platforms) {
    nv::ProjectModel p;
    p.id = id;
    p.workspaceId = QStringLiteral("w1");
    p.name = name;
    p.status = status;
    p.budget = budget;
    p.platforms = std::move(platforms);
    return p;
}

nv::ExpenseModel expense(const QString& id, double amount, QDateTime date, const QString& category,
                         const QString& description, const QString& project = {}, bool receipt = false) {
    nv::ExpenseModel e;
    e.id = id;
    e.workspaceId = QStringLiteral("w1");
    e.amount = amount;
    e.date = date;
    e.createdAt = date;
    e.category = category;
    e.description = description;
    // An empty project id leaves projectId untouched rather than setting it to an empty string;
    // revenue does the same.
    if (!project.isEmpty()) e.projectId = project;
    if (receipt) e.receiptUrl = QStringLiteral("https://example.invalid/r.pdf");
    return e;
}

nv::RevenueModel revenue(const QString& id, double amount, QDateTime date, const QString& source,
                         const QString& project = {}) {
    nv::RevenueModel r;
    r.id = id;
    r.workspaceId = QStringLiteral("w1");
    r.amount = amount;
    r.date = date;
    r.createdAt = date;
    r.source = source;
    if (!project.isEmpty()) r.projectId = project;
    return r;
}

nv::SubscriptionModel subscription(const QString& id, const QString& name, double amount,
                                   const QString& cycle, int renewsInDays, QStringList shared = {}) {
    nv::SubscriptionModel s;
    s.id = id;
    s.workspaceId = QStringLiteral("w1");
    s.name = name;
    s.amount = amount;
    s.billingCycle = cycle;
    const QDate renew = today().addDays(renewsInDays);
    // The start date is back-dated one year for yearly plans and three months for all others, so
    // the renewal falls renewsInDays from today. With renewsInDays 0, a monthly plan started
    // exactly three months ago today.
    s.startDate = QDateTime(cycle == u"yearly" ? renew.addYears(-1) : renew.addMonths(-3), QTime(0, 0));
    s.sharedAcrossProjects = std::move(shared);
    return s;
}

// The demo studio's owner with one studio of the given kind, signed in without a backend.
struct Studio {
    std::unique_ptr<nv::AppState> state;

    // Builds an AppState with no backend and with preferences in an INI file in the temp
    // directory. It then signs in and sets each store directly as data, with nothing fetched.
    explicit Studio(Kind kind, bool includeSalaries = true) {
        nv::AppState::Options o;
        o.preferences = std::make_shared<QSettings>(QDir::temp().filePath("nortavale-shots-prefs.ini"),
                                                    QSettings::IniFormat);
        state = std::make_unique<nv::AppState>(std::nullopt, o);
        nv::backend::Session s;
        s.accessToken = QStringLiteral("demo");
        // The session is valid for one hour from now.
        s.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
        s.user = nv::backend::User::fromJson(
            QJsonObject{{"id", "00000000-0000-4000-8000-0000000000a1"},
                        {"email", "ayse@quietpine.games"},
                        {"user_metadata", QJsonObject{{"display_name", "Ayşe Örnek"}}}});
        state->session.authEvents.set(nv::AuthEvent{nv::backend::AuthChangeEvent::SignedIn, s});
        // Example for TryMillions: salaries of 4500 become 126000, and the starting balance of
        // 85000 becomes 2380000.
        const double scale = kind == Kind::TryMillions ? 28 : 1;
        const double starting = kind == Kind::Critical ? 12000 : kind == Kind::Empty ? 0 : 85000 * scale;
        const QString name = kind == Kind::TryMillions ? QStringLiteral("Anadolu Pixel Stüdyo")
                             : kind == Kind::Empty     ? QStringLiteral("Yeni Stüdyo")
                                                       : QStringLiteral("Quiet Pine Games");
        state->workspace.userWorkspaces.set(
            AsyncValue<QList<nv::WorkspaceModel>>::data({nv::WorkspaceModel::fromMap(
                QJsonObject{{"id", "w1"},
                            {"studio_name", name},
                            {"currency_code", kind == Kind::TryMillions ? "TRY" : "USD"},
                            {"starting_balance", starting}},
                "owner")}));
        // Set as data with no rows rather than left unset.
        state->workspace.myPendingInvitations.set(AsyncValue<QList<nv::UserPendingInvitation>>::data({}));
        state->finance.setIncludeSalaries(includeSalaries);
        fill(kind, scale);
    }

    // k is the amount scale. Every kind, Empty included, ends by setting all four lists as data,
    // so none is left without data.
    void fill(Kind kind, double k) {
        QList<nv::ProjectModel> projects;
        QList<nv::ExpenseModel> expenses;
        QList<nv::RevenueModel> revenues;
        QList<nv::SubscriptionModel> subs;
        if (kind != Kind::Empty) {
            projects = {project("p1", "Lanternfall", "In Development", 60000 * k, {"PC", "PS5"}),
                        project("p2", "Echoes of Brine", "Released", 25000 * k, {"PC", "Switch"}),
                        project("p3", "Tiny Tavern", "Pre-Production", 0, {"Mobile"})};
            // This month.
            const bool hot = kind == Kind::Critical;
            expenses << expense("e1", 4500 * k, day(0, 1), "salaries", "Haziran maaşları", "p1")
                     << expense("e2", 620 * k, day(0, 3), "software", "Houdini Indie", {}, true)
                     << expense("e3", 1200 * k, day(0, 5), "art_assets", "Karakter modelleri", "p1", true)
                     << expense("e4", 900 * k, day(0, 6), "contractors", "Ses tasarımı (freelance)", "p2")
                     << expense("e5", 600 * k, day(0, 2), "office_overhead", "Ofis kirası");
            // Critical only. This 9800 expense and the 70000 one below are not multiplied by k,
            // which makes no difference because Critical always uses scale 1.
            if (hot) expenses << expense("e6", 9800, day(0, 4), "marketing", "Fuar standı", "p2", true);
            // Earlier months.
            for (int m = 1; m <= 5; ++m) {
                expenses << expense(QStringLiteral("s%1").arg(m), 4500 * k, day(m, 1), "salaries", "Maaşlar",
                                    "p1")
                         << expense(QStringLiteral("h%1").arg(m), 900 * k, day(m, 12), "hardware",
                                    "Test cihazları")
                         << expense(QStringLiteral("m%1").arg(m), 1400 * k, day(m, 18), "marketing",
                                    "Kampanya", "p2")
                         << expense(QStringLiteral("a%1").arg(m), 700 * k, day(m, 21), "audio_music",
                                    "Müzik lisansı", "p2");
            }
            if (hot) expenses << expense("big", 70000, day(2, 9), "contractors", "Port çalışması", "p1");
            // Only r4 (and r6 where present) falls in the current month; the rest are dated one to
            // four months back.
            revenues << revenue("r1", 42000 * k, day(3, 20), "steam", "p2")
                     << revenue("r2", 15000 * k, day(4, 2), "grants")
                     << revenue("r3", 5400 * k, day(2, 14), "playstation", "p2")
                     << revenue("r4", 3200 * k, day(0, 4), "epic_games", "p2");
            if (kind != Kind::Critical) revenues << revenue("r5", 20000 * k, day(1, 8), "publisher", "p1");
            if (kind == Kind::SelfSustaining || kind == Kind::TryMillions)
                revenues << revenue("r6", 14800 * k, day(0, 7), "steam", "p2");
            // u1 renews today and is shared by p1 and p2; u3 is the only yearly plan.
            subs = {subscription("u1", "Unity Pro", 185 * k, "monthly", 0, {"p1", "p2"}),
                    subscription("u2", "Adobe Creative Cloud", 90 * k, "monthly", 3),
                    subscription("u3", "JetBrains All Products", 779 * k, "yearly", 9, {"p1"}),
                    subscription("u4", "GitHub Team", 40 * k, "monthly", 12),
                    subscription("u5", "Figma Professional", 45 * k, "monthly", 20)};
        }
        state->projects.projects.list.set(AsyncValue<QList<nv::ProjectModel>>::data(projects));
        state->expenses.rawExpenses.list.set(AsyncValue<QList<nv::ExpenseModel>>::data(expenses));
        state->revenues.rawRevenues.list.set(AsyncValue<QList<nv::RevenueModel>>::data(revenues));
        state->subscriptions.rawSubscriptions.list.set(AsyncValue<QList<nv::SubscriptionModel>>::data(subs));
    }

    // The screen is built on the state's live stores, so this Studio must outlive the screen.
    nv::DashboardScreen* screen(QWidget* parent) {
        auto& s = *state;
        return new nv::DashboardScreen({s.finance, s.dashboard, s.workspace.currentWorkspace,
                                        s.projects.projects.list, s.subscriptions.rawSubscriptions.list,
                                        s.navigationIndex},
                                       parent);
    }
};

// The shell with the overview, at one window size.
struct ShellShot : QWidget {
    Studio studio;
    nv::MainShell* shell;
    ShellShot(Kind kind, int width, int height) : studio(kind) {
        shell = nv::makeMainShell(*studio.state, this);
        resize(width, height);
        shell->resize(size());
    }
    // Deleting the shell here runs before the studio member is destroyed. Left to QWidget's own
    // destructor, the child would be deleted only after studio and its state were already gone.
    ~ShellShot() override { delete shell; }
    // Keeps the shell filling this widget whenever the widget is resized.
    void resizeEvent(QResizeEvent*) override { shell->resize(size()); }
};

// The whole scrolling page, drawn at its full height.
QWidget* fullPage(Kind kind, int width, bool includeSalaries = true) {
    auto* holder = new QWidget;
    auto* studio = new Studio(kind, includeSalaries);
    auto* screen = studio->screen(holder);
    // The Studio lives on the heap and is deleted together with the holder, so the screen's state
    // lasts as long as the widget the runner grabs.
    QObject::connect(holder, &QObject::destroyed, [studio] { delete studio; });
    auto* page = screen->findChild<QWidget*>(QStringLiteral("dashboardPage"));
    // First laid out at 900 px high and settled, so the page computes its size hint from its real
    // content. Then both widgets grow to the hint plus 8 px and settle again, so the grab covers
    // the whole scroll height (a hint of 2400 gives 2408).
    holder->resize(width, 900);
    screen->resize(width, 900);
    holder->setAttribute(Qt::WA_DontShowOnScreen);
    holder->show();
    nv::shots::settle(100);
    const int h = page->sizeHint().height() + 8;
    holder->resize(width, h);
    screen->resize(width, h);
    nv::shots::settle(150);
    return holder;
}

// A dialog drawn over the dimmed page behind it.
QWidget* overPage(QWidget* base, QWidget* top) {
    // The dialog is shown off screen and settled. Then the base page is grabbed and dimmed with a
    // translucent dark fill, and the dialog's own grab is painted over it. The runner receives the
    // composed picture through nvShot, so out itself is never drawn.
    auto* out = new QWidget;
    out->resize(base->size());
    top->setAttribute(Qt::WA_DontShowOnScreen);
    top->show();
    nv::shots::settle(150);
    QPixmap picture = base->grab();
    QPainter p(&picture);
    p.fillRect(picture.rect(), QColor(15, 23, 42, 120));
    const QPixmap dialog = top->grab();
    // Centred horizontally. Vertically it is centred within the first 900 px, but never closer
    // than 24 px to the top. Example: a 500 px dialog gives y = (900 − 500) / 2 = 200; a 1000 px
    // dialog gives max(24, −50) = 24.
    p.drawPixmap((picture.width() - dialog.width()) / 2,
                 std::max(24, (std::min(picture.height(), 900) - dialog.height()) / 2), dialog);
    p.end();
    out->setProperty("nvShot", picture);
    // Neither base nor the parentless dialog belongs to out as a Qt child, so both are deleted
    // explicitly when the runner destroys out.
    QObject::connect(out, &QObject::destroyed, [base, top] {
        delete top;
        delete base;
    });
    return out;
}

// The shell shots at three window sizes; the 700 px one is also taller.
nv::shots::Registrar demo1280("dashboard_demo_1280", [] { return new ShellShot(Kind::Demo, 1280, 900); });
nv::shots::Registrar demo1024("dashboard_demo_1024", [] { return new ShellShot(Kind::Demo, 1024, 900); });
nv::shots::Registrar demo700("dashboard_demo_700", [] { return new ShellShot(Kind::Demo, 700, 1000); });
// Each full-page shot renders its whole scroll height at the given width.
nv::shots::Registrar pageDemo("dashboard_page_demo_1280", [] { return fullPage(Kind::Demo, 1280); });
nv::shots::Registrar pageDemo1024("dashboard_page_demo_1024", [] { return fullPage(Kind::Demo, 1024); });
nv::shots::Registrar pageDemo700("dashboard_page_demo_700", [] { return fullPage(Kind::Demo, 700); });
nv::shots::Registrar pageCritical("dashboard_page_critical_1280",
                                  [] { return fullPage(Kind::Critical, 1280); });
nv::shots::Registrar pageSelf("dashboard_page_self_sustaining_1280",
                              [] { return fullPage(Kind::SelfSustaining, 1280); });
nv::shots::Registrar pageEmpty("dashboard_page_empty_1280", [] { return fullPage(Kind::Empty, 1280); });
nv::shots::Registrar pageTry("dashboard_page_try_millions_1280",
                             [] { return fullPage(Kind::TryMillions, 1280); });
nv::shots::Registrar pageCritical700("dashboard_page_critical_700",
                                     [] { return fullPage(Kind::Critical, 700); });
nv::shots::Registrar pageTry1024("dashboard_page_try_millions_1024",
                                 [] { return fullPage(Kind::TryMillions, 1024); });
nv::shots::Registrar pageEmpty700("dashboard_page_empty_700", [] { return fullPage(Kind::Empty, 700); });
// Demo data with includeSalaries turned off.
nv::shots::Registrar pageOff("dashboard_page_salaries_off_1280",
                             [] { return fullPage(Kind::Demo, 1280, false); });

nv::shots::Registrar treasury("treasury_card_salaries_off", [] {
    auto* holder = new QWidget;
    holder->setAttribute(Qt::WA_StyledBackground);
    holder->setProperty("surface", "page");
    // Only the treasury card, for the demo studio with salaries off, on a 900 × 260 page-surface
    // holder with 24 px margins.
    auto* studio = new Studio(Kind::Demo, false);
    QObject::connect(holder, &QObject::destroyed, [studio] { delete studio; });
    auto* col = new QVBoxLayout(holder);
    col->setContentsMargins(24, 24, 24, 24);
    col->addWidget(new nv::StudioTreasuryCard(studio->state->finance,
                                              studio->state->workspace.currentWorkspace,
                                              studio->state->treasuryActions, holder));
    col->addStretch(1);
    holder->resize(900, 260);
    return holder;
});

nv::shots::Registrar reserve("treasury_reserve_dialog", [] {
    auto* base = fullPage(Kind::Demo, 1280);
    auto* studio = base->findChild<nv::DashboardScreen*>();
    Q_UNUSED(studio);
    // A Studio separate from the one behind the page, created on the first call and kept until the
    // process ends, so the dialog's state outlives the shot.
    static Studio* s = new Studio(Kind::Demo); // lives for the run
    // peek() is dereferenced, so the current workspace must already be present in this state.
    auto* d = nv::makeReserveDialog(*s->state->workspace.currentWorkspace.peek(), s->state->treasuryActions,
                                    nullptr);
    d->resize(d->sizeHint().expandedTo(QSize(480, 0)));
    return overPage(base, d);
});

QWidget* financeDialog(const QString& projectId) {
    auto* base = fullPage(Kind::Demo, 1280);
    // One Studio, created on the first call, serves both project finance shots.
    static Studio* s = new Studio(Kind::Demo); // lives for the run
    auto* d =
        new nv::ProjectFinanceDialog(s->state->finance, s->state->workspace.currentWorkspace, projectId);
    // Width fixed at 640, height taken from the dialog's own hint.
    d->resize(640, d->sizeHint().height());
    return overPage(base, d);
}

// In the demo data, p2 earns 50600 against 11400 of direct expenses. p1 earns 20000 against 28200
// of salaries and art, which gives the profitable view and the loss-making one.
nv::shots::Registrar financeProfit("project_finance_profitable", [] { return financeDialog("p2"); });
nv::shots::Registrar financeLoss("project_finance_loss", [] { return financeDialog("p1"); });

} // namespace
