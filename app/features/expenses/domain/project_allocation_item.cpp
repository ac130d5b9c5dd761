/*
 * Reads and writes one project's share of a cost as a JSON object with "project_id" and
 * "percentage".
 */
#include "project_allocation_item.h"

#include "core/records/row_reader.h"

namespace nv {

ProjectAllocationItem ProjectAllocationItem::fromMap(const QJsonObject& map) {
    ProjectAllocationItem item;
    item.projectId =
        rows::optionalText(map, QStringLiteral("project_id"), "ProjectAllocationItem").value_or(QString());
    const QJsonValue p = map.value(QStringLiteral("percentage"));
    // Only a JSON number is read. A string such as "50" leaves the percentage at 100.
    if (p.isDouble()) item.percentage = p.toDouble();
    return item;
}

QJsonObject ProjectAllocationItem::toMap() const {
    // Writes the project id even when it is empty, as "".
    return {{QStringLiteral("project_id"), projectId}, {QStringLiteral("percentage"), percentage}};
}

} // namespace nv
