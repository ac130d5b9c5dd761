/*
 * Static lookup tables for employment types, departments and employee statuses. Each all() builds
 * its list once in a function-local static and returns a reference to it, so references returned
 * by fromId stay valid for the rest of the program. Unknown input never fails: each lookup falls
 * back to a fixed entry. Status codes map to badge text and palette colors the same way.
 */
#include "employee_tables.h"

#include "core/config/app_palette.h"

namespace nv {

const QList<EmploymentType>& EmploymentType::all() {
    namespace c = palette::employmentType;
    using V = Value;
    // Built on first call and kept. The order here is the order wherever the list is iterated, and
    // first() is fromId's fallback, so FullTime has to stay first.
    static const QList<EmploymentType> table = {
        {V::FullTime, "full_time", "Tam Zamanlı", "work", c::fullTime},
        {V::PartTime, "part_time", "Yarı Zamanlı", "timelapse", c::partTime},
        {V::Contractor, "contractor", "Sözleşmeli / Freelance", "badge", c::contractor},
        {V::Intern, "intern", "Stajyer", "school", c::intern},
    };
    return table;
}

// Compares lower-cased, so "Full_Time" finds "full_time". An empty or unknown id returns the first
// entry (full time), never an error.
const EmploymentType& EmploymentType::fromId(const QString& value) {
    const QString v = value.toLower();
    for (const EmploymentType& t : all())
        if (t.id.toLower() == v) return t;
    return all().first();
}

const QList<EmployeeDepartment>& EmployeeDepartment::all() {
    namespace c = palette::department;
    using V = Value;
    // last() is fromId's fallback, so Other has to remain the final entry.
    static const QList<EmployeeDepartment> table = {
        {V::Engineering, "Engineering", "Yazılım & Motor", "code", c::engineering},
        {V::Art, "Art", "Görsel & 3D Sanat", "palette", c::art},
        {V::Design, "Design", "Oyun Tasarımı", "sports_esports", c::design},
        {V::Audio, "Audio", "Ses & Müzik", "music_note", c::audio},
        {V::Production, "Production", "Yapım & Yönetim", "business_center", c::production},
        {V::Marketing, "Marketing", "Pazarlama & Topluluk", "campaign", c::marketing},
        {V::Other, "Other", "Diğer", "more_horiz", c::other},
    };
    return table;
}

// Tries the id and then the label of each entry, e.g. "engineering" and "ENGINEERING" both find
// Engineering. An input matching neither gives Other.
const EmployeeDepartment& EmployeeDepartment::fromId(const QString& value) {
    const QString v = value.toLower();
    for (const EmployeeDepartment& d : all())
        if (d.id.toLower() == v || d.label.toLower() == v) return d;
    return all().last();
}

EmployeeStatusBadge employeeStatusBadge(const QString& status) {
    namespace c = palette::employeeStatus;
    const QString s = status.toLower();
    // Anything other than active or on_leave, including "terminated", an empty string or a
    // misspelled code, falls through to the leaving badge.
    if (s == employee_status::active) return {QStringLiteral("Aktif"), c::activeText, c::activeBackground};
    if (s == employee_status::onLeave)
        return {QStringLiteral("İzinli"), c::onLeaveText, c::onLeaveBackground};
    return {QStringLiteral("Ayrıldı"), c::terminatedText, c::terminatedBackground};
}

// The order here is the order of the status filter's options after its leading "all" entry.
const QList<EmployeeStatusFilterEntry>& employeeStatusFilterEntries() {
    static const QList<EmployeeStatusFilterEntry> entries = {
        {employee_status::active, QStringLiteral("Sadece Aktif")},
        {employee_status::onLeave, QStringLiteral("İzinli")},
        {employee_status::terminated, QStringLiteral("Ayrılanlar")},
    };
    return entries;
}

} // namespace nv
