/*
 * Shows the current studio's projects as a grid of cards, rebuilt in full on every refresh.
 * CardGrid places its card widgets by its own width and sets its own height, so the scroll area
 * grows with the rows. ProjectsScreen calls refresh when the project list, the current workspace
 * or the figures source changes, and when the opener is set. Each refresh updates the header
 * controls, then shows exactly one of the error, loading, empty or content states. Cards send
 * edit, delete and open requests back to the screen. The screen answers with the form dialog, the
 * delete confirmation followed by an awaited delete, or the opener callback, and the CSV export
 * reads the same list and figures.
 */
#include "projects_screen.h"

#include "core/config/app_colors.h"
#include "core/utils/csv_writer.h"
#include "core/widgets/form/form_dialog.h"
#include "core/widgets/list/csv_export.h"
#include "core/widgets/list/state_view.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/notice.h"
#include "features/projects/presentation/widgets/project_card.h"
#include "features/projects/presentation/widgets/project_form_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace nv {

namespace {

// An owner passes every check whatever the permission flags say.
bool mayCreate(const WorkspaceModel& w) { return w.isOwner() || w.permissions.createProject; }
bool mayEdit(const WorkspaceModel& w) { return w.isOwner() || w.permissions.editProject; }
bool mayDelete(const WorkspaceModel& w) { return w.isOwner() || w.permissions.deleteProject; }

// The same gap is used between columns and between rows.
constexpr int kGap = 20;

} // namespace

// ---- CardGrid ---------------------------------------------------------------------------

CardGrid::CardGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("projectGrid"));
    // The vertical policy is fixed because place() sets the height itself from the number of rows.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The bounds are strict: 1201 pixels gives 3 columns, 1200 and 751 give 2, and 750 gives 1.
int CardGrid::columnsFor(int width) { return width > 1200 ? 3 : width > 750 ? 2 : 1; }

void CardGrid::setCards(const QList<QWidget*>& cards) {
    // The old cards go later: one of them may be the sender of the change.
    for (QWidget* c : std::as_const(cards_)) {
        // Hiding at once removes the old card from view before its deferred deletion runs.
        c->hide();
        c->deleteLater();
    }
    cards_ = cards;
    for (QWidget* c : cards_) {
        // Reparenting hides a widget, so each new card is shown again explicitly.
        c->setParent(this);
        c->show();
    }
    place();
}

void CardGrid::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place();
}

void CardGrid::place() {
    // The columns are recomputed on each call, so a resize can change 2 columns to 3 without new
    // cards.
    columns_ = columnsFor(width());
    // This is ceiling division: 5 cards in 2 columns give 3 rows.
    const int rows = (int(cards_.size()) + columns_ - 1) / columns_;
    // With 3 rows the height is 3*290 + 2*20 = 910; with no cards it is 0, not a negative gap.
    const int height = rows > 0 ? rows * ProjectCard::kHeight + (rows - 1) * kGap : 0;
    setFixedHeight(height);
    // A width of 1000 in 2 columns gives (1000-20)/2 = 490; qMax keeps the width at 0 when the
    // grid is narrower than its gaps.
    const int cardWidth = qMax(0, (width() - (columns_ - 1) * kGap) / columns_);
    for (int i = 0; i < cards_.size(); ++i) {
        // Cards fill row by row, left to right, in list order.
        const int r = i / columns_, c = i % columns_;
        cards_[i]->setGeometry(c * (cardWidth + kGap), r * (ProjectCard::kHeight + kGap), cardWidth,
                               ProjectCard::kHeight);
    }
}

// ---- ProjectsScreen ---------------------------------------------------------------------

ProjectsScreen::ProjectsScreen(ProjectsState& projects, ProjectActionController& actions,
                               const CurrentWorkspaceValue& currentWorkspace,
                               StudioDropdownOptionsNotifier& options, QWidget* parent)
    : QWidget(parent), projects_(projects), actions_(actions), current_(currentWorkspace), options_(options) {
    setObjectName(QStringLiteral("projectsScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("surface", "page");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setAttribute(Qt::WA_StyledBackground);
    page->setProperty("surface", "page");
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(32, 28, 32, 32);
    col->setSpacing(24);
    col->addWidget(buildHeader());

    grid_ = new CardGrid;
    auto* content = new QWidget;
    auto* contentCol = new QVBoxLayout(content);
    contentCol->setContentsMargins(0, 0, 0, 0);
    contentCol->addWidget(grid_);
    contentCol->addStretch(1);
    // The StateView wraps the grid's container and switches between it and the loading, error and
    // empty displays.
    states_ = new StateView(content, page);
    states_->setObjectName(QStringLiteral("projectsStates"));
    states_->setRetryAvailable(false);
    states_->setErrorHeading(QStringLiteral("Projeler yüklenemedi"));
    // The empty-state action opens the same new-project form as the header button.
    connect(states_, &StateView::emptyActionTriggered, this, [this] { openProjectDialog(); });
    col->addWidget(states_, 1);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    // The screen holds no copy of the list; each change triggers a full rebuild from the latest
    // value.
    connect(&projects_.projects.list, &state::Observable::changed, this, &ProjectsScreen::refresh);
    connect(&current_, &state::Observable::changed, this, &ProjectsScreen::refresh);
    // The first refresh shows the state that holds at construction time.
    refresh();
}

QWidget* ProjectsScreen::buildHeader() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Projeler"), box);
    title->setObjectName(QStringLiteral("screenTitle"));
    title->setProperty("textStyle", "display");
    texts->addWidget(title);
    subtitle_ = new QLabel(box);
    subtitle_->setObjectName(QStringLiteral("screenSubtitle"));
    subtitle_->setProperty("tone", "secondary");
    subtitle_->setWordWrap(true);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);

    // The table is built only when an export runs, so it always reflects the list at that moment.
    csvButton_ = makeCsvExportButton(
        QStringLiteral("projeler"), [this] { return csvTable(); }, box);
    row->addWidget(csvButton_, 0, Qt::AlignVCenter);
    newButton_ = new QPushButton(QStringLiteral("Yeni Proje"), box);
    newButton_->setObjectName(QStringLiteral("newProject"));
    newButton_->setIcon(materialIcon(QStringLiteral("add"), colors::color(colors::white), 20));
    newButton_->setCursor(Qt::PointingHandCursor);
    connect(newButton_, &QPushButton::clicked, this, [this] { openProjectDialog(); });
    row->addWidget(newButton_, 0, Qt::AlignVCenter);
    return box;
}

void ProjectsScreen::setFigures(const ProjectFiguresValue* figures) {
    // Detaching the previous source stops it from triggering refreshes; passing null only
    // detaches.
    if (figures_) disconnect(figures_, nullptr, this, nullptr);
    figures_ = figures;
    if (figures_) connect(figures_, &state::Observable::changed, this, &ProjectsScreen::refresh);
    refresh();
}

void ProjectsScreen::setProjectOpener(std::function<void(QWidget*, const QString&)> open) {
    open_ = std::move(open);
    // The cards are rebuilt so that their clickable flag matches whether an opener is now set.
    refresh();
}

// A workspace value in error counts as no studio.
bool ProjectsScreen::hasStudio() const { return !current_.hasError() && current_.peek().has_value(); }

WorkspaceModel ProjectsScreen::studio() const {
    if (hasStudio()) return *current_.peek();
    // Without a studio nobody may do anything; the currency falls back to USD.
    WorkspaceModel none;
    none.role = QString();
    none.permissions = WorkspacePermissions::readOnly();
    none.permissions.viewExpenses = false;
    none.permissions.viewRevenues = false;
    return none;
}

// Widgets in the grid that are not ProjectCards are skipped.
QList<ProjectCard*> ProjectsScreen::cards() const {
    QList<ProjectCard*> out;
    for (QWidget* w : grid_->cards())
        if (auto* c = qobject_cast<ProjectCard*>(w)) out << c;
    return out;
}

void ProjectsScreen::refresh() {
    const WorkspaceModel w = studio();
    const auto& value = projects_.projects.list.peek();
    const QList<ProjectModel>* rows = value.value();
    // The header controls are updated before the state checks, so they are correct in every state.
    newButton_->setVisible(mayCreate(w));
    // While the list is loading or failed there is no count, so a general line is shown instead.
    subtitle_->setText(rows ? QString::number(rows->size()) + QStringLiteral(" aktif oyun projesi")
                            : QStringLiteral("Oyun projelerinizi ve bütçelerinizi yönetin"));
    csvButton_->setVisible(rows && !rows->isEmpty());
    states_->setEmptyState(
        QStringLiteral("sports_esports"), QStringLiteral("Henüz proje bulunmuyor"),
        QStringLiteral("Doğrudan giderleri ve ortak abonelik paylarını takip etmek için ilk "
                       "oyun projenizi ekleyin."),
        mayCreate(w) ? QStringLiteral("İlk Projeyi Oluştur") : QString());
    // The error is checked before the null-rows test, because a failed value also has no rows.
    if (value.hasError()) {
        grid_->setCards({});
        states_->showError(QStringLiteral("Projeler yüklenirken hata oluştu: ") + value.errorMessage());
        return;
    }
    if (!rows) {
        grid_->setCards({});
        states_->showLoading();
        return;
    }
    if (rows->isEmpty()) {
        grid_->setCards({});
        states_->showEmpty();
        return;
    }
    // Without a figures source, or before it has a value, the map is empty and each card gets no
    // figures.
    const ProjectFiguresMap figures = figures_ ? figures_->valueOr({}) : ProjectFiguresMap{};
    const ProjectCard::Rights rights{mayEdit(w), mayDelete(w)};
    QList<QWidget*> cards;
    for (const ProjectModel& p : *rows) {
        const auto f = figures.constFind(p.id);
        auto* card = new ProjectCard(
            p, w.currencyCode, f != figures.constEnd() ? std::optional<ProjectCardFigures>(*f) : std::nullopt,
            rights, bool(open_));
        connect(card, &ProjectCard::editRequested, this,
                [this](const ProjectModel& m) { openProjectDialog(m); });
        connect(card, &ProjectCard::deleteRequested, this,
                [this](const ProjectModel& m) { confirmDelete(m); });
        connect(card, &ProjectCard::openRequested, this, [this](const QString& id) {
            // This check guards against calling an empty std::function.
            if (open_) open_(this, id);
        });
        cards << card;
    }
    // The old cards are deleted later inside setCards, so a card whose signal caused this refresh
    // is still alive here.
    grid_->setCards(cards);
    states_->showContent();
}

ProjectFormDialog* ProjectsScreen::openProjectDialog(const std::optional<ProjectModel>& project) {
    auto* d = new ProjectFormDialog(project, actions_, current_, options_, this);
    // Delete-on-close means the returned pointer dangles once the dialog closes.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->open();
    return d;
}

ConfirmDialog* ProjectsScreen::confirmDelete(const ProjectModel& project) {
    ConfirmDialog::Options o;
    o.title = QStringLiteral("Projeyi Sil");
    o.message =
        QStringLiteral("\"") + project.name +
        QStringLiteral("\" projesini silmek istediğinize emin misiniz? Doğrudan giderler stüdyo genel "
                       "gideri olarak aktarılacaktır.");
    o.confirmText = QStringLiteral("Projeyi Sil");
    o.icon = QStringLiteral("delete_outline");
    o.destructive = true;
    auto* d = new ConfirmDialog(o, this);
    d->setObjectName(QStringLiteral("deleteProjectDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    // The question closes first; the card goes when the stream delivers the new list.
    connect(d, &QDialog::accepted, this, [this, project] { deleteProject(project); });
    d->open();
    return d;
}

// The project is taken by value because the coroutine outlives the caller's reference.
QCoro::Task<> ProjectsScreen::deleteProject(ProjectModel project) {
    // The screen may be destroyed during the await; the notice is shown only if it still exists.
    QPointer<ProjectsScreen> self(this);
    const bool ok = co_await actions_.deleteProject(project.id);
    // A successful delete shows nothing here.
    if (!ok && self)
        showNotice(self, QStringLiteral("Proje silinirken bir hata oluştu."), NoticeKind::Failure);
}

CsvWriter ProjectsScreen::csvTable() const {
    const WorkspaceModel w = studio();
    // The suffix holds the studio currency, for example " (USD)", and falls back to the defaults
    // of studio() without a studio.
    const QString cur = QStringLiteral(" (") + w.currencyCode + QStringLiteral(")");
    CsvWriter csv;
    csv.setHeader({QStringLiteral("Proje"), QStringLiteral("Durum"), QStringLiteral("Platformlar"),
                   QStringLiteral("Hedef Çıkış Tarihi"), QStringLiteral("Planlanan Bütçe") + cur,
                   QStringLiteral("Gerçekleşen Maliyet") + cur, QStringLiteral("Net Kâr") + cur,
                   QStringLiteral("Bütçe Kullanımı (%)")});
    const ProjectFiguresMap figures = figures_ ? figures_->valueOr({}) : ProjectFiguresMap{};
    // While the list is loading or failed, valueOr gives an empty list and the export holds only
    // the header.
    for (const ProjectModel& p : projects_.projects.list.peek().valueOr({})) {
        QList<CsvCell> row{p.name, projectStatusLabelTr(p.status), p.platforms.join(QStringLiteral(", ")),
                           CsvCell(p.targetReleaseDate.value_or(QDate())), CsvCell(p.budget)};
        const auto f = figures.constFind(p.id);
        if (f != figures.constEnd()) {
            row << CsvCell(f->trueCost) << CsvCell(f->netProfit);
            // The ratio becomes a percentage with no decimals, for example 0.456 becomes 46; a
            // zero budget leaves the cell empty.
            row << (f->budget > 0 ? CsvCell(BudgetUse::of(*f).ratio * 100, 0) : CsvCell());
        } else {
            // The three empty cells keep the row aligned with the eight header columns.
            row << CsvCell() << CsvCell() << CsvCell();
        }
        csv.addRow(row);
    }
    return csv;
}

} // namespace nv
