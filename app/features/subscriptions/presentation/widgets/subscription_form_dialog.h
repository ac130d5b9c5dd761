#pragma once

#include "core/widgets/form/form_dialog.h"
#include "features/projects/domain/project_model.h"
#include "features/subscriptions/presentation/subscription_action_controller.h"

#include <functional>
#include <optional>

class QLineEdit;
class QLabel;
class QGridLayout;
class QProgressBar;
class QPushButton;

namespace nv {

class Chip;
class DateField;
class LabeledField;
class MoneyField;

// Creates or edits one subscription: name with quick picks, amount, billing cycle, start
// date, and whether the cost stays with the studio or is split across chosen projects.
// The dialog writes through `save`; when it answers false the form shows `error()` (the
// controller's refusal or failure) or "Abonelik kaydedilemedi.".
class SubscriptionFormDialog : public FormDialog {
    Q_OBJECT
public:
    struct Sources {
        const CurrentWorkspaceValue* studio = nullptr; // the currency code
        const state::Readable<state::AsyncValue<QList<ProjectModel>>>* projects = nullptr;
        std::function<QCoro::Task<bool>(SubscriptionInput)> save;
        std::function<QString()> error;
    };

    SubscriptionFormDialog(Sources sources, std::optional<SubscriptionModel> existing,
                           QWidget* parent = nullptr);

    static const QStringList& quickPicks();

    bool isEditing() const { return existing_.has_value(); }
    QLineEdit* nameEdit() const;
    MoneyField* amountField() const { return amount_; }
    DateField* startDateField() const { return startDate_; }
    QPushButton* monthlyButton() const { return monthly_; }
    QPushButton* yearlyButton() const { return yearly_; }
    QPushButton* overheadTile() const { return overheadTile_; }
    QPushButton* sharedTile() const { return sharedTile_; }
    QList<Chip*> projectChips() const { return projectChips_; }
    QList<QPushButton*> quickPickButtons() const { return quickPickButtons_; }
    QLabel* previewLabel() const { return preview_; }
    QLabel* projectsMessage() const { return projectsMessage_; }

    QString billingCycle() const { return cycle_; }
    bool isShared() const { return shared_; }
    QStringList selectedProjects() const { return selected_; }
    // The values a save would send (after the checks).
    SubscriptionInput input() const;

protected:
    bool validate() override;

private:
    QWidget* buildNameSection();
    QWidget* buildTermsRow();
    QWidget* buildAllocationBox();
    void setCycle(const QString& cycle);
    void setShared(bool shared);
    void refreshProjects();
    void refreshPreview();
    QString currency() const;

    Sources sources_;
    std::optional<SubscriptionModel> existing_;
    LabeledField* name_ = nullptr;
    MoneyField* amount_ = nullptr;
    LabeledField* amountField_ = nullptr;
    DateField* startDate_ = nullptr;
    QPushButton* monthly_ = nullptr;
    QPushButton* yearly_ = nullptr;
    QPushButton* overheadTile_ = nullptr;
    QPushButton* sharedTile_ = nullptr;
    QWidget* sharedPart_ = nullptr;
    QProgressBar* projectsLoading_ = nullptr;
    QLabel* projectsMessage_ = nullptr;
    QWidget* chipBox_ = nullptr;
    QGridLayout* chipGrid_ = nullptr;
    QList<Chip*> projectChips_;
    QList<QPushButton*> quickPickButtons_;
    QLabel* preview_ = nullptr;
    QString cycle_ = QStringLiteral("monthly");
    bool shared_ = false;
    QStringList selected_; // in selection order
};

} // namespace nv
