// Shots of the login screen: sign-in, sign-up, invitation with password setting,
// and the recovery dialog, at 1280 px.
#include "shots.h"

#include "core/services/deep_link_notifier.h"
#include "features/auth/presentation/screens/login_actions.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/auth/presentation/widgets/forgot_password_dialog.h"

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace {

// Answers like a backend that knows one invited address without a password.
class DemoActions : public nv::LoginActions {
public:
    // Reports that no operation is in progress.
    bool isBusy() const override { return false; }
    // Every override finishes immediately with success and touches no network, so the screen's
    // submit paths complete at once.
    QCoro::Task<Result> signIn(QString, QString) override { co_return Result::success(); }
    QCoro::Task<Result> signUp(QString, QString, QString, bool, QString, QString) override {
        co_return Result::success();
    }
    // The reply ignores the email argument, so any address the screen looks up comes back as
    // existing, invited and without a password.
    QCoro::Task<QJsonObject> checkUserAuthStatus(QString) override {
        co_return QJsonObject{{"exists", true},
                              {"has_password", false},
                              {"is_invited", true},
                              {"studio_name", "Brightmoss Interactive"}};
    }
    QCoro::Task<Result> sendPasswordResetOtp(QString) override { co_return Result::success(); }
    QCoro::Task<Result> verifyRecoveryOtpAndSetNewPassword(QString, QString, QString) override {
        co_return Result::success();
    }
    QCoro::Task<Result> takeSessionFromLink(QString) override { co_return Result::success(); }
    // Does nothing; the two strings are dropped.
    void holdInvitationSession(QString, QString) override {}
};

// Keeps the screen's collaborators alive as long as the screen.
struct LoginShot : QWidget {
    DemoActions actions;
    nv::DeepLinkNotifier link;
    nv::LoginScreen* screen;
    // The screen receives references to actions and link, so both must be constructed before the
    // body runs; their declaration above the screen pointer guarantees that. An empty start means
    // the notifier holds no initial link.
    explicit LoginShot(std::optional<QString> start) : link(std::move(start)) {
        // Parented to the shot, so Qt deletes the screen together with it.
        screen = new nv::LoginScreen(actions, link, nullptr, this);
        resize(1280, 820);
        screen->resize(size());
    }
    // Keeps the screen filling the shot after any later resize.
    void resizeEvent(QResizeEvent*) override { screen->resize(size()); }
};

nv::shots::Registrar signIn("login_sign_in", [] {
    auto* w = new LoginShot(std::nullopt);
    // findChild looks the field up by object name and returns null if the name does not match,
    // which would crash the next call.
    w->screen->findChild<QLineEdit*>("emailEdit")->setText("ayse@quietpine.games");
    w->screen->findChild<QLineEdit*>("passwordEdit")->setText("correct-horse");
    return w;
});

nv::shots::Registrar signUp("login_sign_up", [] {
    auto* w = new LoginShot(std::nullopt);
    // The tab is clicked before the fields are filled, so the text lands on the screen in its
    // sign-up state.
    w->screen->findChild<QPushButton*>("signUpTab")->click();
    w->screen->findChild<QLineEdit*>("nameEdit")->setText("Ayşe Örnek");
    w->screen->findChild<QLineEdit*>("emailEdit")->setText("ayse@quietpine.games");
    return w;
});

nv::shots::Registrar invitation("login_invitation", [] {
    // The starting link carries the email, studio and inviter as percent-encoded query values.
    auto* w = new LoginShot(QStringLiteral(
        "nortavale://"
        "invite?email=deniz%40brightmoss.io&studio=Brightmoss%20Interactive&invited_by=Can%20Y%C4%B1lmaz"));
    // waitFor blocks until the coroutine completes, so the screen has finished handling the link
    // before the factory returns the widget.
    QCoro::waitFor(w->screen->checkInitialDeepLink());
    return w;
});

// The recovery dialog over the sign-in screen, drawn into one picture.
struct RecoveryShot : LoginShot {
    // Created without a parent, so it is a separate top-level window that the destructor deletes.
    nv::ForgotPasswordDialog* dialog;
    RecoveryShot() : LoginShot(std::nullopt) {
        dialog = new nv::ForgotPasswordDialog(actions, QStringLiteral("ayse@quietpine.games"), nullptr);
        dialog->primary(); // step 2 with the green message
        // Shrinks the dialog to its content size before it is grabbed.
        dialog->adjustSize();
    }
    ~RecoveryShot() override { delete dialog; }
    void paintEvent(QPaintEvent*) override {}
};

nv::shots::Registrar recovery("login_recovery", [] {
    auto* w = new RecoveryShot;
    // Compose: the screen dimmed, the dialog centred.
    auto* composite = new QWidget;
    composite->resize(w->size());
    // The shot is never returned, so it is deleted when the composite goes.
    QObject::connect(composite, &QObject::destroyed, [w] { delete w; });
    // The pause comes before both grabs, so both pictures show the state after it.
    nv::shots::settle(50);
    QPixmap base = w->grab();
    QPainter p(&base);
    // Alpha 140 of 255 darkens the screen by a little over half.
    p.fillRect(base.rect(), QColor(15, 23, 42, 140));
    const QPixmap d = w->dialog->grab();
    // Centres the dialog: for a 1280×820 base and a 480×400 dialog it lands at (400, 210).
    p.drawPixmap((base.width() - d.width()) / 2, (base.height() - d.height()) / 2, d);
    p.end();
    // The composite draws nothing itself; it carries the finished picture in its "nvShot"
    // property.
    composite->setProperty("nvShot", base);
    return composite;
});

} // namespace
