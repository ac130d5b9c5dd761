/*
 * Builds the figure cards of record screens and the layout helpers around them. A SummaryCard
 * stacks a wrapping title beside an optional icon tile, a large value label whose tone goes
 * through AppTheme, and a caption that hides itself when empty. ResponsiveRow keeps one box layout
 * and flips it between left-to-right and top-to-bottom on each resize by comparing its width with
 * the breakpoint; makeSummaryRow and makeScreenHeader are both built on it. makeScrollingPage
 * fills a screen with a vertical-only scroll area and hands back the page's column for the caller
 * to fill.
 */
#include "summary_card.h"

#include "core/config/app_theme.h"
#include "core/widgets/material_icon.h"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>

namespace nv {

SummaryCard::SummaryCard(const QString& title, const QString& icon, const QColor& iconColor, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("summaryCard"));
    setProperty("card", true);
    // Cards of a row take the row's height (the tallest card's), so their tops and
    // bottoms line up when one title takes two lines.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("summaryTitle"));
    title_->setProperty("textStyle", "subheading");
    title_->setProperty("tone", "secondary");
    // A long title takes a second line rather than being cut beside the icon.
    title_->setWordWrap(true);
    top->addWidget(title_, 1);
    // The tile is added only for a non-empty icon name, so without one the title has the whole top
    // line; it is 36 px with a 20 px glyph and stays at the top when the title wraps.
    if (!icon.isEmpty()) top->addWidget(new IconTile(icon, iconColor, 36, 20, this), 0, Qt::AlignTop);
    col->addLayout(top);
    value_ = new QLabel(this);
    value_->setObjectName(QStringLiteral("summaryValue"));
    value_->setProperty("textStyle", "figure");
    col->addWidget(value_);
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("summaryCaption"));
    caption_->setProperty("textStyle", "caption");
    caption_->setWordWrap(true);
    col->addWidget(caption_);
}

void SummaryCard::setValue(const QString& value, const QString& tone) {
    value_->setText(value);
    // An empty tone passes a null QVariant, which clears the role instead of setting an empty
    // string, so the figure returns to its default tone.
    AppTheme::setRole(value_, "tone", tone.isEmpty() ? QVariant() : QVariant(tone));
}

void SummaryCard::setCaption(const QString& caption) {
    caption_->setText(caption);
    // Hiding an empty caption keeps the layout from reserving a blank line and its 6 px spacing
    // under the figure.
    caption_->setVisible(!caption.isEmpty());
}

// This goes through setValue, so the muted tone replaces any earlier tone; a later setValue
// without a tone clears it again.
void SummaryCard::setPending() { setValue(QStringLiteral("..."), QStringLiteral("muted")); }

QString SummaryCard::value() const { return value_->text(); }
QString SummaryCard::caption() const { return caption_->text(); }

ResponsiveRow::ResponsiveRow(int breakpoint, QWidget* parent)
    : QWidget(parent), breakpoint_(breakpoint), layout_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(16);
}

void ResponsiveRow::addWidget(QWidget* w, int stretch) { layout_->addWidget(w, stretch); }
void ResponsiveRow::setSpacing(int spacing) { layout_->setSpacing(spacing); }
// Before the first resize this reports the constructor's left-to-right direction.
bool ResponsiveRow::isSideBySide() const { return layout_->direction() == QBoxLayout::LeftToRight; }

void ResponsiveRow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The breakpoint itself counts as wide: with the default 800, a 799 px row stacks and an 800
    // px row lays out side by side.
    const auto wanted = e->size().width() >= breakpoint_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The direction is set only when it differs, so resizes within the same range leave the layout
    // untouched.
    if (layout_->direction() != wanted) layout_->setDirection(wanted);
}

ResponsiveRow* makeSummaryRow(const QList<SummaryCardSpec>& specs, int breakpoint, QList<SummaryCard*>& cards,
                              QWidget* parent) {
    auto* row = new ResponsiveRow(breakpoint, parent);
    row->setSpacing(16);
    // Ignored horizontally so the side-by-side minimum of the cards never adds to the page's
    // minimum width; the row takes whatever width its parent gives.
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (const SummaryCardSpec& c : specs) {
        auto* card = new SummaryCard(c.title, c.icon, c.color, row);
        // Equal widths side by side, whatever each card's text asks for.
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Cards are appended after whatever the caller's list already holds, in the order of
        // specs.
        cards << card;
        // The default stretch of 1 gives every card the same share of the row.
        row->addWidget(card);
    }
    return row;
}

QWidget* makeScreenHeader(const QString& icon, const QColor& iconColor, const QString& title,
                          const QString& subtitle, const QList<QWidget*>& actions, QWidget* parent) {
    // The titles and the buttons side by side on a wide page, the buttons under the titles
    // on a narrow one (so the titles keep their room).
    auto* box = new ResponsiveRow(kScreenHeaderBreakpoint, parent);
    box->setObjectName(QStringLiteral("screenHeader"));
    box->setSpacing(14);
    // Ignored horizontally for the same reason as the summary row: the header never widens the
    // page.
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* head = new QWidget(box);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // A 48 px tile with a 26 px glyph, top-aligned so it stays level with the first line of a
    // wrapping title.
    row->addWidget(new IconTile(icon, iconColor, 48, 26, head), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* heading = new QLabel(title, head);
    heading->setObjectName(QStringLiteral("screenTitle"));
    heading->setProperty("textStyle", "title");
    heading->setWordWrap(true);
    titles->addWidget(heading);
    auto* sub = new QLabel(subtitle, head);
    sub->setObjectName(QStringLiteral("screenSubtitle"));
    sub->setProperty("tone", "secondary");
    sub->setWordWrap(true);
    titles->addWidget(sub);
    row->addLayout(titles, 1);
    // Stretch 1 lets the titles take all spare width when the buttons sit beside them.
    box->addWidget(head, 1);
    // With no actions no button strip is made and the header holds only the titles.
    if (!actions.isEmpty()) {
        auto* buttons = new QWidget(box);
        buttons->setObjectName(QStringLiteral("screenActions"));
        auto* line = new QHBoxLayout(buttons);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(14);
        line->addStretch(1); // wide: against the right edge; narrow: under the titles, right-aligned
        for (QWidget* action : actions) {
            // Each action is reparented into the strip, which owns it from here on.
            action->setParent(buttons);
            line->addWidget(action, 0, Qt::AlignTop);
        }
        // Maximum vertically so the stacked strip takes no more height than its buttons need.
        buttons->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        box->addWidget(buttons, 0);
    }
    return box;
}

QVBoxLayout* makeScrollingPage(QWidget* screen, const QString& pageName) {
    // Qt refuses a second layout on a widget that already has one, so `screen` must not have a
    // layout yet.
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(screen);
    // A resizable widget follows the viewport's width, and with the horizontal bar always off the
    // page wraps its content instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    page->setObjectName(pageName);
    // Without WA_StyledBackground a plain QWidget would not paint the style sheet's page surface.
    page->setAttribute(Qt::WA_StyledBackground);
    page->setProperty("surface", "page");
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(32, 28, 32, 32);
    col->setSpacing(20);
    scroll->setWidget(page);
    outer->addWidget(scroll);
    return col;
}

} // namespace nv
