// The projects and revenues destinations with the demo studio (1280 and 700 px, with
// data, filtered and empty), their forms, and the option lists' tab and dialog.
#include "shots.h"

#include "app_main_shell.h"
#include "app_state.h"
#include "core/config/app_palette.h"
#include "core/widgets/form/form_dialog.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/money_field.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/filter_bar.h"
#include "core/widgets/shell/main_shell.h"
#include "features/projects/presentation/screens/projects_screen.h"
#include "features/projects/presentation/widgets/project_form_dialog.h"
#include "features/revenues/presentation/screens/revenues_screen.h"
#include "features/revenues/presentation/widgets/revenue_form_dialog.h"
#include "features/workspace/presentation/widgets/custom_option_dialog.h"
#include "features/workspace/presentation/widgets/dropdown_options_management_tab.h"

#include <nv/backend/supabase_client.h>

#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>

namespace {

using nv::state::AsyncValue;

// Release dates are relative to the run day, so their distance from today stays the same.
QDate monthsFromNow(int months) { return QDate::currentDate().addMonths(months); }

// Five projects with one to six platforms, five statuses, a zero budget for p-moss and no release
// date for two of them.
QList<nv::ProjectModel> demoProjects() {
    // Ids and statuses are ASCII and read as Latin-1; names go through UTF-8 so any non-ASCII
    // characters survive.
    const auto project = [](const char* id, const char* name, QStringList platforms, const char* status,
                            double budget, std::optional<QDate> release) {
        nv::ProjectModel p;
        p.id = QString::fromLatin1(id);
        p.workspaceId = QStringLiteral("w1");
        p.name = QString::fromUtf8(name);
        p.platforms = platforms;
        p.status = QString::fromLatin1(status);
        p.budget = budget;
        p.targetReleaseDate = release;
        p.createdAt = QDateTime::currentDateTime();
        return p;
    };
    return {
        project("p-tiny", "Tiny Tactics", {"iOS", "Android"}, "Pre-Production", 60000, monthsFromNow(16)),
        project("p-neon", "Neon Drift", {"Steam", "PlayStation", "Xbox", "Epic Games", "GOG", "Web"},
                "In Development", 240000, monthsFromNow(9)),
        project("p-sky", "Skybound", {"Steam"}, "Cancelled", 30000, std::nullopt),
        project("p-hollow", "Hollow Keep: The Lantern Archives", {"Steam", "Nintendo Switch"}, "Released",
                85000, monthsFromNow(-10)),
        project("p-moss", "Mossbound", {"Itch.io"}, "On Hold", 0, std::nullopt),
    };
}

// Keyed by project id, with one entry for each demo project; the first value of each equals that
// project's budget in demoProjects.
nv::ProjectFiguresMap demoFigures() {
    return {
        {"p-tiny", {60000, 14250, -1750}}, {"p-neon", {240000, 118400, -83400}},
        {"p-sky", {30000, 34800, -34800}}, {"p-hollow", {85000, 91300, 64700}},
        {"p-moss", {0, 2300, -2300}},
    };
}

// Nine revenues: three have no project, and r9 names p-gone, which matches no demo project.
QList<nv::RevenueModel> demoRevenues() {
    QList<nv::RevenueModel> out;
    const auto add = [&](const char* id, const char* project, double amount, int daysAgo,
                         const char* source) {
        nv::RevenueModel r;
        r.id = QString::fromLatin1(id);
        r.workspaceId = QStringLiteral("w1");
        // A null project leaves projectId unset.
        if (project) r.projectId = QString::fromLatin1(project);
        r.amount = amount;
        // Each date is noon of the day the given number of days before today.
        r.date = QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(12, 0));
        r.source = QString::fromLatin1(source);
        r.createdAt = r.date;
        out << r;
    };
    add("r1", "p-hollow", 9412.5, 3, "steam");
    add("r2", nullptr, 120000, 9, "investment");
    add("r3", "p-hollow", 2640, 17, "nintendo");
    add("r4", "p-neon", 35000, 26, "publisher");
    add("r5", "p-tiny", 12500, 41, "crowdfunding");
    add("r6", nullptr, 40000, 58, "grants");
    add("r7", "p-hollow", 1025, 64, "epic_games");
    add("r8", nullptr, 9000, 77, "work_for_hire");
    add("r9", "p-gone", 480, 90, "patreon");
    return out;
}

nv::WorkspaceModel studio(const QString& role, const QJsonObject& permissions = {}) {
    QJsonObject row{{"id", "w1"}, {"studio_name", "Quiet Pine Games"}, {"currency_code", "USD"}};
    // The permissions key is added only when a set is given, so the default row has none.
    if (!permissions.isEmpty()) row.insert("permissions", permissions);
    return nv::WorkspaceModel::fromMap(row, role);
}

// The demo studio signed in without a backend; the lists are set directly.
struct RecordsShot : QWidget {
    std::unique_ptr<nv::AppState> state;
    // The projects screen gets a pointer to this value; the shell is deleted in the destructor
    // body, before this member is destroyed.
    nv::state::Value<nv::ProjectFiguresMap> figures{demoFigures()};
    nv::MainShell* shell = nullptr;

    RecordsShot(int width, int height, int destination, bool withData,
                const nv::WorkspaceModel& w = studio("owner")) {
        nv::AppState::Options o;
        o.preferences = std::make_shared<QSettings>(QDir::temp().filePath("nortavale-shots-records.ini"),
                                                    QSettings::IniFormat);
        state = std::make_unique<nv::AppState>(std::nullopt, o);
        nv::backend::Session s;
        s.accessToken = QStringLiteral("demo");
        s.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
        s.user = nv::backend::User::fromJson(
            QJsonObject{{"id", "00000000-0000-4000-8000-0000000000a1"},
                        {"email", "ayse@quietpine.games"},
                        {"user_metadata", QJsonObject{{"display_name", "Ayşe Örnek"}}}});
        state->session.authEvents.set(nv::AuthEvent{nv::backend::AuthChangeEvent::SignedIn, s});
        state->workspace.userWorkspaces.set(AsyncValue<QList<nv::WorkspaceModel>>::data({w}));
        state->workspace.myPendingInvitations.set(AsyncValue<QList<nv::UserPendingInvitation>>::data({}));
        state->projects.projects.list.set(
            AsyncValue<QList<nv::ProjectModel>>::data(withData ? demoProjects() : QList<nv::ProjectModel>{}));
        state->revenues.rawRevenues.list.set(
            AsyncValue<QList<nv::RevenueModel>>::data(withData ? demoRevenues() : QList<nv::RevenueModel>{}));
        state->navigationIndex.set(destination);
        shell = nv::makeMainShell(*state, this);
        resize(width, height);
        shell->resize(size());
        // When the shell holds a projects screen, it gets the demo figures and an opener that
        // ignores its arguments.
        if (auto* projects = shell->findChild<nv::ProjectsScreen*>()) {
            projects->setFigures(&figures);
            projects->setProjectOpener([](QWidget*, const QString&) {});
        }
    }
    ~RecordsShot() override { delete shell; }
    void resizeEvent(QResizeEvent*) override {
        if (shell) shell->resize(size());
    }
    nv::ProjectsScreen* projects() const { return shell->findChild<nv::ProjectsScreen*>(); }
    nv::RevenuesScreen* revenues() const { return shell->findChild<nv::RevenuesScreen*>(); }
};

// Draws a dialog over the dimmed window behind it.
QWidget* withDialog(RecordsShot* base, QDialog* dialog) {
    base->setAttribute(Qt::WA_DontShowOnScreen);
    base->show();
    dialog->setAttribute(Qt::WA_DontShowOnScreen);
    dialog->show();
    dialog->adjustSize();
    nv::shots::settle(150);
    QPixmap picture = base->grab();
    QPainter p(&picture);
    p.fillRect(picture.rect(), QColor(15, 23, 42, 120));
    const QPixmap top = dialog->grab();
    // For an 860 px picture and a 900 px dialog, (860 − 900) / 2 = −20, so the dialog is drawn at
    // y = 16.
    p.drawPixmap((picture.width() - top.width()) / 2, qMax(16, (picture.height() - top.height()) / 2), top);
    p.end();
    auto* out = new QWidget;
    out->resize(base->size());
    out->setProperty("nvShot", picture);
    QObject::connect(out, &QObject::destroyed, [base, dialog] {
        // The dialog is deleted before the base.
        delete dialog;
        delete base;
    });
    return out;
}

nv::shots::Registrar projectsWide("projects_1280", [] { return new RecordsShot(1280, 860, 1, true); });
nv::shots::Registrar projectsNarrow("projects_700", [] { return new RecordsShot(700, 1000, 1, true); });
nv::shots::Registrar projectsEmpty("projects_empty_1280",
                                   [] { return new RecordsShot(1280, 800, 1, false); });
nv::shots::Registrar projectsViewer("projects_viewer_700",
                                    [] { return new RecordsShot(700, 900, 1, true, studio("viewer")); });

nv::shots::Registrar projectFormNew("project_form_new", [] {
    auto* w = new RecordsShot(1280, 860, 1, true);
    // With no argument the dialog opens for a new project.
    return withDialog(w, w->projects()->openProjectDialog());
});

nv::shots::Registrar projectFormEdit("project_form_edit_stored_status", [] {
    auto* w = new RecordsShot(700, 1000, 1, true);
    // The last demo project is Mossbound, stored with status "On Hold".
    return withDialog(w, w->projects()->openProjectDialog(demoProjects().last()));
});

nv::shots::Registrar projectDelete("project_delete_confirm", [] {
    auto* w = new RecordsShot(1280, 860, 1, true);
    // Index 1 is the in-development project listed on six platforms.
    return withDialog(w, w->projects()->confirmDelete(demoProjects().at(1)));
});

nv::shots::Registrar revenuesWide("revenues_1280", [] { return new RecordsShot(1280, 1000, 3, true); });
nv::shots::Registrar revenuesNarrow("revenues_700", [] { return new RecordsShot(700, 1200, 3, true); });
nv::shots::Registrar revenuesEmpty("revenues_empty_1280",
                                   [] { return new RecordsShot(1280, 900, 3, false); });

nv::shots::Registrar revenuesFiltered("revenues_filtered_1280", [] {
    auto* w = new RecordsShot(1280, 900, 3, true);
    // Among the demo revenues only r1 has both this project and this source; the search text is
    // applied on top.
    w->state->revenues.projectFilter.set(QStringLiteral("p-hollow"));
    w->state->revenues.searchQuery.set(QStringLiteral("s"));
    w->state->revenues.sourceFilter.set(QStringLiteral("steam"));
    return w;
});

nv::shots::Registrar revenueFormError("revenue_form_refused", [] {
    // A member whose permission set does not allow recording revenue, as the form shows the refusal.
    auto* w = new RecordsShot(1280, 900, 3, true, studio("member"));
    nv::RevenueFormDialog* d = w->revenues()->openRevenueForm();
    // The amount is typed with a comma as the decimal separator. The form is then submitted and
    // given time before the grab.
    d->amount()->setText(QStringLiteral("1500,00"));
    d->submit();
    nv::shots::settle(100);
    return withDialog(w, d);
});

nv::shots::Registrar revenueFormEdit("revenue_form_edit_700", [] {
    auto* w = new RecordsShot(700, 1000, 3, true);
    nv::RevenueFormDialog* d =
        w->revenues()->openRevenueForm(w->state->revenues.revenues.peek().value()->last());
    return withDialog(w, d);
});

// The tab stands alone until the studio management screen hosts it.
struct OptionsShot : QWidget {
    // No session is set; the tab works only from the state's option lists.
    std::unique_ptr<nv::AppState> state;
    OptionsShot(int width, int height, bool canManage, nv::DropdownType type) {
        nv::AppState::Options o;
        o.preferences = std::make_shared<QSettings>(QDir::temp().filePath("nortavale-shots-options.ini"),
                                                    QSettings::IniFormat);
        state = std::make_unique<nv::AppState>(std::nullopt, o);
        // A plain QWidget paints its stylesheet background only with WA_StyledBackground; the
        // "surface" property gives the stylesheet something to select on.
        setAttribute(Qt::WA_StyledBackground);
        setProperty("surface", "page");
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(32, 28, 32, 28);
        // canManage is passed through unchanged; the read-only shot passes false.
        auto* tab = new nv::DropdownOptionsManagementTab(state->dropdownOptions, canManage, this);
        tab->selectType(type);
        col->addWidget(tab);
        resize(width, height);
    }
};

nv::shots::Registrar optionsTab("options_tab_1280", [] {
    return new OptionsShot(1280, 1000, true, nv::DropdownType::rolePermissionPreset);
});
nv::shots::Registrar optionsTabReadOnly("options_tab_readonly_700", [] {
    return new OptionsShot(700, 1100, false, nv::DropdownType::revenueSource);
});

nv::shots::Registrar optionDialogPreset("custom_option_dialog_preset", [] {
    // Builds an existing preset, so the dialog opens for editing with every field filled.
    nv::CustomDropdownOption existing;
    existing.id = QStringLiteral("community_lead");
    existing.label = QStringLiteral("Topluluk Yöneticisi");
    existing.defaultRole = QStringLiteral("member");
    existing.colorValue = nv::palette::expenseCategory::artAssets;
    existing.iconName = QStringLiteral("groups");
    auto* d = new nv::CustomOptionDialog(nv::DropdownType::rolePermissionPreset, existing);
    d->adjustSize();
    return d;
});

nv::shots::Registrar optionDialogNew("custom_option_dialog_currency", [] {
    auto* d = new nv::CustomOptionDialog(nv::DropdownType::currency, std::nullopt);
    d->nameField()->lineEdit()->setText(QStringLiteral("İsviçre Frangı"));
    // Submitted before adjustSize, so the dialog is sized with whatever the submit shows.
    d->submit();
    d->adjustSize();
    return d;
});

} // namespace
