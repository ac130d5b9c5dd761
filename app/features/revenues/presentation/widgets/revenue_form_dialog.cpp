/*
 * Builds the form dialog for creating or editing a revenue and submits it through the action
 * controller. The constructor lays out the amount, date-and-source and project sections, fills
 * them from the stored revenue or from defaults, then registers save as the submit step. Source
 * options and the project combo are redrawn whenever their observable state changes. The chosen
 * project lives in projectId_ and changes only when the user picks an entry. The coroutines reach
 * the dialog only through a QPointer and copy what they need before awaiting, so a dialog closed
 * mid-request is not touched afterwards.
 */
#include "revenue_form_dialog.h"

#include "core/config/app_colors.h"
#include "core/widgets/form/date_field.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/money_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/spinner_button.h"
#include "features/workspace/presentation/studio_dropdown_options_notifier.h"
#include "features/workspace/presentation/widgets/custom_option_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace nv {

RevenueFormDialog::RevenueFormDialog(std::optional<RevenueModel> existing, RevenueActionController& actions,
                                     ProjectsState& projects, const CurrentWorkspaceValue& currentWorkspace,
                                     StudioDropdownOptionsNotifier& options, QWidget* parent)
    : FormDialog(existing ? QStringLiteral("Gelir Kaydını Düzenle") : QStringLiteral("Yeni Gelir Ekle"),
                 QStringLiteral("trending_up"), parent),
      existing_(std::move(existing)), actions_(actions), projects_(projects), options_(options) {
    setObjectName(QStringLiteral("revenueFormDialog"));
    setFixedWidth(600);
    setIconTone("success");
    setPrimaryVariant(QStringLiteral("success"));
    setSubtitle(
        QStringLiteral("Oyun satışlarını, avansları, platform ödemelerini ve stüdyo fonlarını kaydedin"));
    setPrimaryText(existing_ ? QStringLiteral("Değişiklikleri Kaydet") : QStringLiteral("Geliri Kaydet"));
    setFailureText(QStringLiteral("Gelir kaydı kaydedilemedi."));
    setSuccessNotice(existing_ ? QStringLiteral("Gelir başarıyla güncellendi.")
                               : QStringLiteral("Gelir başarıyla kaydedildi."));
    // A workspace in error counts as no workspace: the amount then uses USD, and
    // buildDateAndSource gets null, so no add-source button is made.
    const auto studio = currentWorkspace.hasError() ? std::nullopt : currentWorkspace.peek();

    amount_ = new MoneyField(this);
    amount_->setObjectName(QStringLiteral("revenueAmount"));
    amount_->setCurrency(studio ? studio->currencyCode : QStringLiteral("USD"));
    amountField_ = new LabeledField(QStringLiteral("Gelir Tutarı *"), amount_, this);
    body()->addWidget(amountField_);
    body()->addWidget(buildDateAndSource(studio ? &*studio : nullptr));
    body()->addWidget(buildProject());

    // Must run after buildDateAndSource and buildProject, which create the date, source and
    // project widgets this block fills. An edited revenue keeps its project only when it is a
    // project revenue; otherwise it starts as general studio income.
    if (existing_) {
        amount_->setAmount(existing_->amount);
        date_->setDate(existing_->date.date());
        source_->setValue(existing_->source);
        projectId_ = existing_->isProjectRevenue() ? existing_->projectId : std::nullopt;
    } else {
        date_->setDate(QDate::currentDate());
        source_->setValue(QStringLiteral("steam"));
    }
    // Runs after projectId_ is set, so the first fill of the combo already selects the stored
    // project.
    showProjects();
    setSubmit([this] { return save(); });
}

QWidget* RevenueFormDialog::buildDateAndSource(const WorkspaceModel* studio) {
    auto* row = new ResponsiveRow(440, this);
    row->setSpacing(14);
    date_ = new DateField(this);
    date_->setObjectName(QStringLiteral("revenueDate"));
    // Collection dates are limited to 1 January 2000 through one year after today.
    date_->setRange(QDate(2000, 1, 1), QDate::currentDate().addDays(365));
    date_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    date_->setPickerTone(QStringLiteral("success"));
    row->addWidget(new LabeledField(QStringLiteral("Tahsilat Tarihi *"), date_, this));

    source_ = new OptionComboBox(this);
    source_->setObjectName(QStringLiteral("revenueSource"));
    showSourceOptions();
    // Rebuilds the source entries whenever the studio's option lists change, including after
    // addSource stores a new option.
    connect(&options_.lists, &state::Observable::changed, source_, [this] { showSourceOptions(); });
    auto* field = new LabeledField(QStringLiteral("Gelir Kaynağı *"), source_, this);
    // Only a member who may manage the studio gets the add-source link; otherwise addSource_ stays
    // null.
    if (studio && studio->canManage()) {
        addSource_ = new QPushButton(QStringLiteral("Ekle"), this);
        addSource_->setObjectName(QStringLiteral("addSourceOption"));
        addSource_->setProperty("variant", "link");
        addSource_->setIcon(materialIcon(QStringLiteral("add"), colors::color(colors::accent), 16));
        addSource_->setCursor(Qt::PointingHandCursor);
        connect(addSource_, &QPushButton::clicked, this, &RevenueFormDialog::openAddSource);
        field->setTrailing(addSource_);
    }
    row->addWidget(field);
    return row;
}

QWidget* RevenueFormDialog::buildProject() {
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    project_ = new QComboBox(box);
    project_->setObjectName(QStringLiteral("revenueProject"));
    // Only a choice of the user changes the project: a project missing from the list
    // (not loaded, or gone) keeps the stored link.
    connect(project_, &QComboBox::activated, this, [this](int i) {
        const QString id = project_->itemData(i).toString();
        projectId_ = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    });
    col->addWidget(new LabeledField(QStringLiteral("İlişkili Proje"), project_, box));
    projectsLoading_ = new QProgressBar(box);
    projectsLoading_->setProperty("thin", true);
    // A 0 to 0 range turns the bar into an indeterminate busy indicator.
    projectsLoading_->setRange(0, 0);
    projectsLoading_->setTextVisible(false);
    col->addWidget(projectsLoading_);
    projectsError_ = new QLabel(box);
    projectsError_->setProperty("tone", "danger");
    projectsError_->setWordWrap(true);
    col->addWidget(projectsError_);
    // Each change of the project list state redraws the loading bar, the error text and the combo.
    connect(&projects_.projects.list, &state::Observable::changed, this, &RevenueFormDialog::showProjects);
    return box;
}

void RevenueFormDialog::showSourceOptions() {
    // Each custom option becomes an entry with its id as the value, plus its label, icon ligature
    // and colour.
    QList<OptionEntry> entries;
    for (const CustomDropdownOption& o : options_.options(DropdownType::revenueSource))
        entries << OptionEntry{o.id, o.label, o.iconLigature(), colors::argb(o.color())};
    source_->setOptions(entries);
}

// Rebuilds the combo from the current projects state. Row 0 is always the general-income entry
// with an empty id, followed by each loaded project. The selection is the stored project's row, or
// 0 when no project is stored or it is absent from the list. projectId_ itself is never changed
// here.
void RevenueFormDialog::showProjects() {
    const auto& value = projects_.projects.list.peek();
    projectsLoading_->setVisible(value.isLoading());
    projectsError_->setVisible(value.hasError());
    projectsError_->setText(QStringLiteral("Projeler yüklenirken hata oluştu: ") + value.errorMessage());
    project_->parentWidget()->setVisible(value.hasData());
    // Keeps the combo's signals quiet while it is cleared and refilled.
    const QSignalBlocker block(project_);
    project_->clear();
    project_->addItem(QStringLiteral("Genel Stüdyo Geliri (Projeye Bağlı Değil)"), QString());
    int shown = 0;
    for (const ProjectModel& p : value.valueOr({})) {
        project_->addItem(p.name, p.id);
        // count() - 1 is the row just added. For example, the third project lands on row 3, after
        // the general entry.
        if (projectId_ && p.id == *projectId_) shown = project_->count() - 1;
    }
    project_->setCurrentIndex(shown);
}

void RevenueFormDialog::openAddSource() {
    // The option dialog's callback may run after this form is gone, so it reaches the form only
    // through this guard.
    QPointer<RevenueFormDialog> self(this);
    CustomOptionDialog::show(this, DropdownType::revenueSource, std::nullopt,
                             [self](const CustomDropdownOption& o) {
                                 if (self) self->addSource(o);
                             });
}

QCoro::Task<> RevenueFormDialog::addSource(CustomDropdownOption option) {
    QPointer<RevenueFormDialog> self(this);
    // The reference is copied before the await, because the coroutine may resume after the dialog
    // is destroyed.
    StudioDropdownOptionsNotifier& options = options_;
    co_await options.addOption(DropdownType::revenueSource, option);
    // The new option is selected only if the form still exists and is open.
    if (self && self->isVisible()) self->source_->setValue(option.id);
}

bool RevenueFormDialog::validate() {
    // An empty message means the amount is valid; the message is passed on to the field either
    // way.
    const QString message = amount_->validate(QStringLiteral("Lütfen bir tutar girin"),
                                              QStringLiteral("Tutar 0'dan büyük olmalıdır"));
    amountField_->setError(message);
    return message.isEmpty();
}

QCoro::Task<bool> RevenueFormDialog::save() {
    const std::optional<double> amount = amount_->amount();
    // A missing or non-positive amount stops here, before any request is made.
    if (!amount || *amount <= 0) {
        showFailure(QStringLiteral("Lütfen 0'dan büyük geçerli bir tutar girin."));
        co_return false;
    }
    // All inputs are read into locals before the await, so nothing after it depends on the
    // dialog's widgets.
    QPointer<RevenueFormDialog> self(this);
    RevenueActionController& actions = actions_;
    // The date is sent as the start of that day in local time.
    const QDateTime date = date_->date().startOfDay();
    const QString source = source_->value();
    const std::optional<QString> project = projectId_;
    bool ok = false;
    if (existing_) {
        const RevenueModel existing = *existing_;
        ok = co_await actions.updateRevenue(existing, *amount, date, project, source);
    } else {
        ok = co_await actions.createRevenue(*amount, date, project, source);
    }
    // On failure this prefers the controller's error text when its status is failed with a
    // message, and otherwise shows a generic text. Nothing is shown if the dialog was destroyed
    // meanwhile.
    if (!ok && self) {
        const state::ActionStatus s = actions.status.peek();
        showFailure(s.isFailed() && !s.error.isEmpty() ? s.error
                                                       : QStringLiteral("Gelir kaydı kaydedilemedi."));
    }
    co_return ok;
}

} // namespace nv
