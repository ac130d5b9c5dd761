#pragma once

#include <QList>
#include <QString>

namespace nv {

// One entry of the fixed revenue source table.
struct RevenueSource {
    QString id;
    QString label; // English: what the revenue search matches
    QString icon;  // Material Icons ligature
    quint32 color; // 0xAARRGGBB

    // The Turkish label of the entry's id; "Diğer Gelirler" for ids outside the table.
    QString labelTr() const;

    // The twelve sources in order.
    static const QList<RevenueSource>& all();
    // The entry whose id matches ignoring letter case, else the "other" entry.
    static const RevenueSource& findById(const QString& id);

    bool operator==(const RevenueSource&) const = default;
};

} // namespace nv
