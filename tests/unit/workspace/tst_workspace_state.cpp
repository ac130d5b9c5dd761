// The studio state and its controller over a scripted transport: the selection across
// accounts, the owner check when the list failed, reads while the backend cannot be
// reached, and what a resend sends.
#include "core/config/env_store.h"
#include "features/workspace/data/smtp_sender.h"
#include "features/workspace/presentation/workspace_action_controller.h"
#include "features/workspace/presentation/workspace_state.h"
#include <nv_test/wait.h>

#include <nv/backend/supabase_client.h>

#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>

using namespace nv;
using namespace nv::backend;

namespace {

// Builds a JSON response from test text, turning every single quote into a double quote so bodies
// can be written without escaping; for example {'id':'w1'} is sent as {"id":"w1"}.
HttpResponse answer(int status, QByteArray body) {
    HttpResponse r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    r.body = body.replace('\'', '"');
    return r;
}

// Answers by "METHOD /path"; `offline` makes every request fail like a dead network.
class ScriptedTransport final : public Transport {
public:
    // Keys are the method and the URL path only, such as "GET /rest/v1/workspace_members"; the
    // query string is not part of the key, so a handler that must tell calls apart reads the query
    // itself.
    QHash<QString, std::function<HttpResponse(const HttpRequest&)>> routes;
    // Each request is appended before the offline check, so failed offline calls are counted too.
    QList<HttpRequest> requests;
    bool offline = false;

    // Offline throws a connection error instead of answering. A request with no route gets a 500
    // with code XX000, so an unscripted call fails visibly rather than passing by chance.
    QCoro::Task<HttpResponse> send(HttpRequest request, Service service) override {
        requests.append(request);
        if (offline) throw BackendError(ErrorKind::Connection, service, QStringLiteral("Connection refused"));
        const QString key = QString::fromLatin1(request.method) + u' ' + request.url.path();
        if (routes.contains(key)) co_return routes[key](request);
        co_return answer(500, "{'code':'XX000','message':'no route'}");
    }
    // Rebuilds the same "METHOD /path" key as send and counts every recorded match, including
    // calls made while offline.
    int count(const QString& key) const {
        int n = 0;
        for (const auto& r : requests)
            if (QString::fromLatin1(r.method) + u' ' + r.url.path() == key) ++n;
        return n;
    }
};

// Stands in for mail delivery: it stores each message and reports it as sent with a "250 OK"
// report, without contacting any server.
class RecordingSmtp final : public SmtpSender {
public:
    QList<invitation_mail::MailMessage> sent;
    QCoro::Task<SmtpResult> send(invitation_mail::SmtpSettings, invitation_mail::MailMessage message,
                                 std::chrono::milliseconds) override {
        sent.append(message);
        SmtpResult r;
        r.kind = SmtpResult::Kind::Sent;
        r.report = QStringLiteral("250 OK");
        co_return r;
    }
};

// Builds a user from JSON holding only an id and an email, with no metadata.
User userOf(const QString& id, const QString& email) {
    return User::fromJson(QJsonObject{{"id", id}, {"email", email}});
}

// The user owns w1 and is only a member of w2. Tests expect w1, the first row, to be chosen when
// nothing is selected.
const char* kTwoStudios =
    "[{'role':'owner','workspaces':{'id':'w1','studio_name':'First','currency_code':'USD'}},"
    "{'role':'member','workspaces':{'id':'w2','studio_name':'Second','currency_code':'EUR'}}]";

struct Fixture {
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<RecordingSmtp> smtp = std::make_shared<RecordingSmtp>();
    // Starts empty and receives its client in the Fixture constructor.
    state::Value<std::shared_ptr<SupabaseClient>> client;
    // Starts signed in as u-me, so the studio list can load as soon as the state exists.
    state::Value<std::optional<User>> user{userOf("u-me", "me@studio.io")};
    config::EnvStore env;
    std::unique_ptr<WorkspaceState> workspace;
    std::unique_ptr<WorkspaceActionController> actions;

    // All routes and the SMTP environment are set before WorkspaceState is built, because tests
    // wait for the studio list without requesting it themselves.
    explicit Fixture(const char* studios = kTwoStudios) {
        ClientOptions o;
        o.transport = transport;
        o.sessionStore = std::make_shared<MemorySessionStore>();
        o.auth.autoRefreshToken = false;
        client.set(std::make_shared<SupabaseClient>(QUrl("http://backend.test"), "anon-key", o));
        const QByteArray list(studios);
        transport->routes["GET /rest/v1/workspace_members"] = [list](const HttpRequest&) {
            return answer(200, list);
        };
        transport->routes["POST /rest/v1/rpc/get_my_pending_invitations"] = [](const HttpRequest&) {
            return answer(200, "[]");
        };
        transport->routes["POST /rest/v1/rpc/get_workspace_members_with_emails"] = [](const HttpRequest&) {
            return answer(200, "[]");
        };
        transport->routes["GET /rest/v1/workspace_invitations"] = [](const HttpRequest&) {
            return answer(200, "[]");
        };
        // Supplies SMTP user, password and host, so a resend has mail settings to pass to the
        // recording sender.
        env.setForTesting(
            {{"SMTP_USER", "studio@mail.test"}, {"SMTP_PASS", "pw"}, {"SMTP_HOST", "mail.test"}});
        WorkspaceState::Options wo;
        wo.env = &env;
        wo.smtp = smtp;
        workspace = std::make_unique<WorkspaceState>(&client, &user, wo);
        actions = std::make_unique<WorkspaceActionController>(*workspace);
    }
    // Polls for up to 5000 ms until the studio list holds data, and returns false on timeout so
    // callers can QVERIFY it.
    bool waitForStudios() {
        return QTest::qWaitFor([&] { return workspace->userWorkspaces.peek().hasData(); }, 5000);
    }
    // Returns an empty string when there is no current workspace.
    QString currentId() const {
        const auto w = workspace->currentWorkspace.peek();
        return w ? w->id : QString();
    }
};

} // namespace

class TstWorkspaceState : public QObject {
    Q_OBJECT
private slots:
    void selectionEndsWithTheAccount_data() {
        QTest::addColumn<bool>("signOutFirst");
        QTest::newRow("sign-out, then the same account again") << true;
        QTest::newRow("another account at once") << false;
    }
    // After w2 is selected, any account change must clear the selection at once. Once the list
    // reloads, the current studio falls back to w1.
    void selectionEndsWithTheAccount() {
        QFETCH(bool, signOutFirst);
        Fixture f;
        QVERIFY(f.waitForStudios());
        f.workspace->selectWorkspace("w2");
        QCOMPARE(f.currentId(), QStringLiteral("w2"));
        if (signOutFirst) {
            f.user.set(std::nullopt);
            // Signing out clears both the selected id and the current workspace before the user
            // signs in again.
            QCOMPARE(f.workspace->selectedWorkspaceId.peek(), std::nullopt);
            QVERIFY(!f.workspace->currentWorkspace.peek());
            f.user.set(userOf("u-me", "me@studio.io"));
        } else {
            f.user.set(userOf("u-other", "other@studio.io"));
        }
        QCOMPARE(f.workspace->selectedWorkspaceId.peek(), std::nullopt);
        QVERIFY(f.waitForStudios());
        QCOMPARE(f.currentId(), QStringLiteral("w1")); // the first studio again
    }

    // A user value that changes only its metadata, with the same id, must not count as a new
    // account.
    void metadataChangeKeepsTheSelection() {
        Fixture f;
        QVERIFY(f.waitForStudios());
        f.workspace->selectWorkspace("w2");
        User renamed = userOf("u-me", "me@studio.io");
        renamed.userMetadata = QJsonObject{{"display_name", "New Name"}};
        // Raw JSON is updated as well, so the new value differs from the old one in both its
        // metadata and its raw data.
        renamed.raw.insert("user_metadata", renamed.userMetadata);
        f.user.set(renamed);
        QCOMPARE(f.workspace->selectedWorkspaceId.peek(), std::optional<QString>("w2"));
    }

    void ownerCheckAsksTheMembershipWhenTheListFailed_data() {
        QTest::addColumn<QString>("membership"); // the row's role; empty: no row
        QTest::addColumn<bool>("deleted");
        QTest::newRow("owner deletes") << "owner" << true;
        QTest::newRow("admin is refused") << "admin" << false;
        QTest::newRow("no membership is refused") << "" << false;
    }
    // The list request fails, so the owner check for w1 can rely only on the single membership
    // row.
    void ownerCheckAsksTheMembershipWhenTheListFailed() {
        QFETCH(QString, membership);
        QFETCH(bool, deleted);
        Fixture f;
        // The list fails; the membership row answers for one studio.
        f.transport->routes["GET /rest/v1/workspace_members"] = [membership](const HttpRequest& r) {
            const QUrlQuery q(r.url);
            // The membership lookup asks for select=role filtered by workspace_id=eq.w1 and
            // user_id=eq.u-me. Any other filter gets a 400, so a wrong filter cannot pass as a
            // refusal.
            if (q.queryItemValue("select") == "role") {
                if (q.queryItemValue("workspace_id") != "eq.w1" || q.queryItemValue("user_id") != "eq.u-me")
                    return answer(400, "{'message':'wrong filter'}");
                return answer(200,
                              membership.isEmpty() ? "[]" : ("[{'role':'" + membership.toUtf8() + "'}]"));
            }
            // Every other workspace_members query, including the list, answers 503.
            return answer(503, "{'message':'list unavailable'}");
        };
        f.transport->routes["DELETE /rest/v1/workspaces"] = [](const HttpRequest&) {
            return answer(200, "[{'id':'w1'}]");
        };
        // The refresh must leave the list in an error state, so the check cannot use a loaded
        // list.
        nv_test::wait(f.workspace->refreshUserWorkspaces());
        QVERIFY(f.workspace->userWorkspaces.peek().hasError());
        const bool ok = nv_test::wait(f.actions->deleteWorkspace("w1"));
        QCOMPARE(ok, deleted);
        // A DELETE is sent only for the owner row. An admin or a missing row is refused with
        // kOnlyOwnerDeletes and sends nothing.
        QCOMPARE(f.transport->count("DELETE /rest/v1/workspaces"), deleted ? 1 : 0);
        if (!deleted) QCOMPARE(f.actions->status.peek().error, WorkspaceActionController::kOnlyOwnerDeletes);
    }

    void ownerCheckUsesALoadedList() {
        Fixture f;
        QVERIFY(f.waitForStudios());
        // Clearing the log leaves only requests made by the delete call, so the check below sees
        // zero.
        f.transport->requests.clear();
        // The loaded list shows the role for w2 is member, so the refusal is decided locally.
        QVERIFY(!nv_test::wait(f.actions->deleteWorkspace("w2"))); // a member there
        QCOMPARE(f.transport->requests.size(), 0);                 // nothing asked, nothing sent
    }

    void unreachableBackendKeepsShownListsAndRetries() {
        Fixture f;
        QVERIFY(f.waitForStudios());
        f.transport->offline = true;
        // An offline refresh keeps the data already shown instead of replacing it with an error.
        nv_test::wait(f.workspace->refreshUserWorkspaces());
        // The studios shown stay; nothing turns into an error.
        QVERIFY(f.workspace->userWorkspaces.peek().hasData());
        QCOMPARE(f.currentId(), QStringLiteral("w1"));

        // A first read that fails offline is an error until the backend answers again.
        f.user.set(userOf("u-other", "other@studio.io"));
        QVERIFY(QTest::qWaitFor([&] { return f.workspace->userWorkspaces.peek().hasError(); }, 5000));
        QVERIFY(!f.workspace->currentWorkspace.peek());
        f.transport->offline = false;
        // Back online, retryReads reloads both the studio list and the pending invitations; both
        // waits below depend on it.
        f.workspace->retryReads();
        QVERIFY(f.waitForStudios());
        QCOMPARE(f.currentId(), QStringLiteral("w1"));
        QVERIFY(QTest::qWaitFor([&] { return f.workspace->myPendingInvitations.peek().hasData(); }, 5000));
    }

    void resendWhenTheExistenceCheckFailsSendsNothing() {
        Fixture f;
        QVERIFY(f.waitForStudios());
        // The existence check fails with a 500, so the resend must stop before either send path.
        f.transport->routes["POST /rest/v1/rpc/check_user_exists_by_email"] = [](const HttpRequest&) {
            return answer(500, "{'code':'XX000','message':'procedure failed'}");
        };
        WorkspaceInvitationModel invitation;
        invitation.id = "i1";
        invitation.email = "guest@x.io";
        QVERIFY(!nv_test::wait(f.actions->resendInvitation(invitation)));
        QVERIFY(f.smtp->sent.isEmpty());
        // Neither a mail nor an OTP request to the auth endpoint may follow a failed check.
        QCOMPARE(f.transport->count("POST /auth/v1/otp"), 0);
    }

    void resendWithoutNameOrEmailSignsAsATeammate() {
        Fixture f;
        // Set before the studios load, so the inviter has neither an email nor a display name.
        f.user.set(userOf("u-me", QString())); // an account without an e-mail, no profile name
        QVERIFY(f.waitForStudios());
        f.transport->routes["POST /rest/v1/rpc/check_user_exists_by_email"] = [](const HttpRequest&) {
            // The guest exists, so the invitation goes out as an SMTP mail.
            return answer(200, "true");
        };
        WorkspaceInvitationModel invitation;
        invitation.id = "i1";
        invitation.email = "guest@x.io";
        invitation.role = "admin";
        QVERIFY(nv_test::wait(f.actions->resendInvitation(invitation)));
        QCOMPARE(f.smtp->sent.size(), 1);
        const auto& mail = f.smtp->sent.first();
        QCOMPARE(mail.to, QStringLiteral("guest@x.io"));
        // With no name or email, the inviter is shown as "A studio teammate". "First" is the
        // studio name of w1, the default current studio.
        QCOMPARE(mail.subject,
                 QStringLiteral("NortaVale Invitation: A studio teammate invited you to join \"First\""));
        QVERIFY2(mail.text.contains("Invited by: A studio teammate (A studio teammate)"),
                 qPrintable(mail.text));
    }
};

QTEST_GUILESS_MAIN(TstWorkspaceState)
#include "tst_workspace_state.moc"
