#pragma once

#include "core/widgets/list/record_table_model.h"
#include "features/subscriptions/presentation/subscription_action_controller.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace nv {

class ChipStrip;
class FilterBar;
class RecordListView;
class RenewalCalendarStrip;
class SubscriptionFormDialog;
class SummaryCard;
class ConfirmDialog;

// The subscriptions destination: the studio's recurring tools with their monthly cost,
// the renewals of the coming days, filters and the list; members with the expense rights
// add and edit, owners and partners delete.
class SubscriptionsScreen : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        const CurrentWorkspaceValue& studio;
        SubscriptionsState& subscriptions;
        SubscriptionActionController& actions;
        ProjectsState& projects;
    };

    explicit SubscriptionsScreen(Sources sources, QWidget* parent = nullptr);

    // Column indexes of the list.
    enum Column { NameColumn, RenewalColumn, AllocationColumn, AmountColumn, ActionColumn };

    SubscriptionFormDialog* openForm(std::optional<SubscriptionModel> existing);
    ConfirmDialog* confirmDelete(const SubscriptionModel& subscription);

    QPushButton* addButton() const { return add_; }
    QList<SummaryCard*> summaryCards() const { return cards_; }
    FilterBar* filterBar() const { return filters_; }
    QComboBox* allocationFilter() const { return allocation_; }
    ChipStrip* cycleStrip() const { return cycles_; }
    RecordListView* list() const { return list_; }
    RecordTableModel<SubscriptionModel>& model() { return model_; }
    RenewalCalendarStrip* calendar() const { return calendar_; }
    // Which row entries the current member gets ("edit", "delete").
    QStringList rowActionIds() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* buildHeader();
    QWidget* buildSummary();
    QWidget* buildFilters();
    void buildList();
    void setColumns();
    void refreshRights();
    void refreshList();
    void refreshSummary();
    void refreshAllocationFilter();
    void fitList();
    void onAction(const QString& action, int row);
    QCoro::Task<> deleteNow(SubscriptionModel subscription);
    std::optional<WorkspaceModel> studio() const;
    QString currency() const;

    Sources s_;
    RecordTableModel<SubscriptionModel> model_;
    QPushButton* add_ = nullptr;
    QList<SummaryCard*> cards_;
    RenewalCalendarStrip* calendar_ = nullptr;
    FilterBar* filters_ = nullptr;
    QComboBox* allocation_ = nullptr;
    ChipStrip* cycles_ = nullptr;
    RecordListView* list_ = nullptr;
    QStringList actionIds_;
};

} // namespace nv
