#pragma once

#include "features/subscriptions/domain/renewal_calendar.h"

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace nv {

// The renewals of the next 30 days as a row of day tiles: each day that has a payment,
// with the subscriptions charged that day and their amounts in the studio's currency.
class RenewalCalendarStrip : public QFrame {
    Q_OBJECT
public:
    static constexpr int kDays = 30;
    static constexpr int kTileWidth = 232;

    explicit RenewalCalendarStrip(QWidget* parent = nullptr);

    void setRenewals(const QList<RenewalEntry>& renewals, const QDate& today, const QString& currencyCode);
    // The tiles shown (one per day with a renewal), for tests.
    QList<QFrame*> dayTiles() const { return tiles_; }
    QLabel* emptyLabel() const { return empty_; }

private:
    QFrame* makeTile(const QDate& day, const QList<SubscriptionModel>& subscriptions, const QDate& today,
                     const QString& currencyCode);

    QLabel* caption_;
    QLabel* empty_;
    QScrollArea* scroll_;
    QWidget* row_;
    QHBoxLayout* rowLayout_;
    QList<QFrame*> tiles_;
};

} // namespace nv
