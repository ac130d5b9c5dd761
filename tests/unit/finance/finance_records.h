/*
 * Each builder places its record in workspace kStudio and sets only the fields the finance tests
 * read. Dates are pinned to midnight through at(), and an omitted project leaves projectId unset.
 */
#pragma once

// Small record builders shared by the finance and dashboard tests.

#include "features/expenses/domain/expense_model.h"
#include "features/projects/domain/project_model.h"
#include "features/revenues/domain/revenue_model.h"
#include "features/subscriptions/domain/subscription_model.h"

#include <QDateTime>

namespace nv_test {

inline const QString kStudio = QStringLiteral("w1");

inline QDateTime at(const QDate& d) { return QDateTime(d, QTime(0, 0)); }

// Only a null project is left unset. Passing an empty but non-null QString sets an empty
// projectId.
inline nv::ExpenseModel expense(const QString& id, double amount, const QDate& date,
                                const QString& project = {},
                                const QString& category = QStringLiteral("software")) {
    nv::ExpenseModel e;
    e.id = id;
    e.workspaceId = kStudio;
    e.amount = amount;
    e.date = at(date);
    e.category = category;
    if (!project.isNull()) e.projectId = project;
    return e;
}

inline nv::RevenueModel revenue(const QString& id, double amount, const QDate& date,
                                const QString& project = {},
                                const QString& source = QStringLiteral("steam")) {
    nv::RevenueModel r;
    r.id = id;
    r.workspaceId = kStudio;
    r.amount = amount;
    r.date = at(date);
    r.source = source;
    if (!project.isNull()) r.projectId = project;
    return r;
}

// The subscription's name is its id. shared fills sharedAcrossProjects as given.
inline nv::SubscriptionModel subscription(const QString& id, double amount, const QDate& start,
                                          const QStringList& shared = {},
                                          const QString& cycle = QStringLiteral("monthly")) {
    nv::SubscriptionModel s;
    s.id = id;
    s.workspaceId = kStudio;
    s.name = id;
    s.amount = amount;
    s.billingCycle = cycle;
    s.startDate = at(start);
    s.sharedAcrossProjects = shared;
    return s;
}

// The name is "Project " plus the id, so project("p1") is named "Project p1".
inline nv::ProjectModel project(const QString& id, const QString& status = QStringLiteral("In Development"),
                                double budget = 0) {
    nv::ProjectModel p;
    p.id = id;
    p.workspaceId = kStudio;
    p.name = QStringLiteral("Project ") + id;
    p.status = status;
    p.budget = budget;
    return p;
}

} // namespace nv_test
