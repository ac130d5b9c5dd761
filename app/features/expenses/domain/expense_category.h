#pragma once

#include <QList>
#include <QString>

namespace nv {

// One entry of the fixed expense category table.
struct ExpenseCategory {
    QString id;
    QString label; // Turkish
    QString icon;  // Material Icons ligature
    quint32 color; // 0xAARRGGBB: chip icon, badge and chart slice

    // The ten categories in order.
    static const QList<ExpenseCategory>& all();
    // For ids that match nothing: "other" with the receipt icon and slate.
    static const ExpenseCategory& fallback();
    // By id or label (ignoring letter case), then by the aliases of older data
    // ("maaş", "payroll", "Software & Licenses", …), else the fallback.
    static const ExpenseCategory& findById(const QString& value);

    bool operator==(const ExpenseCategory&) const = default;
};

// The Turkish label of a payment method id (compared lower-cased); unknown ids unchanged.
QString paymentMethodLabelTr(const QString& method);

} // namespace nv
