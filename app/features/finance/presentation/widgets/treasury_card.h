#pragma once

#include "features/finance/presentation/finance_state.h"
#include "features/finance/presentation/studio_treasury_action_controller.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace nv {

class Badge;
class ColorText;
class FormDialog;
class MoneyField;

// The studio's treasury: a status pill, the runway with its description, the net liquid
// balance and the monthly outflow; owners and partners also get "Nakit Rezervini
// Düzenle", which opens the reserve dialog. Follows the current studio and the metrics.
class StudioTreasuryCard : public QFrame {
    Q_OBJECT
public:
    StudioTreasuryCard(FinanceState& finance,
                       state::Readable<std::optional<WorkspaceModel>>& currentWorkspace,
                       StudioTreasuryActionController& actions, QWidget* parent = nullptr);

    void refresh();
    // Opens the reserve dialog (what the edit button does); deleted when closed.
    FormDialog* openReserveDialog();

    enum class Face { Loading, Error, Data };
    Face face() const;
    QString errorText() const;
    QPushButton* editButton() const { return edit_; }
    QString pillText() const;
    QColor pillColor() const;
    QString runwayText() const;
    QColor runwayColor() const;
    QString descriptionText() const;
    QString balanceText() const;
    QString startingText() const;
    QString burnText() const;
    QString toolsText() const;

private:
    FinanceState& finance_;
    state::Readable<std::optional<WorkspaceModel>>& workspace_;
    StudioTreasuryActionController& actions_;
    QStackedWidget* stack_;
    QLabel* error_;
    Badge* pill_;
    QPushButton* edit_;
    ColorText* runway_;
    QLabel* description_;
    QLabel* balance_;
    QLabel* starting_;
    QLabel* burn_;
    QLabel* tools_;
};

// "Stüdyo Nakit Rezervini Belirle": one amount field prefilled with the starting balance
// (empty when it is 0); saving writes it through the treasury controller.
FormDialog* makeReserveDialog(const WorkspaceModel& studio, StudioTreasuryActionController& actions,
                              QWidget* parent);
// The amount the reserve field stands for: blank or unreadable text gives 0.
double reserveAmountOf(const QString& text);

} // namespace nv
