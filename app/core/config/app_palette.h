#pragma once

#include <QtGlobal>

// The fixed colours of the product's records, as opaque 0xAARRGGBB values.
// Domain code (QtCore only) reads them from here; screens turn them into QColor
// with QColor::fromRgba. One table per vocabulary, named after what it colours.
namespace nv::palette {

using Argb = quint32;

namespace role { // badge in the management screen and the studio switcher
inline constexpr Argb owner = 0xFFF59E0B;
inline constexpr Argb partner = 0xFF8B5CF6;
inline constexpr Argb member = 0xFF3B82F6;
inline constexpr Argb other = 0xFF64748B;
} // namespace role

namespace roleBanner { // badge in the pending-invitations banner
inline constexpr Argb owner = 0xFF8B5CF6;
inline constexpr Argb partner = 0xFF059669;
inline constexpr Argb member = 0xFF2563EB;
inline constexpr Argb other = 0xFF64748B;
} // namespace roleBanner

namespace projectStatus {
inline constexpr Argb inDevelopment = 0xFF6366F1;
inline constexpr Argb preProduction = 0xFFF59E0B;
inline constexpr Argb released = 0xFF10B981;
inline constexpr Argb cancelled = 0xFFEF4444;
inline constexpr Argb other = 0xFF64748B;
} // namespace projectStatus

namespace expenseCategory {
inline constexpr Argb software = 0xFF6366F1;
inline constexpr Argb artAssets = 0xFFEC4899;
inline constexpr Argb audioMusic = 0xFF8B5CF6;
inline constexpr Argb hardware = 0xFF0EA5E9;
inline constexpr Argb marketing = 0xFFF59E0B;
inline constexpr Argb salaries = 0xFF10B981;
inline constexpr Argb contractors = 0xFF0D9488;
inline constexpr Argb legalAdmin = 0xFF64748B;
inline constexpr Argb officeOverhead = 0xFF14B8A6;
inline constexpr Argb other = 0xFF6B7280;
inline constexpr Argb fallback = 0xFF64748B; // ids that match no entry
} // namespace expenseCategory

namespace revenueSource {
inline constexpr Argb steam = 0xFF1E293B;
inline constexpr Argb epicGames = 0xFF0284C7;
inline constexpr Argb playstation = 0xFF2563EB;
inline constexpr Argb xbox = 0xFF16A34A;
inline constexpr Argb nintendo = 0xFFDC2626;
inline constexpr Argb mobile = 0xFF059669;
inline constexpr Argb publisher = 0xFFD97706;
inline constexpr Argb grants = 0xFF7C3AED;
inline constexpr Argb investment = 0xFF0D9488;
inline constexpr Argb crowdfunding = 0xFFEA580C;
inline constexpr Argb workForHire = 0xFF475569;
inline constexpr Argb other = 0xFF64748B;
} // namespace revenueSource

namespace tool { // subscription tool classifier
inline constexpr Argb github = 0xFF1E293B;
inline constexpr Argb jetbrains = 0xFFE11D48;
inline constexpr Argb adobe = 0xFFDC2626;
inline constexpr Argb figma = 0xFF9333EA;
inline constexpr Argb unity = 0xFF0F172A;
inline constexpr Argb unreal = 0xFF0284C7;
inline constexpr Argb notion = 0xFF334155;
inline constexpr Argb midjourney = 0xFF2563EB;
inline constexpr Argb aws = 0xFFD97706;
inline constexpr Argb google = 0xFF059669;
inline constexpr Argb soundly = 0xFF7C3AED;
inline constexpr Argb spine = 0xFF0D9488;
inline constexpr Argb developerTools = 0xFF1E293B;
inline constexpr Argb artDesign = 0xFFDC2626;
inline constexpr Argb infrastructure = 0xFFD97706;
inline constexpr Argb audio = 0xFF7C3AED;
inline constexpr Argb subscription = 0xFF6366F1;
} // namespace tool

namespace renewalChip { // a renewal within the week
inline constexpr Argb background = 0xFFFEF3C7;
inline constexpr Argb border = 0xFFFCD34D;
inline constexpr Argb text = 0xFFB45309;
} // namespace renewalChip

namespace employeeStatus { // badge text / background
inline constexpr Argb activeText = 0xFF059669;
inline constexpr Argb activeBackground = 0xFFECFDF5;
inline constexpr Argb onLeaveText = 0xFFD97706;
inline constexpr Argb onLeaveBackground = 0xFFFFFBEB;
inline constexpr Argb terminatedText = 0xFF64748B;
inline constexpr Argb terminatedBackground = 0xFFF1F5F9;
} // namespace employeeStatus

namespace employmentType {
inline constexpr Argb fullTime = 0xFF6366F1;
inline constexpr Argb partTime = 0xFF3B82F6;
inline constexpr Argb contractor = 0xFF10B981;
inline constexpr Argb intern = 0xFFF59E0B;
} // namespace employmentType

namespace department {
inline constexpr Argb engineering = 0xFF6366F1;
inline constexpr Argb art = 0xFFEC4899;
inline constexpr Argb design = 0xFF8B5CF6;
inline constexpr Argb audio = 0xFF06B6D4;
inline constexpr Argb production = 0xFFD97706;
inline constexpr Argb marketing = 0xFFF97316;
inline constexpr Argb other = 0xFF64748B;
} // namespace department

namespace health { // financial health: colour / background
inline constexpr Argb selfSustaining = 0xFF059669;
inline constexpr Argb selfSustainingBackground = 0xFFECFDF5;
inline constexpr Argb comfortable = 0xFF0284C7;
inline constexpr Argb comfortableBackground = 0xFFF0F9FF;
inline constexpr Argb healthy = 0xFF10B981;
inline constexpr Argb healthyBackground = 0xFFF0FDF4;
inline constexpr Argb caution = 0xFFD97706;
inline constexpr Argb cautionBackground = 0xFFFFFBEB;
inline constexpr Argb warning = 0xFFEA580C;
inline constexpr Argb warningBackground = 0xFFFFF7ED;
inline constexpr Argb critical = 0xFFDC2626;
inline constexpr Argb criticalBackground = 0xFFFEF2F2;
} // namespace health

namespace costPart { // a project's cost breakdown
inline constexpr Argb direct = 0xFF6366F1;
inline constexpr Argb overhead = 0xFF8B5CF6;
inline constexpr Argb subscriptions = 0xFF0284C7;
} // namespace costPart

namespace outcome { // messages: success, notice, failure, neutral
inline constexpr Argb success = 0xFF059669;
inline constexpr Argb successAlt = 0xFF10B981;
inline constexpr Argb warning = 0xFFD97706;
inline constexpr Argb amber = 0xFFF59E0B;
inline constexpr Argb failure = 0xFFDC2626;
inline constexpr Argb neutral = 0xFF64748B;
inline constexpr Argb accent = 0xFF6366F1;
} // namespace outcome

namespace optionDefaults {                   // colours of the built-in option lists (stored with the options)
inline constexpr Argb fallback = 0xFF6366F1; // an option without a colour
namespace projectStatus {
inline constexpr Argb inDevelopment = 0xFF6366F1;
inline constexpr Argb preProduction = 0xFF8B5CF6;
inline constexpr Argb released = 0xFF10B981;
inline constexpr Argb cancelled = 0xFFEF4444;
} // namespace projectStatus
namespace expenseCategory {
inline constexpr Argb software = 0xFF6366F1;
inline constexpr Argb artAssets = 0xFFEC4899;
inline constexpr Argb audioMusic = 0xFF8B5CF6;
inline constexpr Argb hardware = 0xFF0EA5E9;
inline constexpr Argb marketing = 0xFFF59E0B;
inline constexpr Argb salaries = 0xFF10B981;
inline constexpr Argb contractors = 0xFF0D9488;
inline constexpr Argb legalAdmin = 0xFF64748B;
inline constexpr Argb officeOverhead = 0xFF14B8A6;
inline constexpr Argb other = 0xFF6B7280;
} // namespace expenseCategory
namespace paymentMethod {
inline constexpr Argb creditCard = 0xFF6366F1;
inline constexpr Argb bankTransfer = 0xFF0EA5E9;
inline constexpr Argb payPal = 0xFF2563EB;
inline constexpr Argb cashPersonal = 0xFF10B981;
inline constexpr Argb crypto = 0xFFF59E0B;
inline constexpr Argb other = 0xFF64748B;
} // namespace paymentMethod
namespace revenueSource {
inline constexpr Argb steam = 0xFF1E293B;
inline constexpr Argb epicGames = 0xFF0284C7;
inline constexpr Argb playstation = 0xFF2563EB;
inline constexpr Argb xbox = 0xFF16A34A;
inline constexpr Argb nintendo = 0xFFDC2626;
inline constexpr Argb mobile = 0xFF059669;
inline constexpr Argb publisher = 0xFFD97706;
inline constexpr Argb grants = 0xFF7C3AED;
inline constexpr Argb investment = 0xFF0D9488;
inline constexpr Argb crowdfunding = 0xFFEA580C;
inline constexpr Argb workForHire = 0xFF475569;
inline constexpr Argb other = 0xFF64748B;
} // namespace revenueSource
namespace department {
inline constexpr Argb engineering = 0xFF6366F1;
inline constexpr Argb art = 0xFFEC4899;
inline constexpr Argb design = 0xFF8B5CF6;
inline constexpr Argb audio = 0xFF06B6D4;
inline constexpr Argb production = 0xFFD97706;
inline constexpr Argb marketing = 0xFFF97316;
inline constexpr Argb other = 0xFF64748B;
} // namespace department
namespace workType {
inline constexpr Argb fullTime = 0xFF6366F1;
inline constexpr Argb partTime = 0xFF3B82F6;
inline constexpr Argb contractor = 0xFF10B981;
inline constexpr Argb intern = 0xFFF59E0B;
} // namespace workType
namespace currency {
inline constexpr Argb USD = 0xFF10B981;
inline constexpr Argb EUR = 0xFF2563EB;
inline constexpr Argb TRY = 0xFFDC2626;
inline constexpr Argb GBP = 0xFF7C3AED;
inline constexpr Argb JPY = 0xFFEA580C;
inline constexpr Argb CAD = 0xFF0D9488;
inline constexpr Argb AUD = 0xFFF59E0B;
} // namespace currency
namespace rolePreset {
inline constexpr Argb partner = 0xFF8B5CF6;
inline constexpr Argb lead = 0xFF3B82F6;
inline constexpr Argb accountant = 0xFF10B981;
inline constexpr Argb member = 0xFF6366F1;
inline constexpr Argb viewer = 0xFF64748B;
} // namespace rolePreset
} // namespace optionDefaults

// The colours an option may take in the option dialog, in the order it shows them.
inline constexpr Argb optionSwatches[] = {
    0xFF6366F1, 0xFF3B82F6, 0xFF0EA5E9, 0xFF06B6D4, 0xFF10B981, 0xFF0D9488, 0xFFF59E0B,
    0xFFF97316, 0xFFEF4444, 0xFFEC4899, 0xFF8B5CF6, 0xFF1E293B, 0xFF64748B,
};
inline constexpr Argb optionSwatchDefault = 0xFF6366F1; // a new option's colour

namespace projectTag { // the tags of a revenue row: a project or general income
inline constexpr Argb project = 0xFF2563EB;
inline constexpr Argb general = 0xFF7C3AED;
} // namespace projectTag

} // namespace nv::palette
