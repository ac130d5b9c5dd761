#pragma once

#include "features/dashboard/domain/dashboard_lists.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace nv {

class DashboardState;
class MovementRow;
class ResponsiveRow;

// The renewal badge of a subscription row: "Bugün" or "N gün kaldı", red under 4 days,
// amber otherwise.
QString renewalBadgeText(int daysUntilRenewal);
QColor renewalBadgeColor(int daysUntilRenewal);

// The upcoming renewals (within 14 days) beside the latest money movements with their
// type filter; side by side from 1000 px.
class DashboardOperationsSection : public QWidget {
    Q_OBJECT
public:
    DashboardOperationsSection(DashboardState& dashboard, std::function<QString()> currency,
                               std::function<void(int)> navigate, std::function<QDate()> today,
                               QWidget* parent = nullptr);
    void refresh();

    QPushButton* filterButton(DashboardTransactionFilter f) const;
    // Rows as shown, for tests: each row's widget carries "rowTitle", "rowAmount", …
    QList<QWidget*> renewalRows() const;
    QList<QWidget*> movementRows() const;
    QString movementsEmptyHeading() const;
    ResponsiveRow* row() const { return row_; }

private:
    void refreshRenewals();
    void refreshMovements();
    void press(DashboardTransactionFilter f);

    DashboardState& dashboard_;
    std::function<QString()> currency_;
    std::function<void(int)> navigate_;
    std::function<QDate()> today_;
    ResponsiveRow* row_;
    QVBoxLayout* renewals_;
    QVBoxLayout* movements_;
    QList<MovementRow*> movementRows_; // kept and refilled; those past the list hidden
    QList<QWidget*> dividers_;         // the divider above each row (the first one hidden)
    QWidget* movementsEmpty_ = nullptr;
    QPushButton* filters_[3];
};

} // namespace nv
