#pragma once

#include "features/dashboard/presentation/dashboard_state.h"
#include "features/finance/presentation/finance_state.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace nv {

class CashForecastCard;
class DashboardChartsCard;
class DashboardKpiCards;
class DashboardOperationsSection;
class DashboardProjectsSection;

// The overview of the current studio (destination 0): a header with the salary switch
// and shortcuts, the key figures, the expense and revenue charts, the cash forecast,
// the projects' finances, and the upcoming renewals beside the latest movements. Built
// once; every part follows its values and redraws itself.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        FinanceState& finance;
        DashboardState& dashboard;
        state::Readable<std::optional<WorkspaceModel>>& currentWorkspace;
        FinanceState::ListValue<ProjectModel>& projects;
        FinanceState::ListValue<SubscriptionModel>& subscriptions;
        state::Value<int>& navigationIndex;
    };

    explicit DashboardScreen(Inputs inputs, QWidget* parent = nullptr);

    QString currencyCode() const;
    bool showsPrompt() const; // no current studio
    QLabel* titleLabel() const { return title_; }
    QPushButton* salaryButton(bool include) const { return include ? withSalaries_ : withoutSalaries_; }
    QPushButton* shortcut(int destination) const;
    DashboardKpiCards* kpiCards() const { return kpis_; }
    enum class KpiFace { Loading, Error, Cards };
    KpiFace kpiFace() const;
    QString kpiErrorText() const;
    DashboardChartsCard* charts() const { return charts_; }
    CashForecastCard* forecast() const { return forecast_; }
    DashboardProjectsSection* projectsSection() const { return projectsSection_; }
    DashboardOperationsSection* operations() const { return operations_; }
    bool controlsBesideTitle() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void refreshStudio();
    void refreshMetrics();
    void refreshSwitch();

    Inputs in_;
    QStackedWidget* faces_;
    QLabel* title_;
    QWidget* header_;
    QWidget* controls_;
    QWidget* shortcutBox_;
    QPushButton* withSalaries_;
    QPushButton* withoutSalaries_;
    QList<QPair<int, QPushButton*>> shortcuts_;
    QStackedWidget* kpiStack_;
    QLabel* kpiError_;
    DashboardKpiCards* kpis_;
    DashboardChartsCard* charts_;
    CashForecastCard* forecast_;
    DashboardProjectsSection* projectsSection_;
    DashboardOperationsSection* operations_;
};

} // namespace nv
