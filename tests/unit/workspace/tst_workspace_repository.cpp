// The repository's algorithms over a scripted transport: which requests go out and how
// the answers are combined.
#include "core/records/row_reader.h"
#include "features/auth/data/auth_repository.h"
#include "features/workspace/data/workspace_repository.h"
#include <nv_test/wait.h>

#include <nv/backend/supabase_client.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>

#include <QCoro/QCoroTask>

using namespace nv;
using namespace nv::backend;

namespace {

// Records every request in the order sent, then answers it synchronously through handler inside
// the coroutine. handler must be set before the first send; Fixture sets it in its constructor.
class ScriptedTransport final : public Transport {
public:
    // (method, path) -> answer; unknown requests answer 500.
    std::function<HttpResponse(const HttpRequest&)> handler;
    QList<HttpRequest> requests;

    QCoro::Task<HttpResponse> send(HttpRequest request, Service) override {
        requests.append(request);
        co_return handler(request);
    }
};

// Builds a response with the given status and body, always labelled with a JSON Content-Type
// header.
HttpResponse answer(int status, const QByteArray& body) {
    HttpResponse r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    r.body = body;
    return r;
}
// Always status 200. Single quotes become double quotes, as in the model tests.
HttpResponse jsonAnswer(const char* body) { return answer(200, QByteArray(body).replace('\'', '"')); }
// The 500 answer that every unrouted request receives, with an error code and message in the body.
HttpResponse failure() { return answer(500, R"({"code":"XX000","message":"broken"})"); }

template <typename T>
T run(QCoro::Task<T>&& t) {
    // Blocks until the task has finished and returns its value.
    return QCoro::waitFor(std::move(t));
}

using nv_test::errorOf;

// Creates a client wired to the scripted transport with an in-memory session store. Automatic
// token refresh is off, so only the test's own calls reach the transport. The handler captures
// this, so a Fixture must stay where it was built and never be copied or moved. The route key is
// the method, a space and the whole URL path, and unmatched keys answer failure().
struct Fixture {
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<SupabaseClient> client;
    // Routes by method and path suffix.
    QHash<QString, std::function<HttpResponse(const HttpRequest&)>> routes;

    Fixture() {
        ClientOptions o;
        o.transport = transport;
        o.sessionStore = std::make_shared<MemorySessionStore>();
        o.auth.autoRefreshToken = false;
        client = std::make_shared<SupabaseClient>(QUrl("http://backend.test"), "anon-key", o);
        transport->handler = [this](const HttpRequest& r) {
            const QString key = QString::fromLatin1(r.method) + u' ' + r.url.path();
            if (routes.contains(key)) return routes[key](r);
            return failure();
        };
        routes["POST /auth/v1/token"] = [](const HttpRequest&) {
            return jsonAnswer(
                "{'access_token':'a.eyJzdWIiOiJ1LW1lIn0.s','refresh_token':'r','expires_in':3600,"
                "'token_type':'bearer','user':{'id':'u-me','email':'me@studio.io',"
                "'user_metadata':{'display_name':'  Me Myself '}}}");
        };
        QCoro::waitFor(client->auth().signInWithPassword("me@studio.io", "pw"));
        // The sign-in request is cleared, so request counts in tests see only their own calls.
        transport->requests.clear();
    }
    // Counts the recorded requests whose path contains the fragment anywhere.
    int count(const QString& pathPart) const {
        int n = 0;
        for (const auto& r : transport->requests)
            if (r.url.path().contains(pathPart)) ++n;
        return n;
    }
};

QString filterOf(const HttpRequest& r, const QString& column) {
    // Reads one query parameter fully decoded, in the column=operator.value form such as eq.w.
    return QUrlQuery(r.url).queryItemValue(column, QUrl::FullyDecoded);
}

} // namespace

class TstWorkspaceRepository : public QObject {
    Q_OBJECT
private slots:
    // Every row from the members procedure already has an e-mail and a name, so the repository
    // makes exactly one request.
    void completeMembersNeedNoMoreCalls() {
        Fixture f;
        f.routes["POST /rest/v1/rpc/get_workspace_members_with_emails"] = [](const HttpRequest&) {
            return jsonAnswer("[{'id':'m1','workspace_id':'w','user_id':'u1','role':'owner','user_email':'a@"
                              "x.io','display_name':'A'},"
                              "{'id':'m2','workspace_id':'w','user_id':'u2','role':'member','email':'b@x.io',"
                              "'full_name':'B'}]");
        };
        WorkspaceRepository repo(f.client);
        const auto members = run(repo.getWorkspaceMembers("w"));
        QCOMPARE(members.size(), 2);
        QCOMPARE(members[1].email, QStringLiteral("b@x.io"));
        QCOMPARE(members[1].displayName, QStringLiteral("B"));
        QCOMPARE(f.transport->requests.size(), 1);
    }

    // With the procedure failing, members come from the table. Members without an e-mail take the
    // invitation e-mails in order, of any status, skipping empty ones. The own row u-me is filled
    // from the signed-in account and uses no invitation, and m4 keeps its own e-mail. So m2 gets
    // the first invitation, m3 the second non-empty one and m5 the third. A proper name is kept
    // even when an employee is linked. Only the placeholder "user" is replaced by the linked
    // employee's name, and an unlinked employee is ignored.
    void membersCompletedFromAccountEmployeesAndInvitations() {
        Fixture f;
        f.routes["POST /rest/v1/rpc/get_workspace_members_with_emails"] = [](const HttpRequest&) {
            return failure();
        };
        f.routes["GET /rest/v1/workspace_members"] = [](const HttpRequest&) {
            return jsonAnswer(
                "[{'id':'m2','workspace_id':'w','user_id':'u2','role':'member'},"
                "{'id':'m-me','workspace_id':'w','user_id':'u-me','role':'owner'},"
                "{'id':'m3','workspace_id':'w','user_id':'u3','role':'viewer','display_name':'Kept Name'},"
                "{'id':'m4','workspace_id':'w','user_id':'u4','role':'member','email':'dev@x.io','display_"
                "name':'user'},"
                "{'id':'m5','workspace_id':'w','user_id':'u5','role':'member'}]");
        };
        f.routes["GET /rest/v1/employees"] = [](const HttpRequest&) {
            return jsonAnswer("[{'full_name':'Deniz Kaya','linked_user_id':'u4'},{'full_name':'Not "
                              "Linked','linked_user_id':null},"
                              "{'full_name':'Other','linked_user_id':'u3'}]");
        };
        f.routes["GET /rest/v1/workspace_invitations"] = [](const HttpRequest&) {
            return jsonAnswer(
                "[{'email':'first@x.io','role':'member','status':'accepted'},{'email':'','status':'pending'},"
                "{'email':'second.person@x.io','status':'declined'},{'email':'third@x.io','status':'pending'}"
                "]");
        };
        WorkspaceRepository repo(f.client);
        const auto members = run(repo.getWorkspaceMembers("w"));
        QCOMPARE(members.size(), 5);
        struct Expect {
            const char* email;
            const char* name;
        };
        const Expect expected[] = {
            {"first@x.io", "first"},             // first invitation e-mail; name from it
            {"me@studio.io", "Me Myself"},       // own row from the account, uses no invitation
            {"second.person@x.io", "Kept Name"}, // a proper name stays; the e-mail still fills in
            {"dev@x.io", "Deniz Kaya"},          // placeholder name replaced by the linked employee
            {"third@x.io", "third"},
        };
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(members[i].email, QString::fromUtf8(expected[i].email));
            QCOMPARE(members[i].displayName, QString::fromUtf8(expected[i].name));
        }
        // The invitations of every status were read, for this studio only.
        for (const auto& r : f.transport->requests)
            if (r.url.path().endsWith("workspace_invitations")) {
                // The invitations query filters by this workspace only and has no status filter,
                // which is why declined and accepted e-mails are used.
                QCOMPARE(filterOf(r, "workspace_id"), QStringLiteral("eq.w"));
                QVERIFY(!QUrlQuery(r.url).hasQueryItem("status"));
            }
    }

    // An empty list from the procedure still leads to the table fallback. The employees route is
    // missing, so that request fails without failing the call. With one invitation e-mail and two
    // members, the second member keeps an empty e-mail and the placeholder name.
    void moreMembersThanInvitationEmails() {
        Fixture f;
        f.routes["POST /rest/v1/rpc/get_workspace_members_with_emails"] = [](const HttpRequest&) {
            return jsonAnswer("[]");
        };
        f.routes["GET /rest/v1/workspace_members"] = [](const HttpRequest&) {
            return jsonAnswer("[{'id':'m1','workspace_id':'w','user_id':'u1'},{'id':'m2','workspace_id':'w','"
                              "user_id':'u2'}]");
        };
        f.routes["GET /rest/v1/workspace_invitations"] = [](const HttpRequest&) {
            return jsonAnswer("[{'email':'only@x.io'}]");
        };
        // employees fail: that step ends silently
        const auto members = run(WorkspaceRepository(f.client).getWorkspaceMembers("w"));
        QCOMPARE(members[0].email, QStringLiteral("only@x.io"));
        QCOMPARE(members[1].email, QString());
        QCOMPARE(members[1].displayName, QStringLiteral("Stüdyo Üyesi"));
    }

    void selfInviteAsksNothing() {
        Fixture f;
        // The address is trimmed and compared to the signed-in account's e-mail ignoring case. A
        // match is answered locally, so no request goes out.
        const auto r = run(WorkspaceRepository(f.client).checkInvitationEligibility("  ME@Studio.IO ", "w"));
        QCOMPARE(r.value("reason").toString(), QStringLiteral("self_invite"));
        QCOMPARE(r.value("message").toString(),
                 QStringLiteral("Kendi e-posta adresinizi davet edemezsiniz."));
        QCOMPARE(f.transport->requests.size(), 0);
    }

    // The procedure's map is returned as it is when the procedure answers. Otherwise a pending
    // invitation gives already_invited. When there is none, or that query fails, a member whose
    // e-mail matches gives already_member. Failures never surface as errors; the result is ok when
    // nothing is found.
    void eligibilityFallbacks_data() {
        QTest::addColumn<bool>("procedureAnswers");
        QTest::addColumn<int>("pendingQuery"); // 0 no row, 1 one row, 2 fails
        QTest::addColumn<bool>("isMember");
        QTest::addColumn<QString>("reason");
        QTest::newRow("procedure map is returned as it is") << true << 1 << true << "custom_reason";
        QTest::newRow("pending row") << false << 1 << true << "already_invited";
        QTest::newRow("pending query fails, member found") << false << 2 << true << "already_member";
        QTest::newRow("nothing found") << false << 0 << false << "ok";
        QTest::newRow("everything fails") << false << 2 << false << "ok";
    }
    void eligibilityFallbacks() {
        QFETCH(bool, procedureAnswers);
        QFETCH(int, pendingQuery);
        QFETCH(bool, isMember);
        Fixture f;
        f.routes["POST /rest/v1/rpc/check_workspace_invitation_eligibility"] = [&](const HttpRequest& r) {
            if (!procedureAnswers) return answer(404, R"({"code":"PGRST202","message":"not found"})");
            const QJsonObject params = QJsonDocument::fromJson(r.body).object();
            if (params.value("email_to_check") != "guest@x.io") return failure();
            return jsonAnswer("{'eligible':false,'reason':'custom_reason','message':'Nope'}");
        };
        f.routes["GET /rest/v1/workspace_invitations"] = [&](const HttpRequest& r) {
            if (pendingQuery == 2) return failure();
            if (filterOf(r, "email") != "eq.guest@x.io" || filterOf(r, "status") != "eq.pending")
                return failure();
            return jsonAnswer(pendingQuery == 1 ? "[{'id':'i1','status':'pending'}]" : "[]");
        };
        f.routes["POST /rest/v1/rpc/get_workspace_members_with_emails"] = [&](const HttpRequest&) {
            return jsonAnswer(isMember ? "[{'id':'m','workspace_id':'w','user_id':'u','user_email':' "
                                         "Guest@X.io ','display_name':'G'}]"
                                       : "[{'id':'m','workspace_id':'w','user_id':'u','user_email':'other@x."
                                         "io','display_name':'O'}]");
        };
        const auto r = run(WorkspaceRepository(f.client).checkInvitationEligibility(" Guest@X.io ", "w"));
        QTEST(r.value("reason").toString(), "reason");
        // eligible must be true exactly when the reason is ok; for the procedure's custom_reason
        // it is false.
        QCOMPARE(r.value("eligible").toBool(), r.value("reason").toString() == u"ok");
    }

    // inviteMember checks eligibility first. A refusal throws a fixed Turkish message rather than
    // the procedure's reason. Because the procedure answered, no invitations request is made:
    // neither the pending lookup nor an insert.
    void refusedInvitationCarriesTheMessage() {
        Fixture f;
        f.routes["POST /rest/v1/rpc/check_workspace_invitation_eligibility"] = [](const HttpRequest&) {
            return jsonAnswer("{'eligible':false,'reason':'already_member'}");
        };
        const auto error = errorOf(WorkspaceRepository(f.client).inviteMember(
            "x@y.z", "u-me", WorkspacePermissions::member(), "member", "w"));
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Bu kullanıcı davet edilemez."));
        }
        QCOMPARE(f.count("workspace_invitations"), 0); // nothing inserted
    }

    // The studio names of the user's invited workspaces are trimmed and searched with ilike. In
    // the pattern, % and _ are escaped with a backslash and * becomes _. A row whose joined
    // workspace is null is skipped. The results are then compared to the name literally, ignoring
    // case, so the wildcard match '100X Indie!' survives. The invited workspace itself is kept,
    // leaving only w-own to delete.
    void duplicateCleanupMatchesLiterally() {
        Fixture f;
        f.routes["GET /rest/v1/workspace_invitations"] = [](const HttpRequest&) {
            return jsonAnswer("[{'workspace_id':'w-inv','workspaces':{'studio_name':' 100% _Indie* '}},"
                              "{'workspace_id':'w-hidden','workspaces':null}]");
        };
        QString pattern;
        f.routes["GET /rest/v1/workspaces"] = [&](const HttpRequest& r) {
            pattern = filterOf(r, "studio_name");
            return jsonAnswer(
                "[{'id':'w-own','studio_name':'100% _indie*'},{'id':'w-like','studio_name':'100X Indie!'},"
                "{'id':'w-inv','studio_name':'100% _Indie*'}]");
        };
        QStringList deleted;
        f.routes["DELETE /rest/v1/workspaces"] = [&](const HttpRequest& r) {
            deleted << filterOf(r, "id");
            return jsonAnswer("[{'id':'x'}]");
        };
        QCoro::waitFor(AuthRepository(f.client).removeDuplicateWorkspaces("Me@Studio.io", "u-me"));
        QCOMPARE(pattern, QStringLiteral("ilike.100\\% \\_Indie_"));
        QCOMPARE(deleted, QStringList{"eq.w-own"});
    }

    // The pending-invitations procedure must return a JSON array. An object makes the call fail
    // with MalformedRowError, which errorOf captures and the test rethrows.
    void pendingInvitationsMustBeAList() {
        Fixture f;
        f.routes["POST /rest/v1/rpc/get_my_pending_invitations"] = [](const HttpRequest&) {
            return jsonAnswer("{'x':1}");
        };
        const auto error = errorOf(WorkspaceRepository(f.client).getMyPendingInvitations());
        QVERIFY_THROWS_EXCEPTION(MalformedRowError, std::rethrow_exception(error));
    }
};

// Runs the repository tests under a QCoreApplication; the .moc include is needed for the Q_OBJECT
// class declared in this file.
QTEST_GUILESS_MAIN(TstWorkspaceRepository)
#include "tst_workspace_repository.moc"
