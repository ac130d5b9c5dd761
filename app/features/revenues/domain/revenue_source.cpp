/*
 * Holds the fixed table of revenue sources, each with an English label, icon, color and Turkish
 * label, and looks entries up by id. all() copies the table's sources once, in table order, and
 * findById and labelTr search in that order.
 */
#include "revenue_source.h"

#include "core/config/app_palette.h"

namespace nv {

namespace {

struct Entry {
    RevenueSource source;
    QString labelTr;
};

const QList<Entry>& table() {
    namespace c = palette::revenueSource;
    // This order is the order of all() and of the screen's source chips; "other" must stay last,
    // since findById falls back to the last entry.
    static const QList<Entry> entries = {
        {{"steam", "Steam Sales & Payouts", "sports_esports", c::steam}, "Steam Satışları ve Gelirleri"},
        {{"epic_games", "Epic Games Store", "bolt", c::epicGames}, "Epic Games Store"},
        {{"playstation", "PlayStation Network", "videogame_asset", c::playstation}, "PlayStation Network"},
        {{"xbox", "Xbox Network", "gamepad", c::xbox}, "Xbox Network"},
        {{"nintendo", "Nintendo eShop", "games", c::nintendo}, "Nintendo eShop"},
        {{"mobile", "Mobile (App Store & Play)", "smartphone", c::mobile}, "Mobil (App Store & Play)"},
        {{"publisher", "Publisher Advances & Royalties", "handshake", c::publisher},
         "Yayıncı Avans ve Telifleri"},
        {{"grants", "Grants & Government Subsidies", "account_balance", c::grants}, "Hibe ve Destekler"},
        {{"investment", "Angel & VC Investment", "trending_up", c::investment}, "Yatırımcı ve Fon Desteği"},
        {{"crowdfunding", "Crowdfunding & Donations", "groups", c::crowdfunding},
         "Kitlesel Fonlama ve Bağışlar"},
        {{"work_for_hire", "Work-for-Hire & Co-Dev", "engineering", c::workForHire}, "Dış Proje ve Co-Dev"},
        {{"other", "Other Income", "attach_money", c::other}, "Diğer Gelirler"},
    };
    return entries;
}

} // namespace

const QList<RevenueSource>& RevenueSource::all() {
    static const QList<RevenueSource> sources = [] {
        QList<RevenueSource> out;
        for (const Entry& e : table()) out.append(e.source);
        return out;
    }();
    return sources;
}

const RevenueSource& RevenueSource::findById(const QString& id) {
    // Both sides are lowercased: "STEAM" finds the steam entry, and an unknown id gets "other".
    const QString wanted = id.toLower();
    const auto& sources = all();
    for (const RevenueSource& s : sources)
        if (s.id.toLower() == wanted) return s;
    return sources.last();
}

QString RevenueSource::labelTr() const {
    // Unlike findById, this compares ids exactly, so an id that differs only in letter case gets
    // the fallback label.
    for (const Entry& e : table())
        if (e.source.id == id) return e.labelTr;
    return QStringLiteral("Diğer Gelirler");
}

} // namespace nv
