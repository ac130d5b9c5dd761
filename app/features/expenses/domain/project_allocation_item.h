#pragma once

#include <QJsonObject>
#include <QString>

namespace nv {

// One share of a cost assigned to a project (used by employee records). Percentages
// are neither bounded nor required to add up to 100.
struct ProjectAllocationItem {
    QString projectId;       // "project_id"; missing or null reads as the empty text
    double percentage = 100; // "percentage"; anything but a number reads as 100

    // Throws MalformedRowError when "project_id" is present but not text.
    static ProjectAllocationItem fromMap(const QJsonObject& map);
    QJsonObject toMap() const;

    bool operator==(const ProjectAllocationItem&) const = default;
};

} // namespace nv
