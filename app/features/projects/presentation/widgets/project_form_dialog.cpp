/*
 * Runs the create and edit form for a project, with fields for the name, the stage, the budget,
 * the release date and the platforms. The constructor builds the fields, fills them from the given
 * project or from defaults, and registers save() as the submit step. The stage list is rebuilt
 * whenever the studio's dropdown options change, and a studio manager can add a new stage from
 * here. platforms_ is the selected list; the chip handlers keep it up to date, and buildProject
 * reads it together with the other fields. save() checks again that a studio is current, then asks
 * the action controller to update or create the project.
 */
#include "project_form_dialog.h"

#include "core/config/app_colors.h"
#include "core/widgets/form/date_field.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/money_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/material_icon.h"
#include "features/workspace/presentation/studio_dropdown_options_notifier.h"
#include "features/workspace/presentation/widgets/custom_option_dialog.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace nv {

ProjectFormDialog::ProjectFormDialog(std::optional<ProjectModel> project, ProjectActionController& actions,
                                     const CurrentWorkspaceValue& currentWorkspace,
                                     StudioDropdownOptionsNotifier& options, QWidget* parent)
    : FormDialog(project ? QStringLiteral("Projeyi Düzenle") : QStringLiteral("Yeni Proje"),
                 QStringLiteral("sports_esports"), parent),
      project_(std::move(project)), actions_(actions), current_(currentWorkspace), options_(options) {
    setObjectName(QStringLiteral("projectFormDialog"));
    setFixedWidth(520);
    setPrimaryText(project_ ? QStringLiteral("Değişiklikleri Kaydet") : QStringLiteral("Projeyi Oluştur"));
    setFailureText(QStringLiteral("Proje kaydedilemedi. Lütfen bağlantınızı kontrol edin."));
    // A workspace value in error is treated as no studio at all.
    const auto studio = current_.hasError() ? std::nullopt : current_.peek();

    name_ = new LabeledField(QStringLiteral("Proje / Oyun Adı"), nullptr, this);
    name_->setObjectName(QStringLiteral("projectNameField"));
    name_->lineEdit()->setPlaceholderText(QStringLiteral("Örn. Cyberpunk Odyssey"));
    body()->addWidget(name_);
    // The stage row receives the studio or null, which decides the add button and the budget
    // currency.
    body()->addWidget(buildStageAndBudget(studio ? &*studio : nullptr));

    release_ = new DateField(this);
    release_->setObjectName(QStringLiteral("projectReleaseField"));
    release_->setRange(QDate(2020, 1, 1), QDate(2035, 1, 1));
    release_->setDisplayFormat(QStringLiteral("MMMM yyyy"));
    release_->setPlaceholder(QStringLiteral("Tahmini çıkış tarihini seçin (İsteğe bağlı)"));
    // The field suggests a date 180 days ahead but can be cleared, so the release date stays
    // optional.
    release_->setDefaultDate(QDate::currentDate().addDays(180));
    release_->setClearable(true);
    body()->addWidget(new LabeledField(QStringLiteral("Hedef Çıkış Tarihi"), release_, this));
    body()->addWidget(buildPlatforms());

    if (project_) {
        name_->lineEdit()->setText(project_->name);
        // budgetText leaves the field empty for a zero budget.
        budget_->setText(budgetText(project_->budget));
        status_->setValue(project_->status);
        // A project without a date passes an invalid QDate.
        release_->setDate(project_->targetReleaseDate.value_or(QDate()));
        platforms_ = project_->platforms;
    } else {
        // A new project starts in development and targets Steam.
        status_->setValue(QStringLiteral("In Development"));
        platforms_ = {QStringLiteral("Steam")};
    }
    for (Chip* c : chips_) {
        // The blocker stops the toggled handlers from editing platforms_ while the chips are set
        // to match it.
        const QSignalBlocker block(c);
        c->setChecked(platforms_.contains(c->text()));
        c->syncIcon();
    }
    // FormDialog calls save() when the primary button is pressed.
    setSubmit([this] { return save(); });
}

const QStringList& ProjectFormDialog::platformChoices() {
    // The ten choices are laid out four to a row, which makes three rows.
    static const QStringList platforms{"Steam", "Epic Games", "PlayStation", "Xbox",    "Nintendo Switch",
                                       "iOS",   "Android",    "GOG",         "Itch.io", "Web"};
    return platforms;
}

double ProjectFormDialog::parseBudget(const QString& text) {
    // Empty or unparsable text counts as a budget of 0.
    return MoneyField::parseAmount(text.trimmed()).value_or(0);
}

QString ProjectFormDialog::budgetText(double budget) {
    // A budget of 2500.6 becomes "2501"; zero or negative budgets give an empty text.
    return budget > 0 ? QString::number(qRound64(budget)) : QString();
}

QWidget* ProjectFormDialog::buildStageAndBudget(const WorkspaceModel* studio) {
    auto* row = new ResponsiveRow(420, this);
    row->setSpacing(14);
    status_ = new OptionComboBox(this);
    status_->setObjectName(QStringLiteral("projectStatusBox"));
    // A stored stage that is not among the options still shows a readable label.
    status_->setUnmatchedLabel(&projectStatusLabelTr);
    showStatusOptions();
    // With status_ as the context, the connection ends when the combo box is destroyed.
    connect(&options_.lists, &state::Observable::changed, status_, [this] { showStatusOptions(); });
    auto* statusField = new LabeledField(QStringLiteral("Geliştirme Durumu"), status_, this);
    // Only a studio member who can manage it gets the button for adding a stage.
    if (studio && studio->canManage()) {
        addStatus_ = new QPushButton(QStringLiteral("Ekle"), this);
        addStatus_->setObjectName(QStringLiteral("addStatusOption"));
        addStatus_->setProperty("variant", "link");
        addStatus_->setIcon(materialIcon(QStringLiteral("add"), colors::color(colors::accent), 16));
        addStatus_->setCursor(Qt::PointingHandCursor);
        connect(addStatus_, &QPushButton::clicked, this, &ProjectFormDialog::openAddStatus);
        statusField->setTrailing(addStatus_);
    }
    row->addWidget(statusField);

    budget_ = new MoneyField(this);
    budget_->setObjectName(QStringLiteral("projectBudgetField"));
    // Without a studio the budget field shows USD.
    budget_->setCurrency(studio ? studio->currencyCode : QStringLiteral("USD"));
    budget_->setPlaceholderText(QStringLiteral("25000"));
    row->addWidget(new LabeledField(QStringLiteral("Bütçe"), budget_, this));
    return row;
}

void ProjectFormDialog::showStatusOptions() {
    QList<OptionEntry> entries;
    for (const CustomDropdownOption& o : options_.options(DropdownType::projectStatus))
        entries << OptionEntry{o.id, o.label, {}, {}};
    status_->setOptions(entries);
}

QWidget* ProjectFormDialog::buildPlatforms() {
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* label = new QLabel(QStringLiteral("Hedef Platformlar"), box);
    label->setProperty("textStyle", "label");
    col->addWidget(label);
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    int i = 0;
    for (const QString& p : platformChoices()) {
        auto* chip = new Chip(p, {}, {}, box);
        chip->setProperty("chipId", p);
        connect(chip, &QPushButton::toggled, this, [this, p](bool on) {
            // Selecting appends, so the stored order is the order of choosing.
            if (on && !platforms_.contains(p)) platforms_.append(p);
            // Unchecking removes the platform wherever it sits in the list.
            if (!on) platforms_.removeAll(p);
        });
        chips_ << chip;
        // The grid position is row i/4 and column i%4: the sixth chip (i=5) sits in row 1, column
        // 1.
        grid->addWidget(chip, i / 4, i % 4);
        ++i;
    }
    col->addLayout(grid);
    return box;
}

void ProjectFormDialog::openAddStatus() {
    // The dialog deletes itself on close, so the callback runs only if it still exists.
    QPointer<ProjectFormDialog> self(this);
    CustomOptionDialog::show(this, DropdownType::projectStatus, std::nullopt,
                             [self](const CustomDropdownOption& o) {
                                 if (self) self->addStatus(o);
                             });
}

QCoro::Task<> ProjectFormDialog::addStatus(CustomDropdownOption option) {
    QPointer<ProjectFormDialog> self(this);
    // The reference is copied to a local before the await, because `this` may be gone afterwards.
    StudioDropdownOptionsNotifier& options = options_;
    co_await options.addOption(DropdownType::projectStatus, option);
    // The new stage is selected only if the dialog is still open.
    if (self && self->isVisible()) self->status_->setValue(option.id);
}

bool ProjectFormDialog::validate() {
    // A name made only of spaces counts as empty.
    if (name_->lineEdit()->text().trimmed().isEmpty()) {
        name_->setError(QStringLiteral("Proje adı zorunludur"));
        return false;
    }
    return true;
}

ProjectModel ProjectFormDialog::buildProject(const QString& workspaceId) const {
    const QString name = name_->lineEdit()->text().trimmed();
    const double budget = parseBudget(budget_->text());
    // A cleared date field gives no release date rather than an invalid one.
    const std::optional<QDate> release =
        release_->date().isValid() ? std::optional<QDate>(release_->date()) : std::nullopt;
    // Editing keeps the project's other fields through copyWith; a new project gets the workspace
    // id and a local creation time instead.
    if (project_)
        return project_->copyWith({.name = name,
                                   .platforms = platforms_,
                                   .status = status_->value(),
                                   .targetReleaseDate = release,
                                   .budget = budget});
    ProjectModel p;
    p.workspaceId = workspaceId;
    p.name = name;
    p.platforms = platforms_;
    p.targetReleaseDate = release;
    p.status = status_->value();
    p.budget = budget;
    p.createdAt = QDateTime::currentDateTime();
    return p;
}

QCoro::Task<bool> ProjectFormDialog::save() {
    // The studio is checked again at save time, since it may have changed while the form was open.
    const auto studio = current_.hasError() ? std::nullopt : current_.peek();
    if (!studio) {
        showFailure(QStringLiteral("Aktif bir stüdyo seçili değil. Lütfen tekrar deneyin."));
        co_return false;
    }
    ProjectActionController& actions = actions_;
    const ProjectModel p = buildProject(studio->id);
    // The boolean from update or create tells FormDialog whether the save succeeded.
    if (project_) co_return co_await actions.updateProject(p);
    co_return co_await actions.createProject(p);
}

} // namespace nv
