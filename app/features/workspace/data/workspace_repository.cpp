/*
 * Reads and changes studios, memberships and invitations in the backend, using the SupabaseClient
 * query builder and RPC calls. Each read is done in two steps: a coroutine fetches the raw JSON
 * rows and a static parse function turns them into models. Member lists come from an RPC with a
 * plain-table fallback, and missing e-mails and names are then filled in from the signed-in
 * account, linked employees and invitation addresses. Inviting checks eligibility first, through
 * an RPC with local checks as fallback, and throws AppError with a user-facing message when the
 * invite is refused. The write calls make no checks of their own and let backend errors reach the
 * caller.
 */
#include "workspace_repository.h"

#include "core/errors.h"
#include "core/records/row_reader.h"

#include <nv/backend/supabase_client.h>

#include <QJsonArray>

namespace nv {

namespace {

const QString kMembers = QStringLiteral("workspace_members");
const QString kWorkspaces = QStringLiteral("workspaces");
const QString kInvitations = QStringLiteral("workspace_invitations");

// A value like the backend's `a ?? b`: the first key that is present and not null.
QJsonValue firstPresent(const QJsonObject& row, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        const QJsonValue v = row.value(QLatin1String(k));
        if (!v.isUndefined() && !v.isNull()) return v;
    }
    return QJsonValue(QJsonValue::Null);
}

// Missing, empty or the placeholder "user".
bool unusable(const QJsonValue& v) {
    if (!v.isString()) return true;
    const QString t = v.toString().trimmed();
    // The comparison is made after trimming and ignores case, so " User " also counts as unusable.
    return t.isEmpty() || t.toLower() == u"user";
}

// The e-mail is looked up in user_email, then email; the name in display_name, then full_name.
bool emailNeedsCompletion(const QJsonObject& row) {
    return unusable(firstPresent(row, {"user_email", "email"}));
}
bool nameNeedsCompletion(const QJsonObject& row) {
    return unusable(firstPresent(row, {"display_name", "full_name"}));
}

// Returns the text before the first '@'; an address without '@' comes back whole.
QString localPart(const QString& email) { return email.section(u'@', 0, 0); }

} // namespace

WorkspaceRepository::WorkspaceRepository(std::shared_ptr<backend::SupabaseClient> client)
    : client_(std::move(client)) {}

// Builds an object of the same shape the eligibility RPC returns: eligible, reason and message.
// Any reason not listed, "ok" included, is eligible and reported with reason "ok".
QJsonObject WorkspaceRepository::eligibility(const QString& reason) {
    QString message;
    bool eligible = false;
    if (reason == u"self_invite") message = QStringLiteral("Kendi e-posta adresinizi davet edemezsiniz.");
    else if (reason == u"already_invited")
        message = QStringLiteral("Bu kullanıcıya zaten bekleyen bir davet gönderilmiş.");
    else if (reason == u"already_member")
        message = QStringLiteral("Bu kullanıcı zaten bu stüdyonun bir üyesidir.");
    else {
        eligible = true;
        message = QStringLiteral("OK");
    }
    return QJsonObject{{QStringLiteral("eligible"), eligible},
                       {QStringLiteral("reason"), eligible ? QStringLiteral("ok") : reason},
                       {QStringLiteral("message"), message}};
}

QCoro::Task<QList<WorkspaceModel>> WorkspaceRepository::getUserWorkspaces(QString userId) {
    co_return parseUserWorkspaces(co_await userWorkspaceRows(std::move(userId)));
}

QCoro::Task<QList<QJsonObject>> WorkspaceRepository::userWorkspaceRows(QString userId) {
    // The membership's stored permissions decide the studio's rights, as in the database.
    const QJsonArray rows =
        co_await client_->from(kMembers)
            .select(QStringLiteral("role, permissions, workspaces(id, studio_name, currency_code, "
                                   "starting_balance, created_at)"))
            .eq(QStringLiteral("user_id"), userId)
            .execute();
    // Each membership is flattened into its studio object, with the membership's role and
    // permissions added to it.
    QList<QJsonObject> out;
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        const QJsonValue nested = row.value(QStringLiteral("workspaces"));
        // Memberships whose joined studio is missing or is not an object are skipped.
        if (!nested.isObject()) continue;
        QJsonObject studio = nested.toObject();
        const QJsonValue perms = row.value(QStringLiteral("permissions"));
        // permissions is copied only when the key is present, so a missing key adds nothing; role
        // is always copied, as null when it is missing.
        if (!perms.isUndefined()) studio.insert(QStringLiteral("permissions"), perms);
        studio.insert(QStringLiteral("role"), row.value(QStringLiteral("role")));
        out << studio;
    }
    co_return out;
}

QList<WorkspaceModel> WorkspaceRepository::parseUserWorkspaces(const QList<QJsonObject>& rows) {
    QList<WorkspaceModel> out;
    out.reserve(rows.size());
    for (const QJsonObject& studio : rows)
        out << WorkspaceModel::fromMap(
            studio, rows::optionalText(studio, QStringLiteral("role"), "workspace_members"));
    return out;
}

QCoro::Task<std::optional<QString>> WorkspaceRepository::getMembershipRole(QString workspaceId,
                                                                           QString userId) {
    const std::optional<QJsonObject> row = co_await client_->from(kMembers)
                                               .select(QStringLiteral("role"))
                                               .eq(QStringLiteral("workspace_id"), workspaceId)
                                               .eq(QStringLiteral("user_id"), userId)
                                               .maybeSingle();
    // No membership row gives nullopt rather than an error.
    if (!row) co_return std::nullopt;
    co_return rows::optionalText(*row, QStringLiteral("role"), "workspace_members");
}

QCoro::Task<WorkspaceModel> WorkspaceRepository::createWorkspace(QString currencyCode, QString studioName,
                                                                 QString userId) {
    const QJsonObject values{{QStringLiteral("user_id"), userId},
                             {QStringLiteral("studio_name"), studioName.trimmed()},
                             {QStringLiteral("currency_code"), currencyCode.trimmed()}};
    // single() returns the inserted row, and the creator is reported as owner without reading a
    // membership row.
    const QJsonObject row = co_await client_->from(kWorkspaces).insert(values).select().single();
    co_return WorkspaceModel::fromMap(row, QStringLiteral("owner"));
}

QCoro::Task<> WorkspaceRepository::updateWorkspace(QString currencyCode,
                                                   std::optional<double> startingBalance, QString studioName,
                                                   QString workspaceId) {
    QJsonObject values{{QStringLiteral("studio_name"), studioName.trimmed()},
                       {QStringLiteral("currency_code"), currencyCode.trimmed().toUpper()}};
    // When no balance is given the field is left out, so the stored starting balance is kept.
    if (startingBalance) values.insert(QStringLiteral("starting_balance"), *startingBalance);
    co_await client_->from(kWorkspaces).update(values).eq(QStringLiteral("id"), workspaceId).execute();
}

QCoro::Task<> WorkspaceRepository::deleteWorkspace(QString workspaceId) {
    co_await client_->from(kWorkspaces).remove().eq(QStringLiteral("id"), workspaceId).execute();
}

QCoro::Task<> WorkspaceRepository::leaveWorkspace(QString userId, QString workspaceId) {
    co_await client_->from(kMembers)
        .remove()
        .eq(QStringLiteral("workspace_id"), workspaceId)
        .eq(QStringLiteral("user_id"), userId)
        .execute();
}

QCoro::Task<QList<WorkspaceMemberModel>> WorkspaceRepository::getWorkspaceMembers(QString workspaceId) {
    co_return parseMembers(co_await workspaceMemberRows(std::move(workspaceId)));
}

QList<WorkspaceMemberModel> WorkspaceRepository::parseMembers(const QList<QJsonObject>& rows) {
    QList<WorkspaceMemberModel> out;
    out.reserve(rows.size());
    for (const QJsonObject& r : rows) out << WorkspaceMemberModel::fromMap(r);
    return out;
}

QCoro::Task<QList<QJsonObject>> WorkspaceRepository::workspaceMemberRows(QString workspaceId) {
    QList<QJsonObject> rows;
    try {
        QJsonObject params;
        params.insert(QStringLiteral("ws_id"), workspaceId);
        const QJsonValue answer =
            co_await client_->rpc(QStringLiteral("get_workspace_members_with_emails"), params);
        // A non-array answer leaves rows empty, and errors are swallowed, so the table read below
        // still runs.
        if (answer.isArray())
            for (const QJsonValue& v : answer.toArray()) rows << v.toObject();
    } catch (const std::exception&) {
        // The plain table read below stands in.
    }
    // The plain read also runs when the RPC returned an empty list; its rows carry no e-mail or
    // name, which completeMembers then tries to fill in.
    if (rows.isEmpty()) {
        try {
            const QJsonArray plain =
                co_await client_->from(kMembers)
                    .select(QStringLiteral("id, workspace_id, user_id, role, permissions, created_at"))
                    .eq(QStringLiteral("workspace_id"), workspaceId)
                    .execute();
            for (const QJsonValue& v : plain) rows << v.toObject();
        } catch (const std::exception&) {}
    }
    // Completion runs whichever source produced the rows, and does nothing on an empty list.
    co_await completeMembers(rows, workspaceId);
    co_return rows;
}

QCoro::Task<> WorkspaceRepository::completeMembers(QList<QJsonObject>& rows, QString workspaceId) {
    bool needed = false;
    for (const QJsonObject& r : rows)
        if (emailNeedsCompletion(r) || nameNeedsCompletion(r)) needed = true;
    // The extra queries are skipped when every row already has a usable e-mail and name.
    if (!needed) co_return;

    const std::optional<backend::User> me = client_->auth().currentUser();
    auto isMine = [&](const QJsonObject& r) {
        return me && r.value(QStringLiteral("user_id")).toString() == me->id;
    };

    // The signed-in user's own row, from the account itself.
    if (me) {
        for (QJsonObject& r : rows) {
            if (!isMine(r)) continue;
            if (emailNeedsCompletion(r)) r.insert(QStringLiteral("user_email"), me->email);
            if (nameNeedsCompletion(r)) {
                const QJsonValue n = firstPresent(me->userMetadata, {"display_name", "full_name", "name"});
                if (n.isString() && !n.toString().trimmed().isEmpty())
                    r.insert(QStringLiteral("display_name"), n.toString().trimmed());
                else if (me->email.contains(u'@'))
                    r.insert(QStringLiteral("display_name"), localPart(me->email));
            }
        }
    }

    // Employees linked to members.
    try {
        const QJsonArray employees = co_await client_->from(QStringLiteral("employees"))
                                         .select(QStringLiteral("full_name, linked_user_id"))
                                         .eq(QStringLiteral("workspace_id"), workspaceId)
                                         .execute();
        // Employees with no link or a blank name are ignored. Once a row gets a name,
        // nameNeedsCompletion turns false, so a later employee linked to the same user does not
        // overwrite it.
        for (const QJsonValue& ev : employees) {
            const QJsonObject e = ev.toObject();
            const QString linked = e.value(QStringLiteral("linked_user_id")).toString();
            const QString fullName = e.value(QStringLiteral("full_name")).toString();
            if (linked.isEmpty() || fullName.trimmed().isEmpty()) continue;
            for (QJsonObject& r : rows)
                if (r.value(QStringLiteral("user_id")).toString() == linked && nameNeedsCompletion(r))
                    r.insert(QStringLiteral("display_name"), fullName);
        }
    } catch (const std::exception&) {}

    // Invitation addresses, in the backend's order, for rows still without an e-mail.
    try {
        const QJsonArray invitations = co_await client_->from(kInvitations)
                                           .select(QStringLiteral("email, role, status"))
                                           .eq(QStringLiteral("workspace_id"), workspaceId)
                                           .execute();
        QStringList emails;
        for (const QJsonValue& iv : invitations) {
            const QString e = iv.toObject().value(QStringLiteral("email")).toString();
            if (!e.isEmpty()) emails << e;
        }
        qsizetype counter = 0;
        for (QJsonObject& r : rows) {
            // Invitation addresses are handed out in the backend's order to rows still lacking an
            // e-mail, skipping the signed-in user's row. Example: rows A and B without e-mail and
            // invitations [x, y] give A=x and B=y; a third such row C stays without one.
            if (!emailNeedsCompletion(r) || isMine(r) || counter >= emails.size()) continue;
            const QString email = emails.at(counter);
            r.insert(QStringLiteral("user_email"), email);
            // The same address also supplies a display name from its local part when the name is
            // still missing.
            if (nameNeedsCompletion(r)) r.insert(QStringLiteral("display_name"), localPart(email));
            ++counter;
        }
    } catch (const std::exception&) {}
}

QCoro::Task<bool> WorkspaceRepository::checkUserExists(QString email) {
    QJsonObject params;
    params.insert(QStringLiteral("email_to_check"), email.trimmed());
    const QJsonValue v = co_await client_->rpc(QStringLiteral("check_user_exists_by_email"), params);
    // A null answer counts as "no such user"; any other answer that is not a boolean is treated as
    // malformed.
    if (v.isNull() || v.isUndefined()) co_return false;
    if (!v.isBool())
        throw MalformedRowError(QStringLiteral("check_user_exists_by_email: the answer is not a boolean"));
    co_return v.toBool();
}

QCoro::Task<QJsonObject> WorkspaceRepository::checkInvitationEligibility(QString email, QString workspaceId) {
    const QString normal = email.trimmed().toLower();
    // The self-invite check is done locally, ignoring case, before any backend call.
    if (const auto me = client_->auth().currentUser();
        me && !me->email.isEmpty() && me->email.toLower() == normal)
        co_return eligibility(QStringLiteral("self_invite"));

    try {
        QJsonObject params;
        params.insert(QStringLiteral("ws_id"), workspaceId);
        params.insert(QStringLiteral("email_to_check"), normal);
        const QJsonValue answer =
            co_await client_->rpc(QStringLiteral("check_workspace_invitation_eligibility"), params);
        // The RPC's own object is returned as is; an error or a non-object answer falls through to
        // the local checks below.
        if (answer.isObject()) co_return answer.toObject();
    } catch (const std::exception&) {}

    try {
        // Looks for a pending invitation for this address in this studio; any error skips this
        // check.
        const auto pending = co_await client_->from(kInvitations)
                                 .select(QStringLiteral("id, status"))
                                 .eq(QStringLiteral("workspace_id"), workspaceId)
                                 .eq(QStringLiteral("email"), normal)
                                 .eq(QStringLiteral("status"), QStringLiteral("pending"))
                                 .maybeSingle();
        if (pending) co_return eligibility(QStringLiteral("already_invited"));
    } catch (const std::exception&) {}

    try {
        // Compares against the completed member e-mails, so an address filled in from invitations
        // also counts as a member.
        const QList<WorkspaceMemberModel> members = co_await getWorkspaceMembers(workspaceId);
        for (const WorkspaceMemberModel& m : members)
            if (m.email.trimmed().toLower() == normal)
                co_return eligibility(QStringLiteral("already_member"));
    } catch (const std::exception&) {}
    // When every check failed or found nothing, the address is treated as eligible.
    co_return eligibility(QStringLiteral("ok"));
}

QCoro::Task<> WorkspaceRepository::inviteMember(QString email, QString invitedBy,
                                                WorkspacePermissions permissions, QString role,
                                                QString workspaceId) {
    const QString normal = email.trimmed().toLower();
    // The normalised address is both checked and stored, so mixed-case input matches existing
    // lowercase rows.
    const QJsonObject result = co_await checkInvitationEligibility(normal, workspaceId);
    if (result.value(QStringLiteral("eligible")).toBool(false)) {
        const QJsonObject row{{QStringLiteral("workspace_id"), workspaceId},
                              {QStringLiteral("invited_by"), invitedBy},
                              {QStringLiteral("email"), normal},
                              {QStringLiteral("role"), role},
                              {QStringLiteral("permissions"), permissions.toMap()},
                              {QStringLiteral("status"), QStringLiteral("pending")}};
        co_await client_->from(kInvitations).insert(row).execute();
        co_return;
    }
    const QJsonValue message = result.value(QStringLiteral("message"));
    // A missing or empty message is replaced by a fixed fallback text.
    const QString text = message.isString() && !message.toString().isEmpty()
                             ? message.toString()
                             : QStringLiteral("Bu kullanıcı davet edilemez.");
    throw AppError(text);
}

QCoro::Task<QList<WorkspaceInvitationModel>> WorkspaceRepository::getPendingInvitations(QString workspaceId) {
    co_return parseInvitations(co_await pendingInvitationRows(std::move(workspaceId)));
}

QCoro::Task<QList<QJsonObject>> WorkspaceRepository::pendingInvitationRows(QString workspaceId) {
    const QJsonArray rows = co_await client_->from(kInvitations)
                                .select()
                                .eq(QStringLiteral("workspace_id"), workspaceId)
                                .eq(QStringLiteral("status"), QStringLiteral("pending"))
                                .execute();
    QList<QJsonObject> out;
    for (const QJsonValue& v : rows) out << v.toObject();
    co_return out;
}

QList<WorkspaceInvitationModel> WorkspaceRepository::parseInvitations(const QList<QJsonObject>& rows) {
    QList<WorkspaceInvitationModel> out;
    for (const QJsonObject& r : rows) out << WorkspaceInvitationModel::fromMap(r);
    return out;
}

QCoro::Task<> WorkspaceRepository::cancelInvitation(QString invitationId) {
    co_await client_->from(kInvitations).remove().eq(QStringLiteral("id"), invitationId).execute();
}

QCoro::Task<QList<UserPendingInvitation>> WorkspaceRepository::getMyPendingInvitations() {
    co_return parseMyPendingInvitations(co_await myPendingInvitationRows());
}

QCoro::Task<QList<QJsonObject>> WorkspaceRepository::myPendingInvitationRows() {
    // Unlike the member reads, this throws MalformedRowError on an answer that is not a list, or
    // on any row that is not an object, instead of skipping it.
    const QJsonValue answer = co_await client_->rpc(QStringLiteral("get_my_pending_invitations"));
    if (!answer.isArray())
        throw MalformedRowError(QStringLiteral("get_my_pending_invitations: the answer is not a list"));
    QList<QJsonObject> out;
    for (const QJsonValue& v : answer.toArray()) {
        if (!v.isObject())
            throw MalformedRowError(QStringLiteral("get_my_pending_invitations: a row is not a map"));
        out << v.toObject();
    }
    co_return out;
}

QList<UserPendingInvitation> WorkspaceRepository::parseMyPendingInvitations(const QList<QJsonObject>& rows) {
    QList<UserPendingInvitation> out;
    for (const QJsonObject& r : rows) out << UserPendingInvitation::fromMap(r);
    return out;
}

QCoro::Task<> WorkspaceRepository::acceptInvitation(QString invitationId) {
    QJsonObject params;
    params.insert(QStringLiteral("inv_id"), invitationId);
    // The RPC's answer is ignored; only its errors reach the caller.
    co_await client_->rpc(QStringLiteral("accept_workspace_invitation"), params);
}

QCoro::Task<> WorkspaceRepository::declineInvitation(QString invitationId) {
    QJsonObject params;
    params.insert(QStringLiteral("inv_id"), invitationId);
    co_await client_->rpc(QStringLiteral("decline_workspace_invitation"), params);
}

QCoro::Task<> WorkspaceRepository::removeMember(QString memberId) {
    // memberId is the id of the membership row, not the user id.
    co_await client_->from(kMembers).remove().eq(QStringLiteral("id"), memberId).execute();
}

QCoro::Task<> WorkspaceRepository::updateMemberRole(QString memberId, QString role,
                                                    WorkspacePermissions permissions) {
    // Role and permissions are replaced together in one update.
    const QJsonObject values{{QStringLiteral("role"), role},
                             {QStringLiteral("permissions"), permissions.toMap()}};
    co_await client_->from(kMembers).update(values).eq(QStringLiteral("id"), memberId).execute();
}

} // namespace nv
