/*
 * Converts dropdown options between JSON rows and CustomDropdownOption, resolves each option's
 * colour and icon for display, and supplies the built-in option sets for each DropdownType.
 * Reading is lenient: id, label and the optional text fields accept strings, numbers or bools.
 * Malformed colours or permissions are dropped instead of throwing. toMap writes optional fields
 * only when they are set, so a value read back through fromMap ends up with the same fields unset.
 * The defaults are built by the def, currency and preset helpers, and every option they make has
 * isDefault set.
 */
#include "custom_dropdown_option.h"

#include "core/config/app_palette.h"

#include "core/records/row_reader.h"

#include <QHash>

#include <cmath>

namespace nv {

namespace {

// Renders any scalar as text. An integral double such as 42.0 prints as "42" and 2.5 as "2.5". The
// 9.0e15 bound keeps the qint64 cast to values a double holds exactly. Arrays, objects, null and
// missing values give an empty string.
QString anyAsText(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        return d == std::floor(d) && std::fabs(d) < 9.0e15 ? QString::number(qint64(d)) : QString::number(d);
    }
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: return {};
    }
}

// Only null or absent makes the field unset. An empty string or a number is kept as text.
std::optional<QString> optionalAnyText(const QJsonObject& m, const char* key) {
    const QJsonValue v = m.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return anyAsText(v);
}

} // namespace

CustomDropdownOption CustomDropdownOption::fromMap(const QJsonObject& map) {
    CustomDropdownOption o;
    // id and label are always set; a missing one becomes an empty string.
    o.id = anyAsText(map.value(QLatin1String("id")));
    o.label = anyAsText(map.value(QLatin1String("label")));
    o.code = optionalAnyText(map, "code");
    o.iconName = optionalAnyText(map, "icon_name");
    // Only an integral number is a colour; anything else leaves the default colour.
    const QJsonValue color = map.value(QLatin1String("color_value"));
    if (color.isDouble()) {
        const double d = color.toDouble();
        // Out-of-range values and fractions are rejected so that the later quint32 cast in color()
        // keeps the value whole.
        if (d == std::floor(d) && d >= 0 && d <= 4294967295.0) o.colorValue = qint64(d);
    }
    // Unlike the other fields, is_default goes through rows::optionalBool with the
    // "CustomDropdownOption" record name.
    o.isDefault =
        rows::optionalBool(map, QStringLiteral("is_default"), "CustomDropdownOption").value_or(false);
    o.defaultRole = optionalAnyText(map, "default_role");
    // A permissions value that is not an object leaves permissions unset, and toMap then omits it.
    const QJsonValue perms = map.value(QLatin1String("permissions"));
    if (perms.isObject())
        o.permissions = WorkspacePermissions::fromMap(perms.toObject(), QStringLiteral("member"));
    return o;
}

QJsonObject CustomDropdownOption::toMap() const {
    QJsonObject m{{"id", id}, {"label", label}, {"is_default", isDefault}};
    if (code) m.insert("code", *code);
    if (iconName) m.insert("icon_name", *iconName);
    // Written as a double, so fromMap reads it back through the integral-number check above.
    if (colorValue) m.insert("color_value", double(*colorValue));
    if (defaultRole) m.insert("default_role", *defaultRole);
    if (permissions) m.insert("permissions", permissions->toMap());
    return m;
}

// Options without a valid colour get the palette's fallback colour.
quint32 CustomDropdownOption::color() const {
    return quint32(colorValue.value_or(palette::optionDefaults::fallback));
}

QString CustomDropdownOption::icon() const {
    // Maps stored icon keys to icon names. Several keys share one icon, e.g. "gamepad" and
    // "sports_esports", or "security" and "shield".
    static const QHash<QString, QString> icons = {
        {"code", "code_rounded"},
        {"palette", "palette_outlined"},
        {"music", "music_note_rounded"},
        {"computer", "computer_rounded"},
        {"campaign", "campaign_rounded"},
        {"payments", "payments_rounded"},
        {"badge", "badge_outlined"},
        {"gavel", "gavel_rounded"},
        {"business", "business_outlined"},
        {"business_center", "business_center_rounded"},
        {"sports_esports", "sports_esports_rounded"},
        {"gamepad", "sports_esports_rounded"},
        {"videogame_asset", "videogame_asset_rounded"},
        {"games", "games_rounded"},
        {"bolt", "bolt_rounded"},
        {"smartphone", "smartphone_rounded"},
        {"handshake", "handshake_rounded"},
        {"account_balance", "account_balance_rounded"},
        {"trending_up", "trending_up_rounded"},
        {"groups", "groups_rounded"},
        {"engineering", "engineering_rounded"},
        {"work", "work_rounded"},
        {"timelapse", "timelapse_rounded"},
        {"school", "school_rounded"},
        {"attach_money", "attach_money_rounded"},
        {"monetization", "attach_money_rounded"},
        {"credit_card", "credit_card_rounded"},
        {"account_balance_wallet", "account_balance_wallet_rounded"},
        {"shield", "shield_rounded"},
        {"security", "shield_rounded"},
        {"admin", "admin_panel_settings_rounded"},
        {"admin_panel_settings", "admin_panel_settings_rounded"},
    };
    // No icon key at all gives "circle", while an unknown key gives "circle_outlined" below. Keys
    // not in the table, such as "more" used by several defaults, take that second path.
    if (!iconName) return QStringLiteral("circle");
    return icons.value(*iconName, QStringLiteral("circle_outlined"));
}

// The icon name is reduced to the ligature text, so "code_rounded" becomes "code".
QString CustomDropdownOption::iconLigature() const { return materialLigature(icon()); }

QString materialLigature(const QString& name) {
    // "circle_outlined" is the one name mapped to a different ligature instead of just having its
    // suffix removed.
    if (name == QLatin1String("circle_outlined")) return QStringLiteral("radio_button_unchecked");
    QString base = name;
    // Suffixes are removed in this order, each at most once: "palette_outlined" gives "palette"
    // and "music_note_rounded" gives "music_note".
    for (const char* suffix : {"_rounded", "_outlined"})
        if (base.endsWith(QLatin1String(suffix))) base.chop(int(qstrlen(suffix)));
    return base;
}

OptionList optionsFromJson(const QJsonArray& array) {
    OptionList out;
    // Array items that are not objects are skipped silently, so the result can be shorter than the
    // array.
    for (const QJsonValue& v : array)
        if (v.isObject()) out << CustomDropdownOption::fromMap(v.toObject());
    return out;
}

// Each option goes through toMap, so unset optional fields are left out of the array.
QJsonArray optionsToJson(const OptionList& options) {
    QJsonArray a;
    for (const auto& o : options) a.append(o.toMap());
    return a;
}

namespace {

// Base of every built-in option. id is the stored key and label the Turkish display text.
// isDefault is always true.
CustomDropdownOption def(const char* id, const char* label, const char* icon, qint64 color) {
    CustomDropdownOption o;
    o.id = QString::fromUtf8(id);
    o.label = QString::fromUtf8(label);
    o.iconName = QString::fromLatin1(icon);
    o.colorValue = color;
    o.isDefault = true;
    return o;
}

// Currency options all use the "attach_money" icon and keep their symbol in code, e.g. "€" for
// EUR.
CustomDropdownOption currency(const char* id, const char* label, const char* symbol, qint64 color) {
    auto o = def(id, label, "attach_money", color);
    o.code = QString::fromUtf8(symbol);
    return o;
}

// Role presets add the role the invitee receives and the permission set that goes with it.
CustomDropdownOption preset(const char* id, const char* label, const char* icon, qint64 color,
                            const char* role, WorkspacePermissions perms) {
    auto o = def(id, label, icon, color);
    o.defaultRole = QString::fromLatin1(role);
    o.permissions = perms;
    return o;
}

} // namespace

// Each case returns a fresh list in display order. The colours come from the palette's
// optionDefaults constants.
OptionList DefaultDropdownOptions::getDefaults(DropdownType type) {
    namespace colours = palette::optionDefaults;
    switch (type) {
    case DropdownType::projectStatus:
        return {def("In Development", "Geliştirme Aşamasında", "code", colours::projectStatus::inDevelopment),
                def("Pre-Production", "Ön Yapım", "engineering", colours::projectStatus::preProduction),
                def("Released", "Yayınlandı", "sports_esports", colours::projectStatus::released),
                def("Cancelled", "İptal Edildi", "circle", colours::projectStatus::cancelled)};
    case DropdownType::expenseCategory:
        return {def("software", "Yazılım ve Lisanslar", "code", colours::expenseCategory::software),
                def("art_assets", "Görsel ve Assetler", "palette", colours::expenseCategory::artAssets),
                def("audio_music", "Ses ve Müzik", "music", colours::expenseCategory::audioMusic),
                def("hardware", "Donanım ve Ekipman", "computer", colours::expenseCategory::hardware),
                def("marketing", "Pazarlama ve Tanıtım", "campaign", colours::expenseCategory::marketing),
                def("salaries", "Maaş ve Personel", "payments", colours::expenseCategory::salaries),
                def("contractors", "Dış Kaynak ve Freelance", "badge", colours::expenseCategory::contractors),
                def("legal_admin", "Hukuk ve Muhasebe", "gavel", colours::expenseCategory::legalAdmin),
                def("office_overhead", "Ofis ve Genel Gider", "business",
                    colours::expenseCategory::officeOverhead),
                def("other", "Diğer Giderler", "more", colours::expenseCategory::other)};
    case DropdownType::expensePaymentMethod:
        return {def("Credit Card", "Kredi Kartı", "credit_card", colours::paymentMethod::creditCard),
                def("Bank Transfer", "Banka Havalesi / EFT", "account_balance",
                    colours::paymentMethod::bankTransfer),
                def("PayPal", "PayPal", "payments", colours::paymentMethod::payPal),
                def("Cash / Personal", "Nakit / Şahsi", "attach_money", colours::paymentMethod::cashPersonal),
                def("Crypto", "Kripto", "monetization", colours::paymentMethod::crypto),
                def("Other", "Diğer", "more", colours::paymentMethod::other)};
    case DropdownType::revenueSource:
        return {
            def("steam", "Steam Satışları ve Gelirleri", "gamepad", colours::revenueSource::steam),
            def("epic_games", "Epic Games Store", "bolt", colours::revenueSource::epicGames),
            def("playstation", "PlayStation Network", "videogame_asset", colours::revenueSource::playstation),
            def("xbox", "Xbox Network", "videogame_asset", colours::revenueSource::xbox),
            def("nintendo", "Nintendo eShop", "games", colours::revenueSource::nintendo),
            def("mobile", "Mobil (App Store & Play)", "smartphone", colours::revenueSource::mobile),
            def("publisher", "Yayıncı Avans ve Telifleri", "handshake", colours::revenueSource::publisher),
            def("grants", "Hibe ve Destekler", "account_balance", colours::revenueSource::grants),
            def("investment", "Yatırımcı ve Fon Desteği", "trending_up", colours::revenueSource::investment),
            def("crowdfunding", "Kitlesel Fonlama ve Bağışlar", "groups",
                colours::revenueSource::crowdfunding),
            def("work_for_hire", "Dış Proje ve Co-Dev", "engineering", colours::revenueSource::workForHire),
            def("other", "Diğer Gelirler", "attach_money", colours::revenueSource::other)};
    case DropdownType::employeeDepartment:
        return {def("Engineering", "Yazılım & Motor", "code", colours::department::engineering),
                def("Art", "Görsel & 3D Sanat", "palette", colours::department::art),
                def("Design", "Oyun Tasarımı", "sports_esports", colours::department::design),
                def("Audio", "Ses & Müzik", "music", colours::department::audio),
                def("Production", "Yapım & Yönetim", "business_center", colours::department::production),
                def("Marketing", "Pazarlama & Topluluk", "campaign", colours::department::marketing),
                def("Other", "Diğer", "more", colours::department::other)};
    case DropdownType::employeeWorkType:
        return {def("full_time", "Tam Zamanlı", "work", colours::workType::fullTime),
                def("part_time", "Yarı Zamanlı", "timelapse", colours::workType::partTime),
                def("contractor", "Sözleşmeli / Freelance", "badge", colours::workType::contractor),
                def("intern", "Stajyer", "school", colours::workType::intern)};
    // Each currency option's id is the currency code, and code holds the symbol shown next to
    // amounts.
    case DropdownType::currency:
        return {currency("USD", "USD ($) - US Dollar / Amerikan Doları", "$", colours::currency::USD),
                currency("EUR", "EUR (€) - Euro", "€", colours::currency::EUR),
                currency("TRY", "TRY (₺) - Türk Lirası", "₺", colours::currency::TRY),
                currency("GBP", "GBP (£) - British Pound / İngiliz Sterlini", "£", colours::currency::GBP),
                currency("JPY", "JPY (¥) - Japanese Yen / Japon Yeni", "¥", colours::currency::JPY),
                currency("CAD", "CAD ($) - Canadian Dollar / Kanada Doları", "CA$", colours::currency::CAD),
                currency("AUD", "AUD ($) - Australian Dollar / Avustralya Doları", "AU$",
                         colours::currency::AUD)};
    case DropdownType::rolePermissionPreset:
        // "lead", "accountant" and "member" all give the "member" role and differ only in their
        // permission set.
        return {preset("partner", "Kurucu Ortak (Tam Yönetici Erişimi)", "handshake",
                       colours::rolePreset::partner, "partner", WorkspacePermissions::full()),
                preset("lead", "Proje Lideri (Projeler ve Bütçeler)", "business_center",
                       colours::rolePreset::lead, "member", WorkspacePermissions::member()),
                preset("accountant", "Muhasebe / Finans (Harcamalar ve Gelirler)", "payments",
                       colours::rolePreset::accountant, "member", WorkspacePermissions::accountant()),
                preset("member", "Geliştirici / Ekip Üyesi (Projeler ve Görevler)", "code",
                       colours::rolePreset::member, "member", WorkspacePermissions::basic()),
                preset("viewer", "Gözlemci / Yatırımcı (Yalnızca Okuma)", "school",
                       colours::rolePreset::viewer, "viewer", WorkspacePermissions::readOnly())};
    }
    // Reached only for a DropdownType value that no case above handles; it returns no options.
    return {};
}

} // namespace nv
