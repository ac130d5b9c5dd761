#pragma once

#include "features/projects/domain/project_model.h"
#include "features/projects/presentation/project_card_figures.h"

#include <QFrame>

#include <optional>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace nv {

// One project in the grid: name, stage badge, planned budget against the true cost, the
// share of the budget used, the first four platforms and the target release month. The
// whole card opens the project's finances (when the screen offers that); the menu holds
// "Düzenle" and "Sil" as far as the member's rights go.
class ProjectCard : public QFrame {
    Q_OBJECT
public:
    struct Rights {
        bool edit = false;
        bool remove = false;
    };

    // `figures` is none while the finances are not ready.
    ProjectCard(const ProjectModel& project, const QString& currencyCode,
                std::optional<ProjectCardFigures> figures, Rights rights, bool opens,
                QWidget* parent = nullptr);

    const ProjectModel& project() const { return project_; }
    // Null when the member may neither edit nor delete.
    QPushButton* menuButton() const { return menuButton_; }
    QMenu* menu() const { return menu_; }
    QLabel* costLabel() const { return cost_; }
    QProgressBar* budgetBar() const { return bar_; }
    QLabel* usageLabel() const { return usage_; }   // null without a budget or figures
    QLabel* profitLabel() const { return profit_; } // null unless the net profit is above 0
    QStringList shownPlatforms() const;
    QString releaseText() const;

    static constexpr int kHeight = 290;

signals:
    void editRequested(const ProjectModel& project);
    void deleteRequested(const ProjectModel& project);
    void openRequested(const QString& projectId);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QWidget* buildTitleRow(Rights rights);
    QWidget* buildFigures(const std::optional<ProjectCardFigures>& figures);
    QWidget* buildBudgetUse(const ProjectCardFigures& figures);
    QWidget* buildPlatforms();
    QWidget* buildFooter(bool opens);

    ProjectModel project_;
    QString currency_;
    QPushButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
    QLabel* cost_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* usage_ = nullptr;
    QLabel* profit_ = nullptr;
    QLabel* release_ = nullptr;
    QList<QWidget*> platformTags_;
    bool opens_ = false;
};

} // namespace nv
