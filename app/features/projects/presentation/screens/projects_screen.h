#pragma once

#include "features/projects/presentation/project_action_controller.h"
#include "features/projects/presentation/project_card_figures.h"
#include "features/projects/presentation/projects_state.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace nv {

class CsvWriter;
class ConfirmDialog;
class ProjectCard;
class ProjectFormDialog;
class StateView;
class StudioDropdownOptionsNotifier;

// Lays cards out in 3 columns above 1200 pixels of width, 2 above 750, else 1; each
// card is ProjectCard::kHeight high with 20 pixels between them.
class CardGrid : public QWidget {
    Q_OBJECT
public:
    explicit CardGrid(QWidget* parent = nullptr);
    void setCards(const QList<QWidget*>& cards);
    QList<QWidget*> cards() const { return cards_; }
    int columns() const { return columns_; }
    static int columnsFor(int width);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void place();
    QList<QWidget*> cards_;
    int columns_ = 1;
};

// The projects destination: a header with the project count, "Yeni Proje" and the CSV
// export, then the cards of the current studio (or the empty state). Each control is
// there only for a member with its right.
class ProjectsScreen : public QWidget {
    Q_OBJECT
public:
    ProjectsScreen(ProjectsState& projects, ProjectActionController& actions,
                   const CurrentWorkspaceValue& currentWorkspace, StudioDropdownOptionsNotifier& options,
                   QWidget* parent = nullptr);

    // The per-project finance figures the cards show; without them the cards show the
    // planned budget and "..." for the cost.
    void setFigures(const ProjectFiguresValue* figures);
    // What opening a card does (the project's finances); without it cards do not open.
    void setProjectOpener(std::function<void(QWidget* over, const QString& projectId)> open);

    QLabel* subtitle() const { return subtitle_; }
    QPushButton* newProjectButton() const { return newButton_; }
    QPushButton* csvButton() const { return csvButton_; }
    StateView* states() const { return states_; }
    CardGrid* grid() const { return grid_; }
    QList<ProjectCard*> cards() const;

    // The form for a new project (none) or for editing one; deleted when closed.
    ProjectFormDialog* openProjectDialog(const std::optional<ProjectModel>& project = std::nullopt);
    // Asks before deleting; "Projeyi Sil" closes the question, then deletes.
    ConfirmDialog* confirmDelete(const ProjectModel& project);
    // The list as the CSV export writes it.
    CsvWriter csvTable() const;

private:
    QWidget* buildHeader();
    void refresh();
    WorkspaceModel studio() const;
    bool hasStudio() const;
    QCoro::Task<> deleteProject(ProjectModel project);

    ProjectsState& projects_;
    ProjectActionController& actions_;
    const CurrentWorkspaceValue& current_;
    StudioDropdownOptionsNotifier& options_;
    const ProjectFiguresValue* figures_ = nullptr;
    std::function<void(QWidget*, const QString&)> open_;
    QLabel* subtitle_ = nullptr;
    QPushButton* newButton_ = nullptr;
    QPushButton* csvButton_ = nullptr;
    StateView* states_ = nullptr;
    CardGrid* grid_ = nullptr;
};

} // namespace nv
