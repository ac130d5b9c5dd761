/*
 * Paints record table cells from the model's record roles. An ordinary cell gets the style's
 * background, an optional tinted icon box, a first line in its tone colour, an optional secondary
 * line and an optional badge pill, fitted so none overlap. The action column instead draws the row
 * actions right-aligned, or a progress ring while the row's key is in busy_, turned by phase_.
 * actionRect is the single geometry that paint, actionAt and helpEvent share, so hit tests and
 * tooltips land on the drawn icons. sizeHint gives rows 48 or 64 pixels.
 */
#include "record_item_delegate.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"
#include "record_table_model.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace nv {

namespace {

constexpr int kPad = 12;
constexpr int kIconBox = 36;

// Unknown or empty tones fall back to the normal text colour.
QColor toneColor(const QString& tone) {
    if (tone == u"success") return colors::color(colors::success);
    if (tone == u"danger") return colors::color(colors::danger);
    if (tone == u"warning") return colors::color(colors::warning);
    if (tone == u"muted") return colors::color(colors::textMuted);
    if (tone == u"accent") return colors::color(colors::accent);
    return colors::color(colors::text);
}

} // namespace

RecordItemDelegate::RecordItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void RecordItemDelegate::setActions(QList<RowAction> actions, int column) {
    actions_ = std::move(actions);
    actionColumn_ = column;
}

QRect RecordItemDelegate::actionRect(const QRect& cell, int i) const {
    const int n = int(actions_.size());
    const int right = cell.right() - kPad + 4;
    // Slots of kActionSize + 2 are counted back from the right edge, so for i = n - 1 the x is
    // right - kActionSize and the last action ends exactly at `right`.
    const int x = right - (n - i) * (kActionSize + 2) + 2;
    return {x, cell.center().y() - kActionSize / 2 + 1, kActionSize, kActionSize};
}

int RecordItemDelegate::actionAt(const QStyleOptionViewItem& option, const QPoint& pos) const {
    for (int i = 0; i < actions_.size(); ++i)
        if (actionRect(option.rect, i).contains(pos)) return i;
    return -1;
}

void RecordItemDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The style draws the row's background (hover, selection) from the theme.
    const QString text = opt.text;
    // Text and icon are cleared so the style paints only the background, and the saved text is
    // drawn below.
    opt.text.clear();
    opt.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    if (style) style->drawControl(QStyle::CE_ItemViewItem, &opt, p, widget);

    // Both return paths below restore the painter.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QRect r = option.rect.adjusted(kPad, 0, -kPad, 0);

    if (index.column() == actionColumn_ && !actions_.isEmpty()) {
        const QString key = index.data(recordrole::Key).toString();
        if (busy_.contains(key)) {
            const QRect ring(r.right() - 20, r.center().y() - 9, 18, 18);
            QColor track = colors::color(colors::accent);
            track.setAlphaF(0.15);
            p->setPen(QPen(track, 2.2));
            p->drawEllipse(ring);
            p->setPen(QPen(colors::color(colors::accent), 2.2, Qt::SolidLine, Qt::RoundCap));
            // Angles are in sixteenths of a degree: a 100-degree arc whose start moves with
            // phase_, so raising phase_ turns the arc.
            p->drawArc(ring, -phase_ * 16, 100 * 16);
        } else {
            QFont f(AppTheme::iconFamily());
            f.setPixelSize(20);
            p->setFont(f);
            // The delegate gets no mouse position when painting, so the cursor is mapped into the
            // view to find the hovered action.
            const QPoint mouse = widget ? widget->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
            for (int i = 0; i < actions_.size(); ++i) {
                const QRect a = actionRect(option.rect, i);
                const bool danger = actions_[i].tone == u"danger";
                // Only the action under the cursor, in the hovered row, gets the rounded
                // highlight.
                if ((option.state & QStyle::State_MouseOver) && a.contains(mouse)) {
                    p->setPen(Qt::NoPen);
                    p->setBrush(colors::color(danger ? colors::red::s100 : colors::fieldFill));
                    p->drawRoundedRect(a, 8, 8);
                }
                p->setPen(colors::color(danger ? colors::dangerText : colors::textSecondary));
                p->drawText(a, Qt::AlignCenter, actions_[i].icon);
            }
        }
        p->restore();
        return;
    }

    const QString icon = index.data(recordrole::Icon).toString();
    if (!icon.isEmpty()) {
        QColor c = index.data(recordrole::IconColor).value<QColor>();
        // A missing icon colour falls back to the accent colour.
        if (!c.isValid()) c = colors::color(colors::accent);
        const QRect box(r.left(), r.center().y() - kIconBox / 2 + 1, kIconBox, kIconBox);
        QColor tint = c;
        tint.setAlphaF(0.12);
        p->setPen(Qt::NoPen);
        p->setBrush(tint);
        p->drawRoundedRect(box, 10, 10);
        QFont f(AppTheme::iconFamily());
        f.setPixelSize(20);
        p->setFont(f);
        p->setPen(c);
        p->drawText(box, Qt::AlignCenter, icon);
        r.setLeft(box.right() + 12);
    }

    const Qt::Alignment align = opt.displayAlignment;
    const QString secondary = index.data(recordrole::Secondary).toString();
    const QString badge = index.data(recordrole::Badge).toString();
    QFont first = option.font;
    first.setPixelSize(14);
    if (index.data(recordrole::Strong).toBool()) first.setWeight(QFont::DemiBold);
    QFont second = option.font;
    second.setPixelSize(12);
    const QFontMetrics fm1(first), fm2(second);
    const int lineGap = 3;
    // The text block is centred vertically. For example, line heights 17 and 15 give 17 + 3 + 15 =
    // 35, and a centre at 31 gives y = 15.
    const int block = fm1.height() + (secondary.isEmpty() ? 0 : lineGap + fm2.height());
    int y = r.center().y() - block / 2 + 1;

    // Badge after the first line (or alone at the right edge of a right-aligned cell). Where
    // the first line and the badge do not fit side by side, the badge goes after the second
    // line (shortening its text to the room there); without room there, it takes at most
    // half the first line, or is left out. A badge without a first line has the whole
    // cell. It is never drawn over the icon or the text.
    QFont badgeFont = option.font;
    badgeFont.setPixelSize(11);
    badgeFont.setWeight(QFont::DemiBold);
    const QFontMetrics bfm(badgeFont);
    const Qt::Alignment h = align & Qt::AlignHorizontal_Mask;
    const QString secondLine = fm2.elidedText(secondary, Qt::ElideRight, r.width());
    QString badgeText = badge;
    // 16 is the pill's horizontal padding around the badge text.
    int badgeWidth = badge.isEmpty() ? 0 : bfm.horizontalAdvance(badge) + 16;
    bool badgeBelow = false;
    const bool badgeAlone = text.isEmpty();
    const int badgeGap = badgeAlone ? 0 : 8;
    // Only left- and centre-aligned cells move or shorten the badge; a right-aligned cell pins it
    // to the right edge.
    if (badgeWidth && !(h & Qt::AlignRight) &&
        fm1.horizontalAdvance(text) + badgeGap + badgeWidth > r.width()) {
        // For example, a 200-pixel cell whose second line takes 120 leaves 72, which is enough to
        // put the badge below with 56 pixels of text.
        const int roomBelow = r.width() - fm2.horizontalAdvance(secondLine) - 8;
        if (!badgeAlone && !secondary.isEmpty() && roomBelow >= 48) {
            badgeBelow = true;
            badgeText = bfm.elidedText(badge, Qt::ElideRight, roomBelow - 16);
            badgeWidth = bfm.horizontalAdvance(badgeText) + 16;
        } else {
            // For example, with a 200-pixel cell and a first line, the cap is 96, leaving 80
            // pixels of badge text.
            const int cap = badgeAlone ? r.width() : (r.width() - 8) / 2;
            // Below 48 pixels, the badge text becomes empty and badgeWidth becomes 0, so no badge
            // is drawn.
            badgeText = cap >= 48 ? bfm.elidedText(badge, Qt::ElideRight, cap - 16) : QString();
            badgeWidth = badgeText.isEmpty() ? 0 : bfm.horizontalAdvance(badgeText) + 16;
        }
    }

    // The first line gives up room for the badge and its gap only when the badge shares its line.
    const int textRoom = qMax(0, r.width() - (badgeWidth && !badgeBelow ? badgeWidth + 8 : 0));
    const QString line1 = fm1.elidedText(text, Qt::ElideRight, textRoom);
    p->setFont(first);
    p->setPen(toneColor(index.data(recordrole::Tone).toString()));
    const QRect firstRect(r.left(), y, r.width(), fm1.height());
    QRect textRect = firstRect;
    // In a right-aligned cell the text ends 8 pixels before the badge at the edge.
    if ((h & Qt::AlignRight) && badgeWidth) textRect.setRight(textRect.right() - badgeWidth - 8);
    // The drawn rectangle gives where the text really ends, so the badge can follow it rather than
    // the cell.
    const QRect drawn = p->boundingRect(textRect, int(h | Qt::AlignVCenter), line1);
    p->drawText(textRect, int(h | Qt::AlignVCenter), line1);

    QRect secondDrawn;
    if (!secondary.isEmpty()) {
        const QRect secondRect(r.left(), y + fm1.height() + lineGap, r.width(), fm2.height());
        p->setFont(second);
        p->setPen(colors::color(colors::textSecondary));
        secondDrawn = p->boundingRect(secondRect, int(h | Qt::AlignVCenter), secondLine);
        p->drawText(secondRect, int(h | Qt::AlignVCenter), secondLine);
    }

    if (badgeWidth) {
        QColor c = index.data(recordrole::BadgeColor).value<QColor>();
        if (!c.isValid()) c = colors::color(colors::neutral);
        const QRect& after = badgeBelow ? secondDrawn : drawn;
        // Right alignment puts the badge at the right edge, and a lone badge starts at the left.
        // Otherwise it goes 8 pixels after the text, but never past the right edge.
        const int bx = (h & Qt::AlignRight)        ? r.right() - badgeWidth
                       : badgeAlone && !badgeBelow ? r.left()
                                                   : qMin(after.right() + 8, r.right() - badgeWidth);
        const int cy = badgeBelow ? secondDrawn.center().y() : firstRect.center().y();
        // The pill is 20 pixels tall beside the first line and 18 under the smaller second line.
        const QRect pill(bx, cy - (badgeBelow ? 9 : 10), badgeWidth, badgeBelow ? 18 : 20);
        QColor bg = c, line = c;
        bg.setAlphaF(0.10);
        line.setAlphaF(0.30);
        p->setPen(QPen(line, 1));
        p->setBrush(bg);
        p->drawRoundedRect(QRectF(pill).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p->setFont(badgeFont);
        p->setPen(c);
        p->drawText(pill, Qt::AlignCenter, badgeText);
    }
    p->restore();
}

QSize RecordItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // An icon alone also makes the row tall, because its 36-pixel box needs the 64-pixel height.
    const bool twoLines = !index.data(recordrole::Secondary).toString().isEmpty() ||
                          !index.data(recordrole::Icon).toString().isEmpty();
    QFont f = option.font;
    f.setPixelSize(14);
    int w = QFontMetrics(f).horizontalAdvance(index.data().toString()) + 2 * kPad;
    if (!index.data(recordrole::Icon).toString().isEmpty()) w += kIconBox + 12;
    // The action column's width depends only on the number of actions, not on the text.
    if (index.column() == actionColumn_) w = int(actions_.size()) * (kActionSize + 2) + 2 * kPad;
    return {w, twoLines ? 64 : 48};
}

bool RecordItemDelegate::helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    if (index.column() == actionColumn_) {
        const int i = actionAt(option, e->pos());
        if (i >= 0) {
            QToolTip::showText(e->globalPos(), actions_[i].toolTip, view);
            return true;
        }
        // Everywhere else in the action column, the tooltip is hidden and the event is consumed,
        // so no item tooltip appears there.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(e, view, option, index);
}

} // namespace nv
