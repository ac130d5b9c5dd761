/*
 * Builds the shared pieces of the dashboard cards: a one-line label that first shrinks its font
 * and then elides, a rounded fill bar, and helpers that make cards, card headers, empty states and
 * styled labels. The helpers mark widgets with dynamic properties ("card", "textStyle", "tone",
 * "divider") and object names instead of setting colours or fonts directly. ElideLabel works out
 * its drawn font and text again on every paint from the current contents width, so nothing is
 * cached across resizes. addCardHeader parents its labels to the widget that owns the given
 * column, so that column must already be installed on a widget, as makeDashboardCard's is.
 */
#include "dashboard_parts.h"

#include "core/config/app_colors.h"
#include "core/widgets/material_icon.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace nv {

ElideLabel::ElideLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // An ignored horizontal policy lets layouts squeeze the label below its text width, which is
    // what makes it elide instead of widening the row.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Plain text makes horizontalAdvance and elidedText measure exactly the characters that are
    // drawn, with no markup counted.
    setTextFormat(Qt::PlainText);
}

// A 24 px minimum width stops the label from collapsing to nothing, while the height still follows
// QLabel.
QSize ElideLabel::minimumSizeHint() const { return {24, QLabel::minimumSizeHint().height()}; }

void ElideLabel::setShrinkToPixelSize(int pixelSize) {
    shrinkTo_ = pixelSize;
    // A repaint is enough, because shownFont reads shrinkTo_ on every paint.
    update();
}

QFont ElideLabel::shownFont() const {
    QFont f = font();
    // Zero or a negative floor turns shrinking off, and the label's own font is used.
    if (shrinkTo_ <= 0) return f;
    const int width = contentsRect().width();
    int px = QFontInfo(f).pixelSize();
    while (px > shrinkTo_ && QFontMetrics(f).horizontalAdvance(text()) > width) f.setPixelSize(--px);
    return f;
}

QString ElideLabel::shownText() const {
    // Elides with the shrunk font, so cutting happens only after shrinking could not make the text
    // fit.
    return QFontMetrics(shownFont()).elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElideLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(shownFont());
    // TextSingleLine keeps any newline in the text from breaking it onto a second line.
    p.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

ThinBar::ThinBar(int height, QWidget* parent) : QWidget(parent), color_(colors::color(colors::accent)) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThinBar::setValue(double value, const QColor& color) {
    // Clamping keeps the fill inside the track, so 1.4 draws as full and -0.2 as empty.
    value_ = std::clamp(value, 0.0, 1.0);
    color_ = color;
    update();
}

void ThinBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double radius = r.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(colors::color(colors::fieldFill));
    p.drawRoundedRect(r, radius, radius);
    // A zero value draws only the track.
    if (value_ <= 0) return;
    QRectF fill = r;
    // The fill is at least as wide as the bar is high, so a tiny value still shows a round dot.
    // For example, a 6 px high, 200 px wide bar at 0.01 would be 2 px wide and is drawn 6 px wide.
    fill.setWidth(std::max(r.height(), r.width() * value_));
    p.setBrush(color_);
    p.drawRoundedRect(fill, radius, radius);
}

QFrame* makeDashboardCard(QWidget* parent, QVBoxLayout** column) {
    auto* card = new QFrame(parent);
    card->setProperty("card", true);
    auto* c = new QVBoxLayout(card);
    c->setContentsMargins(20, 20, 20, 20);
    c->setSpacing(14);
    // Callers that do not need the layout may pass null.
    if (column) *column = c;
    return card;
}

QLabel* styledLabel(const QString& text, const char* textStyle, QWidget* parent, const char* tone) {
    auto* l = new QLabel(text, parent);
    if (textStyle) l->setProperty("textStyle", textStyle);
    if (tone) l->setProperty("tone", tone);
    return l;
}

QHBoxLayout* addCardHeader(QVBoxLayout* column, const QString& title, const QString& subtitle,
                           QWidget* trailing) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The labels are parented to the column's widget; a column not yet installed on a widget gives
    // them no parent.
    auto* parent = column->parentWidget();
    auto* t = styledLabel(title, "heading", parent);
    t->setObjectName(QStringLiteral("cardTitle"));
    texts->addWidget(t);
    auto* s = new ElideLabel(subtitle, parent);
    s->setProperty("textStyle", "caption");
    texts->addWidget(s);
    // Stretch 1 on the text column pushes the trailing widget to the right edge.
    row->addLayout(texts, 1);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignTop);
    column->addLayout(row);
    return row;
}

QWidget* makeCardEmptyState(const QString& icon, const QString& heading, const QString& text,
                            QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("cardEmpty"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(12, 24, 12, 24);
    col->setSpacing(8);
    auto* tile = new IconTile(icon, colors::color(colors::textMuted), 52, 28, box);
    col->addWidget(tile, 0, Qt::AlignHCenter);
    auto* h = styledLabel(heading, "subheading", box);
    h->setAlignment(Qt::AlignHCenter);
    h->setObjectName(QStringLiteral("emptyHeading"));
    col->addWidget(h);
    auto* t = styledLabel(text, "caption", box);
    t->setAlignment(Qt::AlignHCenter);
    t->setWordWrap(true);
    t->setObjectName(QStringLiteral("emptyText"));
    col->addWidget(t);
    return box;
}

} // namespace nv
