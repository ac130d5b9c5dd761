#pragma once

#include "features/finance/presentation/finance_state.h"

#include <QFrame>

#include <functional>

class QStackedWidget;
class QVBoxLayout;

namespace nv {

class ElideLabel;

// "Projelerin Finansal Durumu": one row per project with its true cost, budget use,
// a budget bar and the result badge; the analytics button opens the project's finance
// dialog. Follows the project list and the project metrics.
class DashboardProjectsSection : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(int)> navigate; // a destination index
        std::function<void(const QString& projectId)> openFinance;
    };

    DashboardProjectsSection(FinanceState::ListValue<ProjectModel>& projects, FinanceState& finance,
                             std::function<QString()> currency, Actions actions, QWidget* parent = nullptr);
    void refresh();

    // One entry per row: the row's widget, for tests.
    QList<QWidget*> rows() const;
    enum class Face { Loading, Error, Empty, Rows };
    Face face() const { return face_; }

private:
    QWidget* makeRow(const ProjectModel& project, const ProjectFinancialMetrics* m);

    FinanceState::ListValue<ProjectModel>& projects_;
    FinanceState& finance_;
    std::function<QString()> currency_;
    Actions actions_;
    QVBoxLayout* body_;
    Face face_ = Face::Loading;
};

} // namespace nv
