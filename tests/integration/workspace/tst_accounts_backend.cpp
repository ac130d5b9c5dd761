/*
 * Runs account and studio flows in order against the local backend, with an owner and an invitee
 * Actor shared by every slot. Each slot builds on what earlier ones left: the two studio ids, the
 * pending invitation, the invitee's membership and stored permissions. The owner signs up with a
 * studio, creates and edits a second, and invites a new address; the invitee finishes sign-up
 * through the mailed verify link, accepts, is refused management, then gets it, and leaves; the
 * owner deletes the second studio. The last three slots cover an invited sign-up with no link
 * session, password recovery by mailed code, and auth status for an anonymous caller.
 */
#include <nv_test/backend_fixture.h>

#include "features/auth/data/auth_repository.h"
#include "features/auth/domain/auth_errors.h"
#include "features/auth/presentation/auth_controller.h"
#include "features/auth/presentation/auth_state.h"
#include "features/workspace/data/invitation_email_service.h"
#include "features/workspace/data/workspace_repository.h"
#include "features/workspace/domain/invitation_email.h"
#include "features/workspace/presentation/workspace_action_controller.h"
#include "features/workspace/presentation/workspace_state.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

using namespace nv;
using namespace nv_test;
using namespace std::chrono_literals;

namespace {

// One signed-in person: a client of their own, the session values and the feature states.
struct Actor {
    // Each Actor has its own client, so the owner's and the invitee's sessions never share auth
    // state; clientValue hands that same pointer to the feature states.
    std::shared_ptr<backend::SupabaseClient> client = newClient();
    state::Value<std::shared_ptr<backend::SupabaseClient>> clientValue{client};
    // Holds nullopt until the auth client reports a session; the handler in the constructor keeps
    // it in step with every later change.
    state::Value<std::optional<backend::User>> user{std::nullopt};
    config::EnvStore env;
    std::unique_ptr<WorkspaceState> workspace;
    std::unique_ptr<WorkspaceActionController> controller;
    std::unique_ptr<AuthState> auth;

    Actor() {
        env.setForTesting({}); // no SMTP: invitations fall back to the backend's sign-in link
        // The auth state exists from construction, so sign-up and link-session flows can run
        // before startWorkspace has built any studio state.
        auth = std::make_unique<AuthState>(&clientValue, &user);
        // Sets user to the session's user on each auth change and back to nullopt when the session
        // is gone, so the states bound to user follow sign-in and sign-out.
        QObject::connect(&client->auth(), &backend::AuthClient::authStateChanged,
                         [this](const backend::AuthState& s) {
                             user.set(s.session ? std::optional(s.session->user) : std::nullopt);
                         });
    }
    // The controller reads the display name through the lambda at each call, so a profile loaded
    // after this point is still used.
    void startWorkspace() {
        WorkspaceState::Options o;
        o.env = &env;
        workspace = std::make_unique<WorkspaceState>(&clientValue, &user, o);
        controller =
            std::make_unique<WorkspaceActionController>(*workspace, [this] { return auth->displayName(); });
    }
    // Empty when nobody is signed in.
    QString id() const { return user.peek() ? user.peek()->id : QString(); }
    // Waits up to 10 s for the studio list to hold data; false on timeout. startWorkspace must
    // have run first, or workspace is null.
    bool waitStudios() {
        return QTest::qWaitFor([&] { return workspace->userWorkspaces.peek().hasData(); }, 10000);
    }
};

// One password for every seeded and signed-up account.
const QString kPassword = QStringLiteral("Str0ng-Passw0rd!");

// Returns the first verify link in the mail's text body, up to the next whitespace; empty when
// there is none, which makes the callers' contains checks fail.
QString verifyLinkIn(const QJsonObject& mail) {
    static const QRegularExpression re(QStringLiteral("(http\\S+/auth/v1/verify\\S+)"));
    return re.match(mail.value("text").toString()).captured(1);
}

} // namespace

class TstAccountsBackend : public QObject {
    Q_OBJECT

    // Created once the backend's address is known.
    std::unique_ptr<Actor> ownerActor;
    std::unique_ptr<Actor> inviteeActor;
    // Fresh addresses on each run keep reruns against the same backend from colliding with earlier
    // accounts.
    QString ownerEmail = uniqueEmail("owner");
    QString inviteeEmail = uniqueEmail("invitee");
    // Set by signUpWithNewStudio and selectionAfterCreate and read by later slots, so a slot run
    // on its own finds them empty.
    QString pixelId;
    QString secondId;

private slots:
    void initTestCase() {
        QVERIFY2(loadBackendEnv(), "NV_BACKEND_ENV must name the local backend's environment file");
        ownerActor = std::make_unique<Actor>();
        inviteeActor = std::make_unique<Actor>();
    }

    void signUpWithNewStudio() {
        AuthRepository repo(ownerActor->client);
        // The inputs are padded with spaces; the metadata checks below show that currency, name,
        // address and studio name come back trimmed. False marks a sign-up that is not invited.
        const auto res = wait(repo.signUp(" EUR ", " Owner Person ", "  " + ownerEmail + " ", false,
                                          kPassword, " Pixel Forge "));
        QVERIFY(res.user);
        const QJsonObject meta = res.user->userMetadata;
        QCOMPARE(meta.value("studio_name").toString(), QStringLiteral("Pixel Forge"));
        QCOMPARE(meta.value("currency_code").toString(), QStringLiteral("EUR"));
        QCOMPARE(meta.value("display_name").toString(), QStringLiteral("Owner Person"));
        // A sign-up that brings its own studio carries no has_invite.
        QVERIFY(!meta.contains("has_invite"));
        QVERIFY2(res.session, "the local backend confirms sign-ups at once");
        QCOMPARE(ownerActor->auth->currentUserProfile.get()->displayName, QStringLiteral("Owner Person"));

        ownerActor->startWorkspace();
        QVERIFY(ownerActor->waitStudios());
        const auto studios = *ownerActor->workspace->userWorkspaces.peek().value();
        QCOMPARE(studios.size(), 1);
        QCOMPARE(studios[0].studioName, QStringLiteral("Pixel Forge"));
        QCOMPARE(studios[0].currencyCode, QStringLiteral("EUR"));
        QVERIFY(studios[0].isOwner());
        QVERIFY(studios[0].canManage());
        // Later slots invite into this studio and check the selection against it.
        pixelId = studios[0].id;
        QCOMPARE(ownerActor->workspace->currentWorkspace.get()->id, pixelId);
    }

    void selectionAfterCreate() {
        // Creating a studio also selects it, as the currentWorkspace and selectedWorkspaceId
        // checks show.
        QVERIFY(wait(ownerActor->controller->createWorkspace(" usd ", " Second Studio ")));
        const auto current = ownerActor->workspace->currentWorkspace.get();
        QVERIFY(current);
        QCOMPARE(current->studioName, QStringLiteral("Second Studio"));
        QCOMPARE(current->currencyCode, QStringLiteral("usd")); // creation trims, does not upper-case
        secondId = current->id;
        QCOMPARE(ownerActor->workspace->selectedWorkspaceId.get(), std::optional(secondId));
        // Unlike creation, the update trims and upper-cases the currency: " gbp " is stored as
        // "GBP", with 1500.0 as the starting balance.
        QVERIFY(wait(ownerActor->controller->updateWorkspace(" gbp ", "Second Studio", secondId, 1500.0)));
        QCOMPARE(ownerActor->workspace->currentWorkspace.get()->currencyCode, QStringLiteral("GBP"));
        QCOMPARE(ownerActor->workspace->currentWorkspace.get()->startingBalance, 1500.0);
        // Switches back to the first studio so the invitations below go to it.
        ownerActor->workspace->selectWorkspace(pixelId);
        QCOMPARE(ownerActor->workspace->currentWorkspace.get()->id, pixelId);
    }

    void inviteNewAddress() {
        WorkspaceRepository repo(ownerActor->client);
        // The eligibility check ignores case: the upper-cased owner address is still reported as
        // self_invite. The default of true makes a missing "eligible" key fail the check.
        const auto self = wait(repo.checkInvitationEligibility(ownerEmail.toUpper(), pixelId));
        QCOMPARE(self.value("reason").toString(), QStringLiteral("self_invite"));
        QCOMPARE(self.value("eligible").toBool(true), false);

        // Records log lines from here on, so the test can see which mail path the invitation took.
        LogCapture log;
        QVERIFY(wait(
            ownerActor->controller->inviteMember(inviteeEmail, WorkspacePermissions::member(), "member")));
        QVERIFY2(log.has("[SUCCESS] [InvitationEmailService] Supabase invite sent to: " + inviteeEmail),
                 qPrintable(log.joined()));
        const auto invitations = *ownerActor->workspace->currentWorkspaceInvitations.peek().value();
        QCOMPARE(invitations.size(), 1);
        QCOMPARE(invitations[0].email, inviteeEmail);

        // The backend mailed its own sign-in link, leading into the application.
        const auto mails = waitForMails(inviteeEmail, 1);
        QCOMPARE(mails.size(), 1);
        QVERIFY(verifyLinkIn(mails[0]).contains("redirect_to=nortavale"));

        // A second invitation to the same address is refused while the first is pending, and the
        // eligibility check below still finds it through leading spaces and upper case.
        QVERIFY(!wait(
            ownerActor->controller->inviteMember(inviteeEmail, WorkspacePermissions::member(), "member")));
        QCOMPARE(ownerActor->controller->status.get().error,
                 QStringLiteral("Bu kullanıcıya zaten bekleyen bir davet gönderilmiş."));
        const auto again = wait(repo.checkInvitationEligibility("  " + inviteeEmail.toUpper(), pixelId));
        QCOMPARE(again.value("reason").toString(), QStringLiteral("already_invited"));
    }

    void invitedCompletionWithLinkSession() {
        const auto mails = mailsTo(inviteeEmail);
        QVERIFY(!mails.isEmpty());
        // The verify link answers with a redirect; its Location carries the session into the
        // application's own URL scheme.
        const Reply verify = http("GET", QUrl(verifyLinkIn(mails.last())));
        QVERIFY2(verify.status / 100 == 3, verify.body.constData());
        const QUrl landing(QString::fromUtf8(verify.location));
        QCOMPARE(landing.scheme(), QStringLiteral("nortavale"));
        // Keeps the session from the landing URL, which the invited sign-up below then uses.
        QVERIFY(inviteeActor->auth->keepInvitationLinkSession(landing));

        // An invited sign-up: the invite flag is true and the studio name is empty.
        QVERIFY2(wait(inviteeActor->auth->controller().signUp("USD", " Invited Person ", inviteeEmail, true,
                                                              kPassword, "")),
                 qPrintable(inviteeActor->auth->controller().status.get().error));
        QVERIFY(!inviteeActor->auth->invitationLinkSession.get()); // used up
        const auto me = inviteeActor->client->auth().currentUser();
        QVERIFY(me);
        QCOMPARE(me->email, inviteeEmail);
        QCOMPARE(me->userMetadata.value("display_name").toString(), QStringLiteral("Invited Person"));
        QCOMPARE(me->userMetadata.value("has_invite").toString(), QStringLiteral("true"));
        QCOMPARE(inviteeActor->auth->currentUserProfile.get()->displayName, QStringLiteral("Invited Person"));

        // The password works from another machine; the invited sign-up made no studio.
        auto other = newClient();
        // Signing in from a fresh client shows the password was stored on the account and does not
        // live only in this session.
        QVERIFY(wait(other->auth().signInWithPassword(inviteeEmail, kPassword)).session);
        QVERIFY(wait(WorkspaceRepository(inviteeActor->client).getUserWorkspaces(me->id)).isEmpty());
    }

    void acceptSelectsTheStudio() {
        inviteeActor->startWorkspace();
        QVERIFY(inviteeActor->waitStudios());
        // Nothing is selected until the invitation is accepted.
        QVERIFY(!inviteeActor->workspace->currentWorkspace.get()); // no membership yet
        QVERIFY(inviteeActor->workspace->currentWorkspaceMembers.get().value()->isEmpty());
        QVERIFY(QTest::qWaitFor(
            [&] { return inviteeActor->workspace->myPendingInvitations.peek().hasData(); }, 10000));
        const auto pending = *inviteeActor->workspace->myPendingInvitations.peek().value();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending[0].studioName, QStringLiteral("Pixel Forge"));
        QCOMPARE(pending[0].invitedByEmail, ownerEmail);

        // Accepting selects the invited studio with the member role and empties the pending list.
        QVERIFY(wait(
            inviteeActor->controller->acceptInvitation(pending[0].invitationId, pending[0].workspaceId)));
        QCOMPARE(inviteeActor->workspace->currentWorkspace.get()->id, pixelId);
        QCOMPARE(inviteeActor->workspace->currentWorkspace.get()->role, QStringLiteral("member"));
        QVERIFY(inviteeActor->workspace->myPendingInvitations.get().value()->isEmpty());

        // The owner sees both members named and addressed, straight from the procedure.
        wait(ownerActor->workspace->refreshCurrentWorkspaceMembers());
        const auto members = *ownerActor->workspace->currentWorkspaceMembers.peek().value();
        QCOMPARE(members.size(), 2);
        QStringList names, emails;
        for (const auto& m : members) {
            names << m.displayName;
            emails << m.email;
        }
        // All three lists are sorted because the test does not rely on the order in which members
        // come back.
        QStringList expected{inviteeEmail, ownerEmail};
        names.sort();
        emails.sort();
        expected.sort();
        QCOMPARE(names, (QStringList{"Invited Person", "Owner Person"}));
        QCOMPARE(emails, expected);

        const auto member =
            wait(WorkspaceRepository(ownerActor->client).checkInvitationEligibility(inviteeEmail, pixelId));
        QCOMPARE(member.value("reason").toString(), QStringLiteral("already_member"));
    }

    void refusalsWithoutRights() {
        LogCapture log;
        const QString outsider = uniqueEmail("outsider");
        // The invitee has only member permissions, so the controller refuses each action with its
        // own message; the log check below shows no invitation mail was attempted.
        QVERIFY(!wait(
            inviteeActor->controller->inviteMember(outsider, WorkspacePermissions::member(), "member")));
        QCOMPARE(inviteeActor->controller->status.get().error,
                 QStringLiteral("You do not have permission to manage the team."));
        QVERIFY(!wait(inviteeActor->controller->deleteWorkspace(pixelId)));
        QCOMPARE(inviteeActor->controller->status.get().error,
                 QStringLiteral("Only the studio owner can delete the studio."));
        QVERIFY(!wait(inviteeActor->controller->cancelInvitation("00000000-0000-0000-0000-000000000000")));
        QCOMPARE(inviteeActor->controller->status.get().error,
                 QStringLiteral("You do not have permission to manage the team."));
        QVERIFY(!log.has("[INFO] [InvitationEmailService]"));
        wait(ownerActor->workspace->refreshCurrentWorkspaceInvitations());
        for (const auto& i : *ownerActor->workspace->currentWorkspaceInvitations.peek().value())
            QVERIFY(i.email != outsider);

        // Writes the backend refuses are failures, not silent successes.
        bool refused = false;
        // Calls the repository directly, past the controller's own checks, so the backend's
        // refusal is what is tested; it must throw BackendError.
        try {
            wait(WorkspaceRepository(inviteeActor->client)
                     .updateWorkspace("USD", std::nullopt, "Taken Over", pixelId));
        } catch (const backend::BackendError&) {
            refused = true;
        }
        QVERIFY(refused);
        wait(ownerActor->workspace->refreshUserWorkspaces());
        QCOMPARE(ownerActor->workspace->currentWorkspace.get()->studioName, QStringLiteral("Pixel Forge"));

        // The owner's own row may be neither demoted nor removed; the controller reports an error
        // for each attempt.
        QString ownerRow;
        for (const auto& m : *ownerActor->workspace->currentWorkspaceMembers.peek().value())
            if (m.role == u"owner") ownerRow = m.id;
        QVERIFY(!ownerRow.isEmpty());
        QVERIFY(!wait(
            ownerActor->controller->updateMemberRole(ownerRow, "member", WorkspacePermissions::member())));
        QVERIFY(!ownerActor->controller->status.get().error.isEmpty());
        QVERIFY(!wait(ownerActor->controller->removeMember(ownerRow)));
    }

    void storedPermissionsTakeEffect() {
        QString inviteeRow;
        for (const auto& m : *ownerActor->workspace->currentWorkspaceMembers.peek().value())
            if (m.userId == inviteeActor->id()) inviteeRow = m.id;
        QVERIFY(!inviteeRow.isEmpty());
        // Takes the member preset and turns on only manageTeam.
        const auto perms = WorkspacePermissions::member().copyWith({.manageTeam = true});
        QVERIFY2(wait(ownerActor->controller->updateMemberRole(inviteeRow, "member", perms)),
                 qPrintable(ownerActor->controller->status.get().error));
        // The invitee refreshes so that currentWorkspace reflects the permissions now stored.
        wait(inviteeActor->workspace->refreshUserWorkspaces());
        QVERIFY(inviteeActor->workspace->currentWorkspace.get()->canManage());
        // …and the database agrees: the member may now invite.
        QVERIFY2(wait(inviteeActor->controller->inviteMember(uniqueEmail("by-member"),
                                                             WorkspacePermissions::readOnly(), "viewer")),
                 qPrintable(inviteeActor->controller->status.get().error));
    }

    void leaveAndDeleteClearTheSelection() {
        // Leaving clears the invitee's selection, current studio and member list.
        QVERIFY(wait(inviteeActor->controller->leaveWorkspace(inviteeActor->id(), pixelId)));
        QCOMPARE(inviteeActor->workspace->selectedWorkspaceId.get(), std::optional<QString>());
        QVERIFY(!inviteeActor->workspace->currentWorkspace.get());
        QVERIFY(inviteeActor->workspace->currentWorkspaceMembers.get().value()->isEmpty());

        // After the selected studio is deleted the selection is cleared, and the checks below show
        // currentWorkspace falling back to the remaining studio.
        ownerActor->workspace->selectWorkspace(secondId);
        // The invitee already left this studio a few lines above.
        QVERIFY(!wait(
            inviteeActor->controller->leaveWorkspace(inviteeActor->id(), pixelId))); // nothing left to leave
        QVERIFY(wait(ownerActor->controller->deleteWorkspace(secondId)));
        QCOMPARE(ownerActor->workspace->selectedWorkspaceId.get(), std::optional<QString>());
        QCOMPARE(ownerActor->workspace->currentWorkspace.get()->id, pixelId);
        QCOMPARE(ownerActor->workspace->userWorkspaces.get().value()->size(), 1);
        QVERIFY(!wait(ownerActor->controller->deleteWorkspace(secondId))); // already gone
    }

    void invitedCompletionWithoutLinkSession() {
        const QString address = uniqueEmail("nolink");
        // An existing account with no password and has_invite set, which the invitation then finds
        // as an existing user.
        QVERIFY(!seedUser(address, QString(), QJsonObject{{"has_invite", "true"}}).isEmpty());
        LogCapture log;
        QVERIFY(
            wait(ownerActor->controller->inviteMember(address, WorkspacePermissions::member(), "member")));
        // An existing account and no SMTP: no e-mail, the invitation still stands.
        QVERIFY(log.has("[WARN] [InvitationEmailService] Recipient " + address + " is an existing user"));
        QVERIFY(mailsTo(address).isEmpty());

        Actor stranger;
        // An invited sign-up for an address that already has an account is refused with
        // InviteVerificationSentError, and no session is left behind.
        QVERIFY(!wait(stranger.auth->controller().signUp("USD", "Someone", address, true, kPassword, "")));
        QCOMPARE(friendlyAuthErrorMessage(stranger.auth->controller().lastError()),
                 InviteVerificationSentError::kText);
        QVERIFY(!stranger.client->auth().currentSession());
        // The account was not touched: the password does not work…
        bool refused = false;
        try {
            wait(newClient()->auth().signInWithPassword(address, kPassword));
        } catch (const backend::BackendError& e) {
            // Counts as refused only for invalid_credentials; any other backend error leaves it
            // false.
            refused = e.code() == u"invalid_credentials";
        }
        QVERIFY(refused);
        // …and its owner got a one-time sign-in link that leads to the invitation.
        const auto mails = waitForMails(address, 1);
        QCOMPARE(mails.size(), 1);
        QVERIFY(verifyLinkIn(mails[0]).contains("redirect_to=nortavale"));
    }

    void recoveryWithEmailedCode() {
        Actor person;
        AuthRepository repo(person.client);
        wait(repo.sendPasswordResetOtp("  " + ownerEmail));
        const auto mails = waitForMails(ownerEmail, 1);
        QVERIFY(!mails.isEmpty());
        // Takes the first standalone six-digit group in the newest mail's text.
        const auto code =
            QRegularExpression("\\b(\\d{6})\\b").match(mails.last().value("text").toString()).captured(1);
        QCOMPARE(code.size(), 6);
        const QString newPassword = QStringLiteral("An0ther-Secret!");
        // The code is padded with spaces to show it is trimmed before verification.
        const backend::Session recovered =
            wait(repo.verifyRecoveryOtpAndSetNewPassword(ownerEmail, newPassword, " " + code + " "));
        // The password is set while nobody is signed in yet; adopting the session signs in.
        QVERIFY(!person.client->auth().currentSession());
        QVERIFY(wait(newClient()->auth().signInWithPassword(ownerEmail, newPassword)).session);
        wait(repo.adoptRecoveredSession(recovered));
        // The address is compared lower-cased, as the backend returns it.
        QCOMPARE(person.client->auth().currentSession()->user.email, ownerEmail.toLower());
    }

    void authStatusForAnonymousCallers() {
        // A fresh client with no session makes this an anonymous call.
        AuthRepository repo(newClient());
        const auto unknown = wait(repo.checkUserAuthStatus(uniqueEmail("nobody")));
        // The default of true makes a missing key fail the check.
        QCOMPARE(unknown.value("exists").toBool(true), false);
        QCOMPARE(unknown.value("is_invited").toBool(true), false);
    }
};

// QtTest runs the private slots in the order they are declared, which the shared state above
// depends on.
QTEST_GUILESS_MAIN(TstAccountsBackend)
#include "tst_accounts_backend.moc"
