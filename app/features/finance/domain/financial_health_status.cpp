/*
 * Maps each health status to how it is drawn and to its enumerator name. The style table is a
 * function-local static built on the first call and indexed by the status's underlying value, so
 * its rows must stay in the enum's declaration order, and the returned reference stays valid for
 * the rest of the run.
 */
#include "financial_health_status.h"

#include <array>

namespace nv {

const FinancialHealthStyle& financialHealthStyle(FinancialHealthStatus status) {
    namespace c = palette::health;
    // Rows follow the enumerators one for one: selfSustaining, comfortable, healthy, caution,
    // warning, critical. The array size of 6 equals the enumerator count, so adding a status means
    // adding a row at the matching position.
    static const std::array<FinancialHealthStyle, 6> styles = {{
        {c::selfSustaining, c::selfSustainingBackground, QStringLiteral("eco"),
         QStringLiteral("Kendi Kendini Karşılayan"),
         QStringLiteral("Stüdyo gelirleri aylık operasyonel maliyetleri karşılıyor veya aşıyor.")},
        {c::comfortable, c::comfortableBackground, QStringLiteral("verified_user"),
         QStringLiteral("Güvenli Finansal Pist"),
         QStringLiteral("18 aydan fazla pist süresiyle oldukça güçlü bir nakit tamponu.")},
        {c::healthy, c::healthyBackground, QStringLiteral("check_circle"),
         QStringLiteral("Sağlıklı Finansal Pist"),
         QStringLiteral("12-18 aylık operasyonel sermaye ile dengeli ve sağlıklı bir finansal pist.")},
        {c::caution, c::cautionBackground, QStringLiteral("info"), QStringLiteral("Orta Düzey Finansal Pist"),
         QStringLiteral(
             "6-12 aylık pist süresi. Proje bütçelerini ve yazılım aboneliklerini yakından takip edin.")},
        {c::warning, c::warningBackground, QStringLiteral("warning"), QStringLiteral("Kısa Pist Uyarısı"),
         QStringLiteral(
             "6 aydan az pist süresi. Dönüm noktası teslimatlarını veya ek finansman görüşmelerini "
             "hızlandırın.")},
        {c::critical, c::criticalBackground, QStringLiteral("error"), QStringLiteral("Kritik Finansal Risk"),
         QStringLiteral("3 aydan az operasyonel nakit kaldı. Acil müdahale ve önlem gerekiyor.")},
    }};
    // The row index is the enumerator's position. For example, caution is 3 and selects the fourth
    // row.
    return styles[size_t(status)];
}

QString financialHealthName(FinancialHealthStatus status) {
    switch (status) {
    case FinancialHealthStatus::selfSustaining: return QStringLiteral("selfSustaining");
    case FinancialHealthStatus::comfortable: return QStringLiteral("comfortable");
    case FinancialHealthStatus::healthy: return QStringLiteral("healthy");
    case FinancialHealthStatus::caution: return QStringLiteral("caution");
    case FinancialHealthStatus::warning: return QStringLiteral("warning");
    case FinancialHealthStatus::critical: return QStringLiteral("critical");
    }
    // Reached only for a value outside the six listed enumerators, and gives an empty string.
    return QString();
}

} // namespace nv
