#include "summary_card.h"

#include "core/config/app_theme.h"
#include "core/widgets/material_icon.h"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>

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
    AppTheme::setRole(value_, "tone", tone.isEmpty() ? QVariant() : QVariant(tone));
}

void SummaryCard::setCaption(const QString& caption) {
    caption_->setText(caption);
    caption_->setVisible(!caption.isEmpty());
}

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
bool ResponsiveRow::isSideBySide() const { return layout_->direction() == QBoxLayout::LeftToRight; }

void ResponsiveRow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const auto wanted = e->size().width() >= breakpoint_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (layout_->direction() != wanted) layout_->setDirection(wanted);
}

ResponsiveRow* makeSummaryRow(const QList<SummaryCardSpec>& specs, int breakpoint, QList<SummaryCard*>& cards,
                              QWidget* parent) {
    auto* row = new ResponsiveRow(breakpoint, parent);
    row->setSpacing(16);
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (const SummaryCardSpec& c : specs) {
        auto* card = new SummaryCard(c.title, c.icon, c.color, row);
        // Equal widths side by side, whatever each card's text asks for.
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cards << card;
        row->addWidget(card);
    }
    return row;
}

QWidget* makeScreenHeader(const QString& icon, const QColor& iconColor, const QString& title,
                          const QString& subtitle, const QList<QWidget*>& actions, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("screenHeader"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new IconTile(icon, iconColor, 48, 26, box), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* heading = new QLabel(title, box);
    heading->setObjectName(QStringLiteral("screenTitle"));
    heading->setProperty("textStyle", "title");
    heading->setWordWrap(true);
    titles->addWidget(heading);
    auto* sub = new QLabel(subtitle, box);
    sub->setObjectName(QStringLiteral("screenSubtitle"));
    sub->setProperty("tone", "secondary");
    sub->setWordWrap(true);
    titles->addWidget(sub);
    row->addLayout(titles, 1);
    for (QWidget* action : actions) {
        action->setParent(box);
        row->addWidget(action, 0, Qt::AlignTop);
    }
    return box;
}

} // namespace nv
