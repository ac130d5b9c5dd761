#pragma once

#include "features/workspace/domain/audit_entry.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace nv {

namespace backend {
class SupabaseClient;
}

// One page of a studio's money trail, newest first; the filters are optional.
struct AuditQuery {
    QString workspaceId;
    QString changedBy; // a member's user id; empty: everyone
    QString kind;      // a table name of audit::kinds(); empty: every kind
    int page = 0;
    int pageSize = 25;
    bool operator==(const AuditQuery&) const = default;
};

struct AuditPage {
    QList<AuditEntry> entries;
    bool hasMore = false; // another page follows
    bool operator==(const AuditPage&) const = default;
};

// Reads "audit_log". The database lets only those who may manage the team read it;
// for others the answer is an empty page.
class AuditLogRepository {
public:
    explicit AuditLogRepository(std::shared_ptr<backend::SupabaseClient> client);
    QCoro::Task<AuditPage> read(AuditQuery query) const;

private:
    std::shared_ptr<backend::SupabaseClient> client_;
};

} // namespace nv
