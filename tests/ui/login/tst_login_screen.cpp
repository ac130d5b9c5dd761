/*
 * Checks LoginScreen and ForgotPasswordDialog against a scripted LoginActions fake that logs each
 * call as a colon-joined string and answers with a preset Result or status object. Screen builds a
 * fake, a DeepLinkNotifier seeded with an optional start link and a shown LoginScreen. It then
 * waits for the initial deep-link check, so each case starts after the link is handled. Cases find
 * widgets by object name through child(), which aborts the run on a missing name. They compare
 * texts, visibility and the logged calls, and data-driven rows cover the sign-in, sign-up and
 * invitation variants.
 */
#include "core/services/deep_link_notifier.h"
#include "core/widgets/spinner_button.h"
#include "features/auth/presentation/screens/login_actions.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/auth/presentation/widgets/forgot_password_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace nv;

namespace {

// Records what the screen asks for and answers as told.
class FakeActions : public LoginActions {
public:
    // Answer of checkUserAuthStatus; the all-false default stands for an unknown e-mail, and
    // Screen replaces it only when given a non-empty object.
    QJsonObject status{{"exists", false}, {"has_password", false}, {"is_invited", false}};
    // Copied into the reply of every call that returns a Result, so a case sets a failure here
    // before pressing a button.
    Result next = Result::success();
    // One entry per call in call order, as the method tag followed by colon-separated arguments,
    // so a case can compare the whole string including trimmed or defaulted values.
    QStringList calls;
    // Set only by holdInvitationSession, which adds nothing to calls and ignores its second
    // argument.
    QString heldEmail;
    // Only read through isBusy; busy_state_disables_submit drives the screen by emitting
    // busyChanged instead.
    bool busy = false;

    bool isBusy() const override { return busy; }
    // Each coroutine logs first and then returns a copy of next without awaiting anything.
    QCoro::Task<Result> signIn(QString email, QString password) override {
        calls << "signIn:" + email + ":" + password;
        co_return Result(next);
    }
    QCoro::Task<Result> signUp(QString currency, QString name, QString email, bool invited, QString password,
                               QString studio) override {
        // invited is logged as the word invited or new, and an empty studio leaves a trailing
        // colon, which the invitation case expects.
        calls << QStringLiteral("signUp:%1:%2:%3:%4:%5:%6")
                     .arg(currency, name, email, invited ? "invited" : "new", password, studio);
        co_return Result(next);
    }
    QCoro::Task<QJsonObject> checkUserAuthStatus(QString email) override {
        calls << "status:" + email;
        co_return QJsonObject(status);
    }
    QCoro::Task<Result> sendPasswordResetOtp(QString email) override {
        calls << "otp:" + email;
        co_return Result(next);
    }
    QCoro::Task<Result> verifyRecoveryOtpAndSetNewPassword(QString email, QString pw, QString code) override {
        calls << "verify:" + email + ":" + pw + ":" + code;
        co_return Result(next);
    }
    QCoro::Task<Result> takeSessionFromLink(QString link) override {
        calls << "session:" + link;
        co_return Result(next);
    }
    void holdInvitationSession(QString email, QString) override { heldEmail = email; }
    // Logged so cases can count that sign-in after recovery happens exactly once.
    void signInAfterRecovery() override { calls << "signInAfterRecovery"; }
};

// Calls qFatal when no match exists, so a renamed widget stops the run naming it instead of
// failing later on a null pointer.
template <typename T>
T* child(QWidget* w, const char* name) {
    auto* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("missing child %s", name);
    return c;
}

// screen is declared last, so it is destroyed before the actions and link it was built from.
struct Screen {
    FakeActions actions;
    DeepLinkNotifier link;
    std::unique_ptr<LoginScreen> screen;

    // A non-empty status replaces the fake's answer. waitFor blocks until the initial link has
    // been handled, so the link state and logged calls are settled when construction returns.
    explicit Screen(std::optional<QString> start = std::nullopt, QJsonObject status = {}) : link(start) {
        if (!status.isEmpty()) actions.status = status;
        screen = std::make_unique<LoginScreen>(actions, link, nullptr);
        screen->resize(1280, 820);
        screen->show();
        QCoro::waitFor(screen->checkInitialDeepLink());
    }
    QString text(const char* name) { return child<QLabel>(screen.get(), name)->text(); }
    QPushButton* button(const char* name) { return child<QPushButton>(screen.get(), name); }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(screen.get(), name); }
    // Uses isVisibleTo the screen, so the result depends only on the screen's own show and hide
    // logic.
    bool visible(const char* name) { return child<QWidget>(screen.get(), name)->isVisibleTo(screen.get()); }
    // Returns the label's text only while it is shown, so a hidden label with stale text reads as
    // no error.
    QString fieldError(const char* name) {
        auto* l = child<QLabel>(screen.get(), name);
        return l->isVisibleTo(screen.get()) ? l->text() : QString();
    }
};

// The query carries an encoded @ and space; the cases expect the decoded e-mail in the read-only
// field.
const QString kInvite =
    "nortavale://invite?email=ayse%40brightmoss.io&studio=Brightmoss%20Interactive&invited_by=Can";

} // namespace

class TstLoginScreen : public QObject {
    Q_OBJECT
private slots:
    // Each row starts from an optional link, sets has_password in the status answer and optionally
    // presses the second tab, then lists the expected texts and visibility. Rows without a
    // password get a relabelled second tab and show the invited-studio box. With a password the
    // tab keeps its ordinary label, and only pressing it brings the box and the join button.
    void texts_for_every_case_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("hasPassword");
        QTest::addColumn<bool>("toSignUp"); // press the second tab afterwards
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("secondTab");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("inviteBox");
        QTest::addColumn<bool>("studioFields");
        QTest::addColumn<bool>("invitedStudioBox");
        QTest::newRow("sign-in") << "" << false << false << "Tekrar Hoş Geldiniz"
                                 << "Stüdyo kontrol panelinize erişmek için giriş yapın"
                                 << "Hesap Oluştur"
                                 << "Giriş Yap" << false << false << false;
        QTest::newRow("sign-up") << "" << false << true << "Stüdyonuzu Kurun"
                                 << "Harcama ve gelirlerinizi takip etmeye başlamak için stüdyonuzu oluşturun"
                                 << "Hesap Oluştur"
                                 << "Stüdyoyu Kur ve Başla" << false << true << false;
        QTest::newRow("invitation, set password")
            << kInvite << false << false << "Stüdyo Daveti: Brightmoss Interactive"
            << "Can sizi \"Brightmoss Interactive\" stüdyosuna davet etti. Katılmak için adınızı girin ve "
               "şifrenizi belirleyin."
            << "Şifre Belirle ve Katıl"
            << "Hesabımı Oluştur ve Stüdyoya Katıl" << true << false << true;
        QTest::newRow("invitation, existing account")
            << kInvite << true << false << "Hoş Geldiniz"
            << "Can sizi \"Brightmoss Interactive\" stüdyosuna davet etti. Katılmak için şifrenizle giriş "
               "yapın."
            << "Hesap Oluştur"
            << "Giriş Yap ve Stüdyoya Katıl" << true << false << false;
        QTest::newRow("invitation, existing account, sign-up tab")
            << kInvite << true << true << "Hoş Geldiniz"
            << "Can sizi \"Brightmoss Interactive\" stüdyosuna davet etti. Katılmak için şifrenizle giriş "
               "yapın."
            << "Hesap Oluştur"
            << "Stüdyoya Katıl ve Başla" << true << false << true;
        // Without invited_by the subtitle drops the inviter sentence and names only the studio.
        QTest::newRow("invitation without inviter")
            << "nortavale://invite?email=a%40b.co&studio=Foo" << false << false << "Stüdyo Daveti: Foo"
            << "\"Foo\" stüdyosuna katılmak için adınızı girin ve şifrenizi belirleyin."
            << "Şifre Belirle ve Katıl"
            << "Hesabımı Oluştur ve Stüdyoya Katıl" << true << false << true;
    }
    void texts_for_every_case() {
        QFETCH(QString, start);
        QFETCH(bool, hasPassword);
        QFETCH(bool, toSignUp);
        // The status marks the e-mail as existing and invited; only has_password differs between
        // rows.
        Screen s(start.isEmpty() ? std::nullopt : std::optional(start),
                 QJsonObject{{"exists", true}, {"has_password", hasPassword}, {"is_invited", true}});
        if (toSignUp) s.button("signUpTab")->click();
        QTEST(s.text("loginTitle"), "title");
        QTEST(s.text("loginSubtitle"), "subtitle");
        QTEST(s.button("signUpTab")->text(), "secondTab");
        QTEST(s.button("submitButton")->text(), "button");
        QTEST(s.visible("inviteBox"), "inviteBox");
        QTEST(s.visible("studioEdit"), "studioFields");
        QTEST(s.visible("currencyCombo"), "studioFields");
        QTEST(s.visible("invitedStudioBox"), "invitedStudioBox");
        // Rows with a link also check that the e-mail is fixed to the invited address.
        if (!start.isEmpty()) {
            QVERIFY(s.edit("emailEdit")->isReadOnly());
            QCOMPARE(s.edit("emailEdit")->text(),
                     QString(start.contains("ayse") ? "ayse@brightmoss.io" : "a@b.co"));
            QVERIFY(!s.link.link.get().has_value()); // the invitation link is consumed
        }
        // Follows the screen's actual mode rather than a row column: the forgot link shows exactly
        // when sign-up mode is off.
        QCOMPARE(s.visible("forgotLink"), !s.screen->signUpMode());
    }

    // The logged call shows a trimmed name, the default USD currency, the invited flag and an
    // empty studio argument.
    void invitation_sign_up_carries_flag_and_no_studio() {
        Screen s(kInvite);
        s.edit("nameEdit")->setText("  Ayşe Örnek ");
        s.edit("passwordEdit")->setText("supersecret");
        s.edit("repeatEdit")->setText("supersecret");
        s.button("submitButton")->click();
        QTRY_COMPARE(s.actions.calls.last(),
                     QString("signUp:USD:Ayşe Örnek:ayse@brightmoss.io:invited:supersecret:"));
    }

    // Errors appear only after a submit press. The first press breaks every sign-up rule and calls
    // nothing. The second fixes the password length but not the repeat, which gives the mismatch
    // text. A separate sign-in Screen then sends a seven-character password and a trimmed e-mail
    // without any length check.
    void field_rules_on_submit_only() {
        Screen s;
        s.button("signUpTab")->click();
        s.edit("studioEdit")->clear();
        s.edit("nameEdit")->setText("A");
        s.edit("emailEdit")->setText("not-an-address");
        s.edit("passwordEdit")->setText("1234567");
        QCOMPARE(s.fieldError("nameEditError"), QString()); // nothing before submitting
        s.button("submitButton")->click();
        QCOMPARE(s.fieldError("nameEditError"), QString("İsim en az 2 karakter olmalıdır"));
        QCOMPARE(s.fieldError("studioEditError"), QString("Lütfen stüdyo adını girin"));
        QCOMPARE(s.fieldError("emailEditError"), QString("Geçerli bir e-posta adresi girin"));
        QCOMPARE(s.fieldError("passwordEditError"), QString("Şifre en az 8 karakter olmalıdır"));
        QCOMPARE(s.fieldError("repeatEditError"), QString("Lütfen şifrenizi onaylayın"));
        QVERIFY(s.actions.calls.isEmpty());

        s.edit("repeatEdit")->setText("different1");
        s.edit("passwordEdit")->setText("12345678");
        s.button("submitButton")->click();
        QCOMPARE(s.fieldError("repeatEditError"), QString("Şifreler eşleşmiyor"));

        // Sign-in submits a seven-character password.
        Screen in;
        in.edit("emailEdit")->setText(" ada@studio.test ");
        in.edit("passwordEdit")->setText("1234567");
        in.button("submitButton")->click();
        QTRY_COMPARE(in.actions.calls.value(0), QString("signIn:ada@studio.test:1234567"));
    }

    // A failed Result's text appears in the error box, and a keystroke in the password field hides
    // it again.
    void failure_shows_friendly_text_and_typing_clears_it() {
        Screen s;
        s.actions.next = LoginActions::Result::failure("E-posta adresi veya şifre hatalı.");
        s.edit("emailEdit")->setText("ada@studio.test");
        s.edit("passwordEdit")->setText("wrong-password");
        s.button("submitButton")->click();
        QTRY_VERIFY(s.visible("errorBox"));
        QCOMPARE(s.text("errorText"), QString("E-posta adresi veya şifre hatalı."));
        QTest::keyClick(s.edit("passwordEdit"), Qt::Key_X);
        QVERIFY(!s.visible("errorBox"));
    }

    // Seven currencies, with USD selected first. setCurrentIndex alone does not emit activated, so
    // the signal is emitted by hand to stand for a user's pick. Index 2 holds TRY, and the
    // untouched studio field's default text is sent.
    void sign_up_defaults_and_currency() {
        Screen s;
        s.button("signUpTab")->click();
        auto* combo = child<QComboBox>(s.screen.get(), "currencyCombo");
        QCOMPARE(combo->count(), 7);
        QCOMPARE(combo->currentData().toString(), QString("USD"));
        combo->setCurrentIndex(2);
        emit combo->activated(2);
        s.edit("nameEdit")->setText("Can");
        s.edit("emailEdit")->setText("can@quietpine.games");
        s.edit("passwordEdit")->setText("12345678");
        s.edit("repeatEdit")->setText("12345678");
        s.button("submitButton")->click();
        QTRY_COMPARE(s.actions.calls.value(0),
                     QString("signUp:TRY:Can:can@quietpine.games:new:12345678:My Indie Studio"));
    }

    // Emits the fake's busyChanged directly: the submit spinner must turn busy and disabled, then
    // become enabled again.
    void busy_state_disables_submit() {
        Screen s;
        auto* submit = child<SpinnerButton>(s.screen.get(), "submitButton");
        emit s.actions.busyChanged(true);
        QVERIFY(submit->isBusy() && !submit->isEnabled());
        emit s.actions.busyChanged(false);
        QVERIFY(submit->isEnabled());
    }

    void start_links() {
        // A plain link fills the e-mail and switches to sign-up; the link stays.
        Screen plain(QString("nortavale://signup?email=new%40user.io"));
        QCOMPARE(plain.edit("emailEdit")->text(), QString("new@user.io"));
        QVERIFY(plain.screen->signUpMode());
        QVERIFY(plain.link.link.get().has_value());

        // An authentication link goes to the client and is cleared on success.
        Screen auth(QString("nortavale://callback#access_token=a.b.c&refresh_token=r&type=magiclink"));
        QVERIFY(auth.actions.calls.value(0).startsWith("session:"));
        QVERIFY(!auth.link.link.get().has_value());

        // An invitation that carries a session keeps it aside for the invited e-mail.
        Screen held(
            QString("nortavale://invite?email=ayse%40brightmoss.io&studio=B#access_token=a.b.c&type=invite"));
        QCOMPARE(held.actions.heldEmail, QString("ayse@brightmoss.io"));
        // Every logged entry is searched for a session call, since the held invitation token must
        // not be taken.
        QVERIFY(!held.actions.calls.join(',').contains("session:"));

        // Not a URI: nothing happens.
        Screen junk(QString("hello there"));
        QVERIFY(junk.actions.calls.isEmpty());
        QVERIFY(junk.link.link.get().has_value());
    }

    // An all-false status still opens the invitation in set-password mode with all fields and an
    // enabled submit. Switching to the sign-in tab leaves sign-up mode but keeps the
    // create-and-join button text.
    void all_false_status_still_gives_a_usable_invitation_form() {
        Screen s(kInvite); // the default fake answers all-false, as for an anonymous caller
        QVERIFY(s.screen->setPasswordMode());
        QVERIFY(s.visible("nameEdit") && s.visible("passwordEdit") && s.visible("repeatEdit"));
        QVERIFY(s.button("submitButton")->isEnabled());
        s.button("signInTab")->click(); // an existing account can still sign in
        QCOMPARE(s.button("submitButton")->text(), QString("Hesabımı Oluştur ve Stüdyoya Katıl"));
        QVERIFY(!s.screen->signUpMode());
    }

    // Walks both recovery steps. The e-mail is validated and trimmed before the code is sent, and
    // the code field accepts only up to six digits. A failed verification keeps the dialog open
    // past the close delay. Success disables the button and signs in once, only after the delayed
    // close.
    void recovery_dialog_steps() {
        FakeActions actions;
        ForgotPasswordDialog d(actions, "");
        d.show();
        auto* primary = child<QPushButton>(&d, "recoveryPrimary");
        auto message = [&] { return child<QLabel>(&d, "recoveryMessageText")->text(); };
        QCOMPARE(primary->text(), QString("Kodu Gönder"));
        primary->click();
        QCOMPARE(message(), QString("Lütfen geçerli bir e-posta adresi girin."));
        child<QLineEdit>(&d, "recoveryEmail")->setText(" ada@studio.test ");
        primary->click();
        QTRY_COMPARE(d.step(), 2);
        QCOMPARE(actions.calls.value(0), QString("otp:ada@studio.test"));
        QCOMPARE(message(), QString("6 haneli doğrulama kodu e-posta adresinize gönderildi!"));
        QCOMPARE(child<QLabel>(&d, "recoveryTitle")->text(), QString("Doğrulama Kodunu Girin"));
        QCOMPARE(primary->text(), QString("Şifreyi Güncelle ve Giriş Yap"));

        auto* code = child<QLineEdit>(&d, "recoveryCode");
        // The letter is dropped while typing, so five digits remain and the next press reports an
        // incomplete code.
        QTest::keyClicks(code, "12a345");
        QCOMPARE(code->text(), QString("12345")); // digits only
        primary->click();
        QCOMPARE(message(), QString("Lütfen 6 haneli kodu eksiksiz girin."));
        QTest::keyClicks(code, "69");
        QCOMPARE(code->text(), QString("123456")); // at most six
        child<QLineEdit>(&d, "recoveryPassword")->setText("short");
        primary->click();
        QCOMPARE(message(), QString("Yeni şifreniz en az 8 karakter olmalıdır."));

        actions.next = LoginActions::Result::failure(
            "Doğrulama kodu geçersiz veya süresi dolmuş. Lütfen yeni bir kod talep edin.");
        child<QLineEdit>(&d, "recoveryPassword")->setText("longenough");
        primary->click();
        QTRY_COMPARE(message(), actions.next.error);
        QVERIFY(d.isVisible());
        // Waiting past the close delay shows that a failure never schedules the close.
        QTest::qWait(ForgotPasswordDialog::kCloseDelayMs + 100);
        QVERIFY(d.isVisible());
        QVERIFY(!actions.calls.contains("signInAfterRecovery")); // a failure signs nobody in

        actions.next = LoginActions::Result::success();
        primary->click();
        QTRY_COMPARE(message(), QString("Şifreniz başarıyla güncellendi! Giriş yapılıyor..."));
        QCOMPARE(actions.calls.last(), QString("verify:ada@studio.test:longenough:123456"));
        QVERIFY(d.isVisible());
        QVERIFY(d.recovered());
        QVERIFY(!primary->isEnabled()); // the code is spent: no second verification
        // The success is seen first; signing in follows when the dialog closes after 900 ms.
        QTest::qWait(ForgotPasswordDialog::kCloseDelayMs / 2);
        QVERIFY(!actions.calls.contains("signInAfterRecovery"));
        // The timeout is well above the close delay, so a slow run still sees the dialog hide.
        QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 2000);
        QCOMPARE(actions.calls.count("signInAfterRecovery"), 1);
    }

    // Cancelling during the close delay hides the dialog and signs in at once.
    void recovery_closed_early_still_signs_in_once() {
        FakeActions actions;
        ForgotPasswordDialog d(actions, "ada@studio.test");
        d.show();
        child<QPushButton>(&d, "recoveryPrimary")->click();
        QTRY_COMPARE(d.step(), 2);
        child<QLineEdit>(&d, "recoveryCode")->setText("123456");
        child<QLineEdit>(&d, "recoveryPassword")->setText("longenough");
        child<QPushButton>(&d, "recoveryPrimary")->click();
        QTRY_VERIFY(d.recovered());
        // "Vazgeç" during the 900 ms: the password is already changed, so the sign-in follows.
        child<QPushButton>(&d, "recoveryCancel")->click();
        QVERIFY(!d.isVisible());
        QCOMPARE(actions.calls.count("signInAfterRecovery"), 1);
        // Waiting past the delay confirms the pending close does not call signInAfterRecovery a
        // second time.
        QTest::qWait(ForgotPasswordDialog::kCloseDelayMs + 100);
        QCOMPARE(actions.calls.count("signInAfterRecovery"), 1);
    }
};

// Creates the application object and runs each private slot as a test case.
QTEST_MAIN(TstLoginScreen)
#include "tst_login_screen.moc"
