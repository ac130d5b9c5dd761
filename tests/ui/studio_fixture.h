/*
 * Builds an in-memory AppState for widget tests, with preferences written to an INI file in a
 * temporary directory, and fills it with one studio (id w1), an empty loaded member list and three
 * projects. Tests construct a Studio, may change the role or projects through the setters, call
 * show with a new screen, and then read notices from the host window. Each call to show rebuilds
 * the host, so only the screen shown last stays alive.
 */
#pragma once

// A root state without a backend for screen tests: a signed-in member of one studio
// (role chosen per test) whose lists are set directly, and a window to show screens in.

#include "app_state.h"
#include "core/config/app_theme.h"

#include <nv/backend/supabase_client.h>
#include <nv_test/wait.h>

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace studio_test {

using nv::state::AsyncValue;

// The role string goes straight into fromMap, so the role a test passes decides the rights the
// workspace reports. The id w1 matches the workspaceId of every project and subscription the tests
// build.
inline nv::WorkspaceModel studio(const QString& role, const QString& currency = QStringLiteral("USD")) {
    return nv::WorkspaceModel::fromMap(
        QJsonObject{{"id", "w1"}, {"studio_name", "Quiet Pine Games"}, {"currency_code", currency}}, role);
}

inline nv::ProjectModel project(const QString& id, const QString& name) {
    nv::ProjectModel p;
    p.id = id;
    p.workspaceId = QStringLiteral("w1");
    p.name = name;
    return p;
}

struct Studio {
    // Declared first, so it is destroyed last, after the state that holds the QSettings pointing
    // into it.
    QTemporaryDir dir;
    std::unique_ptr<nv::AppState> state;
    std::unique_ptr<QWidget> host;

    explicit Studio(const QString& role = QStringLiteral("owner"),
                    const QString& currency = QStringLiteral("USD")) {
        nv::AppState::Options o;
        o.preferences = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        state = std::make_unique<nv::AppState>(std::nullopt, o);
        setRole(role, currency);
        // Marks the member list as loaded with no entries instead of leaving it in its initial
        // state.
        state->workspace.currentWorkspaceMembers.set(AsyncValue<QList<nv::WorkspaceMemberModel>>::data({}));
        setProjects(
            {project("p1", "Orbit Drifters"), project("p2", "Lantern Hollow"), project("p3", "Sky Harbor")});
    }
    ~Studio() {
        host.reset(); // screens go before the state they watch
        state.reset();
    }
    void setRole(const QString& role, const QString& currency = QStringLiteral("USD")) {
        state->workspace.userWorkspaces.set(
            AsyncValue<QList<nv::WorkspaceModel>>::data({studio(role, currency)}));
    }
    void setProjects(const QList<nv::ProjectModel>& projects) {
        state->projects.projects.list.set(AsyncValue<QList<nv::ProjectModel>>::data(projects));
    }
    // Shows `screen` in a window of the given width.
    template <typename W>
    W* show(W* screen, int width = 1280, int height = 900) {
        // Replacing host destroys the previous window together with the screen parented to it.
        host = std::make_unique<QWidget>();
        auto* col = new QVBoxLayout(host.get());
        col->setContentsMargins(0, 0, 0, 0);
        screen->setParent(host.get());
        col->addWidget(screen);
        host->resize(width, height);
        host->show();
        // Activating the window and waiting until it is exposed lets focus and visibility checks
        // run against a widget that is really on screen. A timeout is ignored rather than failing
        // the test.
        QApplication::setActiveWindow(host.get());
        (void)QTest::qWaitForWindowExposed(host.get());
        return screen;
    }
    QStringList noticeTexts() const {
        QStringList out;
        if (!host) return out;
        // Only notices that are not hidden are read, and each is expected to hold a QLabel named
        // noticeText.
        for (QWidget* w : host->findChildren<QWidget*>(QStringLiteral("notice")))
            if (!w->isHidden()) out << w->findChild<QLabel*>(QStringLiteral("noticeText"))->text();
        return out;
    }
    QString noticeKind() const {
        for (QWidget* w : host->findChildren<QWidget*>(QStringLiteral("notice")))
            if (!w->isHidden()) return w->property("noticeKind").toString();
        return {};
    }
};

} // namespace studio_test
