/*
 * Builds one project card as a vertical stack of sections: the title row, the budget and cost
 * figures, a budget-use bar, the platform tags and a footer with the release month. Each builder
 * stores pointers to the widgets it creates, and the accessors expose them, so a pointer stays
 * null when its section was skipped. The budget-use section appears only when the project has a
 * positive budget and figures are available. The menu appears only with the edit or delete right.
 * A left click released inside the card emits openRequested when the card was built to open.
 */
#include "project_card.h"

#include "core/config/app_colors.h"
#include "core/config/app_palette.h"
#include "core/utils/app_formatters.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/material_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace nv {

namespace {

// A one-line label that cuts its text with an ellipsis.
class ElidedLabel : public QLabel {
public:
    // The full text is kept apart from the shown text, so eliding never loses characters.
    ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
        setToolTip(text);
        setMinimumWidth(40);
        // The Ignored horizontal policy lets the layout shrink the label below its text width,
        // down to the 40-pixel minimum.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel::setText(text);
    }
    QString fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // The text is elided from the full string on every resize, so widening the card brings the
        // cut text back.
        QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setProperty("textStyle", "caption");
    return l;
}

} // namespace

ProjectCard::ProjectCard(const ProjectModel& project, const QString& currencyCode,
                         std::optional<ProjectCardFigures> figures, Rights rights, bool opens,
                         QWidget* parent)
    : QFrame(parent), project_(project), currency_(currencyCode), opens_(opens) {
    setObjectName(QStringLiteral("projectCard"));
    setProperty("card", true);
    // The clickable property lets the style sheet mark only cards that open.
    setProperty("clickable", opens);
    setProperty("projectId", project.id);
    // The fixed height must match kHeight, which CardGrid uses for its row arithmetic.
    setFixedHeight(kHeight);
    if (opens) setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 16);
    col->setSpacing(14);
    col->addWidget(buildTitleRow(rights));
    col->addWidget(buildFigures(figures));
    // The check uses the project's own budget, not the budget in the figures.
    if (project.budget > 0 && figures) col->addWidget(buildBudgetUse(*figures));
    col->addWidget(buildPlatforms());
    col->addStretch(1);
    col->addWidget(buildFooter(opens));
}

QWidget* ProjectCard::buildTitleRow(Rights rights) {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* name = new ElidedLabel(project_.name, box);
    name->setObjectName(QStringLiteral("projectName"));
    name->setProperty("textStyle", "heading");
    row->addWidget(name, 1);
    auto* status = new Badge(projectStatusLabelTr(project_.status),
                             colors::argb(projectStatusColor(project_.status)), box);
    status->setObjectName(QStringLiteral("projectStatus"));
    row->addWidget(status, 0, Qt::AlignVCenter);
    // Without either right no menu is built, so menuButton_ and menu_ stay null.
    if (!rights.edit && !rights.remove) return box;

    // The menu is parented to the card and is deleted with it.
    menu_ = new QMenu(this);
    if (rights.edit) {
        QAction* edit =
            menu_->addAction(materialIcon(QStringLiteral("edit"), colors::color(colors::textBody), 18),
                             QStringLiteral("Düzenle"));
        edit->setObjectName(QStringLiteral("editProject"));
        // The signal sends the card's own copy of the project.
        connect(edit, &QAction::triggered, this, [this] { emit editRequested(project_); });
    }
    if (rights.remove) {
        QAction* del = menu_->addAction(
            materialIcon(QStringLiteral("delete_outline"), colors::color(colors::danger), 18),
            QStringLiteral("Sil"));
        del->setObjectName(QStringLiteral("deleteProject"));
        connect(del, &QAction::triggered, this, [this] { emit deleteRequested(project_); });
    }
    menuButton_ = new QPushButton(QStringLiteral("more_vert"), box);
    menuButton_->setObjectName(QStringLiteral("projectMenu"));
    menuButton_->setProperty("variant", "ghost");
    menuButton_->setToolTip(QStringLiteral("İşlemler"));
    menuButton_->setFixedSize(32, 32);
    menuButton_->setCursor(Qt::PointingHandCursor);
    connect(menuButton_, &QPushButton::clicked, this, [this] {
        // The popup's right edge lines up with the button's right edge, just below it: x is the
        // button width minus the menu width.
        menu_->popup(menuButton_->mapToGlobal(
            QPoint(menuButton_->width() - menu_->sizeHint().width(), menuButton_->height())));
    });
    row->addWidget(menuButton_, 0, Qt::AlignVCenter);
    return box;
}

QWidget* ProjectCard::buildFigures(const std::optional<ProjectCardFigures>& figures) {
    // The amounts are formatted in the studio currency with no decimals.
    const auto money = AppFormatters::currency(currency_, 0);
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    left->addWidget(caption(QStringLiteral("Planlanan Bütçe"), box));
    // The planned budget comes from the figures when they exist, otherwise from the project.
    auto* budget = new QLabel(money.format(figures ? figures->budget : project_.budget), box);
    budget->setObjectName(QStringLiteral("projectBudget"));
    budget->setProperty("textStyle", "subheading");
    left->addWidget(budget);
    row->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    auto* costCaption = caption(QStringLiteral("Gerçekleşen Maliyet"), box);
    costCaption->setAlignment(Qt::AlignRight);
    right->addWidget(costCaption);
    // The cost shows "..." until the figures arrive.
    cost_ = new QLabel(figures ? money.format(figures->trueCost) : QStringLiteral("..."), box);
    cost_->setObjectName(QStringLiteral("projectTrueCost"));
    cost_->setProperty("textStyle", "subheading");
    cost_->setAlignment(Qt::AlignRight);
    // An over-budget cost takes the danger tone.
    if (figures && BudgetUse::of(*figures).over) cost_->setProperty("tone", "danger");
    right->addWidget(cost_);
    row->addLayout(right, 1);
    return box;
}

QWidget* ProjectCard::buildBudgetUse(const ProjectCardFigures& figures) {
    const auto money = AppFormatters::currency(currency_, 0);
    const BudgetUse use = BudgetUse::of(figures);
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    bar_ = new QProgressBar(box);
    bar_->setObjectName(QStringLiteral("projectBudgetBar"));
    // A range of 1000 steps gives per-mille precision: a bar fraction of 0.456 becomes 456.
    bar_->setRange(0, 1000);
    bar_->setValue(qRound(use.barFraction() * 1000));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    if (use.over) bar_->setProperty("tone", "danger");
    col->addWidget(bar_);
    auto* row = new QHBoxLayout;
    // Over budget, the label shows the excess amount; otherwise it shows the percentage used, for
    // example a ratio of 0.456 gives "%46 kullanıldı".
    usage_ = new QLabel(use.over ? QStringLiteral("Bütçe aşımı: ") + money.format(use.overBy)
                                 : QStringLiteral("%") + AppFormatters::formatNumber(use.ratio * 100, 0) +
                                       QStringLiteral(" kullanıldı"),
                        box);
    usage_->setObjectName(QStringLiteral("projectUsage"));
    usage_->setProperty("textStyle", "caption");
    if (use.over) usage_->setProperty("tone", "danger");
    row->addWidget(usage_, 1);
    // The profit label exists only for a positive net profit, so profit_ stays null at zero or
    // below.
    if (figures.netProfit > 0) {
        profit_ = new QLabel(
            QStringLiteral("+") + money.format(figures.netProfit) + QStringLiteral(" Net Kâr"), box);
        profit_->setObjectName(QStringLiteral("projectProfit"));
        profit_->setProperty("textStyle", "caption");
        profit_->setProperty("tone", "success");
        row->addWidget(profit_);
    }
    col->addLayout(row);
    return box;
}

QWidget* ProjectCard::buildPlatforms() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Only the first four platforms get tags; fewer than four is fine.
    for (const QString& p : project_.platforms.mid(0, 4)) {
        auto* tag = new Badge(p, colors::argb(palette::outcome::neutral), box);
        tag->setObjectName(QStringLiteral("platformTag"));
        // The tags are kept so that shownPlatforms can read back what is shown.
        platformTags_ << tag;
        row->addWidget(tag);
    }
    row->addStretch(1);
    return box;
}

QWidget* ProjectCard::buildFooter(bool opens) {
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* line = new QFrame(box);
    line->setProperty("divider", true);
    col->addWidget(line);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(
        new IconLabel(QStringLiteral("calendar_today"), colors::color(colors::textSecondary), 16, box));
    release_ = new QLabel(releaseText(), box);
    release_->setObjectName(QStringLiteral("projectRelease"));
    release_->setProperty("textStyle", "caption");
    row->addWidget(release_, 1);
    if (opens)
        row->addWidget(
            new IconLabel(QStringLiteral("chevron_right"), colors::color(colors::textMuted), 20, box));
    col->addLayout(row);
    return box;
}

QStringList ProjectCard::shownPlatforms() const {
    QStringList out;
    for (QWidget* t : platformTags_) out << static_cast<QLabel*>(t)->text();
    return out;
}

QString ProjectCard::releaseText() const {
    // A project without a target date shows a fixed "no date set" text.
    if (!project_.targetReleaseDate) return QStringLiteral("Tarih belirtilmedi");
    // The default locale sets the month abbreviation, and "MMM yyyy" shows only the month and the
    // year.
    return QLocale().toString(*project_.targetReleaseDate, QStringLiteral("MMM yyyy"));
}

void ProjectCard::mouseReleaseEvent(QMouseEvent* e) {
    // The open signal fires only on a left-button release inside the card, so dragging off the
    // card before releasing does not open it.
    QFrame::mouseReleaseEvent(e);
    if (opens_ && e->button() == Qt::LeftButton && rect().contains(e->pos())) emit openRequested(project_.id);
}

} // namespace nv
