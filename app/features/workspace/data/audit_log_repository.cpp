/*
 * Reads one page of a studio's audit rows, newest first, with optional member and table filters,
 * and requests one extra row to learn whether another page follows.
 */
#include "audit_log_repository.h"

#include <nv/backend/supabase_client.h>

namespace nv {

AuditLogRepository::AuditLogRepository(std::shared_ptr<backend::SupabaseClient> client)
    : client_(std::move(client)) {}

QCoro::Task<AuditPage> AuditLogRepository::read(AuditQuery q) const {
    auto request = client_->from(QStringLiteral("audit_log"))
                       .select(QStringLiteral("id, table_name, record_id, action, changed_by, changed_at, "
                                              "old_data, new_data"))
                       .eq(QStringLiteral("workspace_id"), q.workspaceId);
    // An empty filter adds no condition, so it matches every member or every kind.
    if (!q.changedBy.isEmpty()) request.eq(QStringLiteral("changed_by"), q.changedBy);
    if (!q.kind.isEmpty()) request.eq(QStringLiteral("table_name"), q.kind);
    // The page size is at least 1 and the page index at least 0, so any input gives a valid range;
    // for example, page 2 with size 25 starts at row 50.
    const int size = qMax(1, q.pageSize);
    const int from = qMax(0, q.page) * size;
    // One row more than a page tells whether another page follows.
    request.order(QStringLiteral("changed_at"), false)
        .order(QStringLiteral("id"), false)
        .range(from, from + size);
    const QJsonArray rows = co_await request.execute();
    AuditPage page;
    for (const QJsonValue& v : rows) {
        // Once a full page is collected, any further row is the extra one: it only sets hasMore
        // and is not returned.
        if (page.entries.size() == size) {
            page.hasMore = true;
            break;
        }
        page.entries << AuditEntry::fromMap(v.toObject());
    }
    co_return page;
}

} // namespace nv
