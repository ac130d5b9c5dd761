/*
 * Holds the fixed table of expense categories and turns a stored category value into one of its
 * entries. findById lower-cases the value and looks it up in a hash of the lower-cased ids and
 * labels, which is built once. If that misses, it tries a table of older spellings that map to
 * ids, and otherwise it returns the fallback entry. Every reference it returns points into a
 * function-local static, so the reference stays valid for the life of the program.
 * paymentMethodLabelTr is separate: it maps payment method ids to Turkish labels.
 */
#include "expense_category.h"

#include "core/config/app_palette.h"

#include <QHash>

namespace nv {

const QList<ExpenseCategory>& ExpenseCategory::all() {
    namespace c = palette::expenseCategory;
    static const QList<ExpenseCategory> table = {
        {"software", "Yazılım ve Lisanslar", "code", c::software},
        {"art_assets", "Görsel ve Assetler", "palette", c::artAssets},
        {"audio_music", "Ses ve Müzik", "music_note", c::audioMusic},
        {"hardware", "Donanım ve Ekipman", "computer", c::hardware},
        {"marketing", "Pazarlama ve Tanıtım", "campaign", c::marketing},
        {"salaries", "Maaş ve Personel", "payments", c::salaries},
        {"contractors", "Dış Kaynak ve Freelance", "badge", c::contractors},
        {"legal_admin", "Hukuk ve Muhasebe", "gavel", c::legalAdmin},
        {"office_overhead", "Ofis ve Genel Gider", "business", c::officeOverhead},
        {"other", "Diğer Giderler", "more_horiz", c::other},
    };
    return table;
}

const ExpenseCategory& ExpenseCategory::fallback() {
    // Has the same id "other" as the table's last entry but a different icon and color, so an
    // unknown value resolves to an entry that is not == to the one "other" resolves to.
    static const ExpenseCategory entry{"other", "Diğer Giderler", "receipt",
                                       palette::expenseCategory::fallback};
    return entry;
}

const ExpenseCategory& ExpenseCategory::findById(const QString& value) {
    const QString v = value.toLower();
    // Lower-cased ids and labels, the first entry in table order winning: the list
    // filter looks every expense's category up on each keystroke.
    static const QHash<QString, const ExpenseCategory*> byName = [] {
        QHash<QString, const ExpenseCategory*> map;
        for (const ExpenseCategory& c : all()) {
            // Only the first entry to claim a lower-cased key keeps it. The stored pointers point
            // into the static table from all(), which never changes, so they stay valid.
            if (!map.contains(c.id.toLower())) map.insert(c.id.toLower(), &c);
            if (!map.contains(c.label.toLower())) map.insert(c.label.toLower(), &c);
        }
        return map;
    }();
    // Example: "Software" lowers to "software", which is an id key. "Hukuk ve Muhasebe" lowers to
    // the legal_admin label key.
    if (const auto named = byName.constFind(v); named != byName.constEnd()) return **named;
    static const QHash<QString, QString> aliases = {
        {"salaries", "salaries"},
        {"salary", "salaries"},
        {"payroll", "salaries"},
        {QStringLiteral("maaş"), "salaries"},
        {"personel", "salaries"},
        {QStringLiteral("maaş ve personel"), "salaries"},
        {"software & licenses", "software"},
        {"art & assets", "art_assets"},
        {"audio & music", "audio_music"},
        {"hardware & equipment", "hardware"},
        {"marketing & pr", "marketing"},
        {"freelance & contractors", "contractors"},
        {"legal & accounting", "legal_admin"},
        {"office & overhead", "office_overhead"},
        {"other expenses", "other"},
        {"other", "other"},
    };
    // An alias gives an id, which is then looked up in the table by a linear search. Example:
    // "Payroll" lowers to "payroll", which maps to "salaries" and returns the salaries entry.
    const auto it = aliases.constFind(v);
    if (it != aliases.constEnd())
        for (const ExpenseCategory& c : all())
            if (c.id == *it) return c;
    return fallback();
}

// Example: the model's default "Credit Card" lowers to "credit card" and becomes "Kredi Kartı". An
// unmatched method comes back in its original letter case.
QString paymentMethodLabelTr(const QString& method) {
    const QString m = method.toLower();
    if (m == u"credit card") return QStringLiteral("Kredi Kartı");
    if (m == u"bank transfer") return QStringLiteral("Banka Havalesi / EFT");
    if (m == u"paypal") return QStringLiteral("PayPal");
    if (m == u"cash / personal") return QStringLiteral("Nakit / Şahsi");
    if (m == u"crypto") return QStringLiteral("Kripto");
    if (m == u"other") return QStringLiteral("Diğer");
    return method;
}

} // namespace nv
