/*
 * Shows a horizontal, scrollable row of day tiles built from a list of renewals. setRenewals
 * groups adjacent entries that share a date into one tile made by makeTile. It inserts each tile
 * before the row's trailing stretch and shows either the empty label or the scroll area. Because
 * vertical scrolling is off, the scroll area's height is fixed to the tallest tile.
 */
#include "renewal_calendar_strip.h"

#include "core/config/app_colors.h"
#include "core/utils/app_formatters.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/material_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>

namespace nv {

// Builds the header, the empty-state label and the scroll area once; the tiles are added later by
// setRenewals.
RenewalCalendarStrip::RenewalCalendarStrip(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("renewalCalendar"));
    setProperty("card", true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new IconTile(QStringLiteral("event"), colors::color(colors::accent), 32, 18, this));
    auto* title = new QLabel(QStringLiteral("Yenileme Takvimi"), this);
    title->setProperty("textStyle", "subheading");
    head->addWidget(title);
    caption_ = new QLabel(QStringLiteral("Önümüzdeki %1 gün").arg(kDays), this);
    caption_->setProperty("textStyle", "caption");
    head->addWidget(caption_);
    head->addStretch(1);
    col->addLayout(head);

    empty_ = new QLabel(QStringLiteral("Önümüzdeki %1 günde yenileme yok.").arg(kDays), this);
    empty_->setObjectName(QStringLiteral("renewalCalendarEmpty"));
    empty_->setProperty("tone", "secondary");
    col->addWidget(empty_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    row_ = new QWidget(scroll_);
    row_->setObjectName(QStringLiteral("renewalCalendarRow"));
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(10);
    // This stretch always stays last, so tiles inserted before it pack to the left.
    rowLayout_->addStretch(1);
    scroll_->setWidget(row_);
    col->addWidget(scroll_);
}

QFrame* RenewalCalendarStrip::makeTile(const QDate& day, const QList<SubscriptionModel>& subscriptions,
                                       const QDate& today, const QString& currencyCode) {
    auto* tile = new QFrame(row_);
    tile->setObjectName(QStringLiteral("renewalDay"));
    // Number of days from today to the renewal day; 0 means today.
    const qint64 in = today.daysTo(day);
    // Days up to 7 ahead get the warning style: for example, in = 7 is warning and in = 8 is
    // neutral.
    tile->setProperty("callout", in < 8 ? "warning" : "neutral");
    tile->setFixedWidth(kTileWidth);
    auto* col = new QVBoxLayout(tile);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(6);
    // Dates are written with Turkish month and day names, whatever the system locale is.
    const QLocale tr(QLocale::Turkish, QLocale::Turkey);
    auto* date = new QLabel(tr.toString(day, QStringLiteral("d MMMM, ddd")), tile);
    date->setProperty("textStyle", "strong");
    col->addWidget(date);
    auto* when = new QLabel(in == 0 ? QStringLiteral("Bugün") : QStringLiteral("%1 gün sonra").arg(in), tile);
    when->setProperty("textStyle", "caption");
    col->addWidget(when);
    const auto money = AppFormatters::currency(currencyCode, 2);
    for (const SubscriptionModel& s : subscriptions) {
        const ToolSuggestion tool = s.toolInfo();
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(new IconLabel(tool.icon, colors::argb(tool.color), 16, tile));
        auto* amount = new QLabel(money.format(s.amount), tile);
        amount->setObjectName(QStringLiteral("renewalAmount"));
        amount->setProperty("textStyle", "strong");
        QFont bold = amount->font();
        bold.setWeight(QFont::Bold);
        // The amount is measured in bold, to match its strong text style, so the name gets only
        // the width that is left.
        const int amountWidth = QFontMetrics(bold).horizontalAdvance(amount->text());
        // Long names are shortened with an ellipsis; the tooltip has the whole name.
        auto* name = new QLabel(tile);
        // The name's room is the tile width minus 24 px of margins, 22 px for the 16 px icon and
        // its 6 px gap, the amount's width, and a further 12 px. For example, an amount 80 px wide
        // leaves 232 - 24 - 22 - 80 - 12 = 94 px.
        const int room = kTileWidth - 24 - 22 - amountWidth - 12;
        // The 24 px floor keeps a bit of the name visible even when a very wide amount leaves no
        // room.
        name->setText(name->fontMetrics().elidedText(s.name, Qt::ElideRight, qMax(24, room)));
        name->setToolTip(s.name);
        line->addWidget(name, 1);
        line->addWidget(amount);
        col->addLayout(line);
    }
    col->addStretch(1);
    return tile;
}

void RenewalCalendarStrip::setRenewals(const QList<RenewalEntry>& renewals, const QDate& today,
                                       const QString& currencyCode) {
    // The old tiles are deleted before the rebuild, so each call replaces the whole row.
    qDeleteAll(tiles_);
    tiles_.clear();
    int i = 0;
    // Entries are grouped only while they are adjacent, so the list must be sorted by date;
    // otherwise one day would get several tiles.
    while (i < renewals.size()) {
        const QDate day = renewals[i].date;
        QList<SubscriptionModel> sameDay;
        while (i < renewals.size() && renewals[i].date == day) sameDay << renewals[i++].subscription;
        QFrame* tile = makeTile(day, sameDay, today, currencyCode);
        // count() - 1 is the index of the trailing stretch, so each new tile goes just before it
        // and the tiles keep the order of the list.
        rowLayout_->insertWidget(rowLayout_->count() - 1, tile);
        tiles_ << tile;
    }
    empty_->setVisible(tiles_.isEmpty());
    scroll_->setVisible(!tiles_.isEmpty());
    int tallest = 0;
    for (QFrame* t : tiles_) tallest = qMax(tallest, t->sizeHint().height());
    // With vertical scrolling off, the height is fixed to the tallest tile plus 14 px so every
    // tile shows in full; with no tiles it is 14.
    scroll_->setFixedHeight(tallest + 14);
}

} // namespace nv
