/*
 * Builds the two-panel login and sign-up screen and drives it from a few fields: signUpMode_,
 * setPasswordMode_, the invitation's studio, e-mail and inviter, and the error text. Every change
 * to these ends in refresh(), which rewrites all titles, labels and visibility together.
 * Submissions are validated locally and then sent to LoginActions, whose friendly error text lands
 * in the error box. Start links are read after the first frame and again whenever the deep-link
 * notifier holds a new link. Invitation links switch the screen into invitation mode after the
 * backend is asked about the address.
 */
#include "login_screen.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"
#include "core/services/deep_link_notifier.h"
#include "core/services/start_link.h"
#include "core/widgets/app_logo.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/spinner_button.h"
#include "core/widgets/text_input.h"
#include "features/auth/presentation/screens/login_actions.h"
#include "features/auth/presentation/widgets/forgot_password_dialog.h"
#include "features/workspace/presentation/studio_dropdown_options_notifier.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <tuple>

namespace nv {

namespace {

// Wraps a studio name in double quotes for the invitation texts.
QString quoted(const QString& s) { return u'"' + s + u'"'; }

// A word-wrapped label, tagged with the optional textStyle and tone properties for styling.
QLabel* text(const QString& t, QWidget* parent, const char* textStyle = nullptr, const char* tone = nullptr) {
    auto* l = new QLabel(t, parent);
    l->setWordWrap(true);
    if (textStyle) l->setProperty("textStyle", textStyle);
    if (tone) l->setProperty("tone", tone);
    return l;
}

// A rounded box in one of the theme's callout tones with a leading icon; answers the
// box and its row.
std::pair<QFrame*, QHBoxLayout*> tintedBox(const QString& name, const char* callout, const QString& icon,
                                           QRgb iconColor, int iconSize, QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    box->setProperty("callout", callout);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    // Top-aligned so the icon stays beside the first line when the text wraps.
    row->addWidget(makeIconLabel(icon, colors::color(iconColor), iconSize, box), 0, Qt::AlignTop);
    return {box, row};
}

} // namespace

LoginScreen::LoginScreen(LoginActions& actions, DeepLinkNotifier& deepLink,
                         StudioDropdownOptionsNotifier* options, QWidget* parent)
    : QWidget(parent), actions_(actions), deepLink_(deepLink), options_(options) {
    setObjectName(QStringLiteral("loginScreen"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Kept in a member so resizeEvent can hide it.
    brand_ = buildBrandPanel();
    row->addWidget(brand_, 5);
    row->addWidget(buildFormPanel(), 6);

    // The spinner follows the actions' busy state. The isBusy() read below covers an operation
    // already running when the screen is built.
    connect(&actions_, &LoginActions::busyChanged, this, [this](bool busy) { submit_->setBusy(busy); });
    submit_->setBusy(actions_.isBusy());
    // Without an options notifier, the currency list is the built-in defaults and is never
    // refreshed.
    if (options_)
        connect(&options_->lists, &state::Observable::changed, this, &LoginScreen::refreshCurrencies);
    refreshCurrencies();
    // Labels are created empty; this first refresh() fills every text for the initial sign-in
    // mode.
    refresh();
    // The start link is read once, after the first frame; a link that arrives later
    // (clicked while the program runs) is read the same way.
    QTimer::singleShot(0, this, [this] { checkInitialDeepLink(); });
    connect(&deepLink_.link, &state::Observable::changed, this, [this] {
        // Only a present link is acted on; a change to no link is ignored.
        if (deepLink_.link.peek()) checkInitialDeepLink();
    });
}

QWidget* LoginScreen::buildBrandPanel() {
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("brandPanel"));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(56, 48, 56, 40);
    col->addWidget(new ContainerHeaderLogo(panel), 0, Qt::AlignLeft);
    col->addStretch(2);
    auto* headline = text(QStringLiteral("Bağımsız oyun stüdyoları için\nfinans yönetim merkezi."), panel);
    headline->setObjectName(QStringLiteral("brandHeadline"));
    col->addWidget(headline);
    col->addSpacing(16);
    auto* lead = text(QStringLiteral("Çoklu proje harcamalarını, tekrarlayan abonelikleri, gelirleri ve "
                                     "stüdyonuzun nakit akışını gerçek zamanlı takip edin."),
                      panel);
    lead->setObjectName(QStringLiteral("brandText"));
    col->addWidget(lead);
    col->addSpacing(32);
    const std::pair<const char*, const char*> features[] = {
        {"cloud_sync", "Gerçek zamanlı bulut senkronizasyonu"},
        {"pie_chart", "Otomatik genel gider ve abonelik maliyeti dağıtımı"},
        {"verified_user", "Güvenli makbuz ve fatura depolama"},
    };
    for (const auto& [icon, label] : features) {
        auto* line = new QHBoxLayout;
        line->setSpacing(14);
        auto* badge = new QFrame(panel);
        badge->setProperty("iconBadge", "onDark");
        badge->setFixedSize(36, 36);
        auto* bl = new QHBoxLayout(badge);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(
            makeIconLabel(QString::fromLatin1(icon), colors::color(colors::accentOnDark), 20, badge), 0,
            Qt::AlignCenter);
        line->addWidget(badge);
        auto* feature = text(QString::fromUtf8(label), panel);
        feature->setObjectName(QStringLiteral("brandFeature"));
        line->addWidget(feature, 1);
        col->addLayout(line);
        col->addSpacing(12);
    }
    col->addStretch(3);
    // The year is read from the current date when the panel is built.
    auto* footer = text(QStringLiteral("© %1 NortaVale. Bağımsız oyun geliştiricileri için geliştirildi.")
                            .arg(QDate::currentDate().year()),
                        panel);
    footer->setObjectName(QStringLiteral("brandFooter"));
    col->addWidget(footer);
    return panel;
}

LabeledField* LoginScreen::makeField(const QString& objectName, const QString& label, const QString& hint,
                                     QVBoxLayout* into) {
    auto* field = new LabeledField(label, new QLineEdit, this);
    field->lineEdit()->setObjectName(objectName);
    field->lineEdit()->setPlaceholderText(hint);
    // The error label is named after the edit plus "Error", e.g. "emailEditError".
    field->errorLabel()->setObjectName(objectName + QStringLiteral("Error"));
    into->addWidget(field);
    // Typing in any field clears the error box.
    connect(field->lineEdit(), &QLineEdit::textEdited, this, &LoginScreen::clearError);
    return field;
}

QWidget* LoginScreen::buildFormPanel() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("formPanel"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(24, 40, 24, 40);
    auto* form = new QWidget(page);
    // The form stays between 280 and 440 pixels wide. The equal stretches on both sides centre it,
    // and weight 100 lets it grow up to its maximum first.
    form->setMaximumWidth(440);
    form->setMinimumWidth(280);
    outer->addStretch(1);
    outer->addWidget(form, 100);
    outer->addStretch(1);
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    // Stretches above and below centre the form vertically when the page is taller than it.
    col->addStretch(1);
    // Build order is layout order. buildSubmit must come last, because it connects returnPressed
    // on fields the earlier steps create.
    buildHeading(col, form);
    buildModeTabs(col, form);
    buildInviteBox(col, form);
    buildErrorBox(col, form);
    buildSignUpFields(col, form);
    buildCredentialFields(col, form);
    buildSubmit(col, form);
    col->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

void LoginScreen::buildHeading(QVBoxLayout* col, QWidget* form) {
    title_ = text({}, form, "display");
    title_->setObjectName(QStringLiteral("loginTitle"));
    subtitle_ = text({}, form, "lead", "secondary");
    subtitle_->setObjectName(QStringLiteral("loginSubtitle"));
    col->addWidget(title_);
    col->addWidget(subtitle_);
    col->addSpacing(6);
}

// The mode switch: two tabs in a pill.
void LoginScreen::buildModeTabs(QVBoxLayout* col, QWidget* form) {
    auto* tabs = new QFrame(form);
    tabs->setObjectName(QStringLiteral("modeTabs"));
    tabs->setProperty("segmented", true);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(4, 4, 4, 4);
    tabRow->setSpacing(4);
    signInTab_ = new QPushButton(QStringLiteral("Giriş Yap"), tabs);
    signInTab_->setObjectName(QStringLiteral("signInTab"));
    // Text is set by refresh(), since it depends on setPasswordMode_.
    signUpTab_ = new QPushButton(tabs);
    signUpTab_->setObjectName(QStringLiteral("signUpTab"));
    // Clicks may toggle a tab's checked state, but setMode then calls refresh(), which sets both
    // tabs from signUpMode_.
    for (auto* b : {signInTab_, signUpTab_}) {
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        tabRow->addWidget(b, 1);
    }
    connect(signInTab_, &QPushButton::clicked, this, [this] { setMode(false); });
    connect(signUpTab_, &QPushButton::clicked, this, [this] { setMode(true); });
    col->addWidget(tabs);
}

void LoginScreen::buildInviteBox(QVBoxLayout* col, QWidget* form) {
    QHBoxLayout* row = nullptr;
    // Unpacks the pair into the member and the local row.
    std::tie(inviteBox_, row) =
        tintedBox(QStringLiteral("inviteBox"), "info", QStringLiteral("mail"), colors::primary, 22, form);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    inviteTitle_ = text({}, inviteBox_, "strong");
    inviteTitle_->setObjectName(QStringLiteral("inviteTitle"));
    inviteText_ = text({}, inviteBox_);
    inviteText_->setObjectName(QStringLiteral("inviteText"));
    texts->addWidget(inviteTitle_);
    texts->addWidget(inviteText_);
    row->addLayout(texts, 1);
    col->addWidget(inviteBox_);
}

void LoginScreen::buildErrorBox(QVBoxLayout* col, QWidget* form) {
    QHBoxLayout* row = nullptr;
    std::tie(errorBox_, row) = tintedBox(QStringLiteral("errorBox"), "danger",
                                         QStringLiteral("error_outline"), colors::danger, 20, form);
    // A narrower right margin leaves room for the close button.
    row->setContentsMargins(14, 10, 8, 10);
    errorText_ = text({}, errorBox_);
    errorText_->setObjectName(QStringLiteral("errorText"));
    row->addWidget(errorText_, 1);
    auto* close = new QPushButton(QStringLiteral("close"), errorBox_);
    close->setObjectName(QStringLiteral("errorClose"));
    close->setToolTip(QStringLiteral("Kapat"));
    close->setProperty("variant", "ghost");
    close->setProperty("tone", "danger");
    close->setFixedSize(28, 28);
    connect(close, &QPushButton::clicked, this, &LoginScreen::clearError);
    row->addWidget(close, 0, Qt::AlignTop);
    col->addWidget(errorBox_);
}

// Sign-up only: the display name, and the studio to create or the one invited to.
void LoginScreen::buildSignUpFields(QVBoxLayout* col, QWidget* form) {
    name_ = makeField(QStringLiteral("nameEdit"), QStringLiteral("Ad Soyad / Görünen Ad"),
                      QStringLiteral("Örn. Ayşe Örnek"), col);
    // Names are capitalised word by word as they are typed.
    capitalizeWords(name_->lineEdit());
    studio_ = makeField(QStringLiteral("studioEdit"), QStringLiteral("Stüdyo / Ekip Adı"),
                        QStringLiteral("Örn. Quietpine Games"), col);
    // Prefilled, so the studio-name check in validate passes unless the user clears the field.
    studio_->lineEdit()->setText(QStringLiteral("My Indie Studio"));

    currency_ = new OptionComboBox;
    currency_->setObjectName(QStringLiteral("currencyCombo"));
    // currencyCode_ holds the choice; the combo starts on it and updates it through valueChanged.
    currency_->setValue(currencyCode_);
    currencyBox_ = new LabeledField(QStringLiteral("Varsayılan Para Birimi"), currency_, form);
    connect(currency_, &OptionComboBox::valueChanged, this, [this](const QString& code) {
        clearError();
        currencyCode_ = code;
    });
    col->addWidget(currencyBox_);

    QHBoxLayout* row = nullptr;
    // Shown in place of the studio and currency fields when signing up through an invitation.
    std::tie(invitedStudioBox_, row) = tintedBox(QStringLiteral("invitedStudioBox"), "plain",
                                                 QStringLiteral("business"), colors::accent, 22, form);
    row->setContentsMargins(14, 10, 14, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(text(QStringLiteral("Katılacağınız Stüdyo"), invitedStudioBox_, "caption"));
    invitedStudioName_ = text({}, invitedStudioBox_, "subheading");
    invitedStudioName_->setObjectName(QStringLiteral("invitedStudioName"));
    texts->addWidget(invitedStudioName_);
    row->addLayout(texts, 1);
    auto* badge = new QLabel(QStringLiteral("Davetli"), invitedStudioBox_);
    badge->setObjectName(QStringLiteral("invitedBadge"));
    badge->setProperty("badge", "success");
    row->addWidget(badge);
    col->addWidget(invitedStudioBox_);
}

void LoginScreen::buildCredentialFields(QVBoxLayout* col, QWidget* form) {
    email_ = makeField(QStringLiteral("emailEdit"), QStringLiteral("E-posta Adresi"),
                       QStringLiteral("ornek@studyo.com"), col);
    email_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // Sits under the e-mail input and is shown only when the address came from an invitation.
    emailLock_ = new QWidget(email_);
    emailLock_->setObjectName(QStringLiteral("emailLock"));
    auto* lockRow = new QHBoxLayout(emailLock_);
    lockRow->setContentsMargins(2, 0, 0, 0);
    lockRow->setSpacing(6);
    lockRow->addWidget(
        makeIconLabel(QStringLiteral("lock"), colors::color(colors::textSecondary), 14, emailLock_));
    lockRow->addWidget(text(QStringLiteral("Davetli E-posta"), emailLock_, "caption"));
    lockRow->addStretch(1);
    email_->addBelowInput(emailLock_);

    // Label left empty: refresh() sets either the plain or the set-password wording.
    password_ = makeField(QStringLiteral("passwordEdit"), QString(), QStringLiteral("••••••••"), col);
    password_->label()->setObjectName(QStringLiteral("passwordLabel"));
    forgot_ = new QPushButton(QStringLiteral("Şifremi unuttum"), password_);
    forgot_->setObjectName(QStringLiteral("forgotLink"));
    forgot_->setProperty("variant", "link");
    forgot_->setCursor(Qt::PointingHandCursor);
    connect(forgot_, &QPushButton::clicked, this, &LoginScreen::showForgotPasswordDialog);
    password_->setTrailing(forgot_);
    addPasswordToggle(password_->lineEdit());

    repeat_ = makeField(QStringLiteral("repeatEdit"), QStringLiteral("Şifre Tekrarı"),
                        QStringLiteral("••••••••"), col);
    addPasswordToggle(repeat_->lineEdit());
    repeat_->setHint(QStringLiteral("İpucu: En az 8 karakter olmalı; harf ve rakam içermelidir."));
    Q_UNUSED(form);
}

void LoginScreen::buildSubmit(QVBoxLayout* col, QWidget* form) {
    col->addSpacing(6);
    submit_ = new SpinnerButton(QString(), form);
    submit_->setObjectName(QStringLiteral("submitButton"));
    submit_->setMinimumHeight(48);
    submit_->setDefault(true);
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    // Enter in any field clicks the button, so it goes through the same busy check in submit() as
    // a mouse click.
    for (LabeledField* f : {name_, studio_, email_, password_, repeat_})
        connect(f->lineEdit(), &QLineEdit::returnPressed, submit_, &QPushButton::click);
    col->addWidget(submit_);
}

// The check runs on every resize, and 760 pixels is the threshold for showing the brand panel.
void LoginScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Narrow windows give the whole width to the form.
    brand_->setVisible(width() >= 760);
}

void LoginScreen::refreshCurrencies() {
    // Only id and label are passed on; the two other entry members stay empty.
    const OptionList list = options_ ? options_->options(DropdownType::currency)
                                     : DefaultDropdownOptions::getDefaults(DropdownType::currency);
    QList<OptionEntry> entries;
    for (const auto& o : list) entries.append({o.id, o.label, {}, {}});
    // A code that is no longer offered stays selectable as a temporary entry.
    currency_->setOptions(entries);
}

void LoginScreen::refresh() {
    // Invitation mode is keyed on the studio being set. The e-mail lock depends separately on
    // invitationEmail_, and handleInviteDeepLink sets both.
    const bool invited = invitationStudio_.has_value();
    const QString s = invited ? quoted(*invitationStudio_) : QString();
    const QString inviter = invitedBy_.value_or(QString());
    if (!invited) {
        title_->setText(signUpMode_ ? QStringLiteral("Stüdyonuzu Kurun")
                                    : QStringLiteral("Tekrar Hoş Geldiniz"));
        subtitle_->setText(
            signUpMode_
                ? QStringLiteral("Harcama ve gelirlerinizi takip etmeye başlamak için stüdyonuzu oluşturun")
                : QStringLiteral("Stüdyo kontrol panelinize erişmek için giriş yapın"));
    } else {
        // Example: invited to "Ada" by "Can" while setting a password gives the title "Stüdyo
        // Daveti: Ada". The subtitle then begins "Can sizi "Ada" stüdyosuna davet etti."
        title_->setText(setPasswordMode_ ? QStringLiteral("Stüdyo Daveti: ") + *invitationStudio_
                                         : QStringLiteral("Hoş Geldiniz"));
        if (setPasswordMode_)
            subtitle_->setText(
                !inviter.isEmpty()
                    ? inviter + QStringLiteral(" sizi ") + s +
                          QStringLiteral(
                              " stüdyosuna davet etti. Katılmak için adınızı girin ve şifrenizi belirleyin.")
                    : s + QStringLiteral(" stüdyosuna katılmak için adınızı girin ve şifrenizi belirleyin."));
        else
            subtitle_->setText(
                !inviter.isEmpty()
                    ? inviter + QStringLiteral(" sizi ") + s +
                          QStringLiteral(" stüdyosuna davet etti. Katılmak için şifrenizle giriş yapın.")
                    : s + QStringLiteral(" stüdyosuna katılmak için lütfen şifrenizle giriş yapın."));
    }
    // Reads as setting a password and joining when the invited account has none yet.
    signUpTab_->setText(setPasswordMode_ ? QStringLiteral("Şifre Belirle ve Katıl")
                                         : QStringLiteral("Hesap Oluştur"));
    signInTab_->setChecked(!signUpMode_);
    signUpTab_->setChecked(signUpMode_);

    inviteBox_->setVisible(invited);
    if (invited) {
        inviteTitle_->setText(setPasswordMode_ ? QStringLiteral("Daveti Kabul Et ve Şifre Belirle")
                                               : QStringLiteral("Stüdyo Davetini Kabul Et"));
        inviteText_->setText(setPasswordMode_
                                 ? QStringLiteral("Hesabınız için şifrenizi belirledikten sonra ") + s +
                                       QStringLiteral(" stüdyosuna doğrudan katılmış olacaksınız.")
                                 : QStringLiteral("Mevcut şifrenizle giriş yaparak ") + s +
                                       QStringLiteral(" davetini kabul edebilirsiniz."));
    }
    // The box is shown exactly while an error text is set.
    errorBox_->setVisible(errorMessage_.has_value());
    errorText_->setText(errorMessage_.value_or(QString()));

    name_->setVisible(signUpMode_);
    // Studio name and currency are asked only when creating a new studio. An invited sign-up shows
    // the invited studio box instead.
    studio_->setVisible(signUpMode_ && !invited);
    currencyBox_->setVisible(signUpMode_ && !invited);
    invitedStudioBox_->setVisible(signUpMode_ && invited);
    invitedStudioName_->setText(invitationStudio_.value_or(QString()));

    const bool locked = invitationEmail_.has_value();
    QLineEdit* email = email_->lineEdit();
    email->setReadOnly(locked);
    AppTheme::setRole(email, "readOnlyShade", locked);
    emailLock_->setVisible(locked);
    // Added only while the edit has no actions, so repeated refreshes do not stack lock icons.
    // refresh() never removes the icon.
    if (locked && email->actions().isEmpty())
        email->addAction(materialIcon(QStringLiteral("lock"), colors::color(colors::textSecondary), 18),
                         QLineEdit::TrailingPosition);

    password_->label()->setText(setPasswordMode_ ? QStringLiteral("Hesap Şifresi Belirleyin")
                                                 : QStringLiteral("Şifre"));
    // Forgot-password appears only when signing in, and the repeat field only when signing up.
    forgot_->setVisible(!signUpMode_);
    repeat_->setVisible(signUpMode_);

    QString label;
    // Set-password mode is checked first and decides the label on its own, whatever signUpMode_
    // holds.
    if (setPasswordMode_) label = QStringLiteral("Hesabımı Oluştur ve Stüdyoya Katıl");
    else if (!invited)
        label = signUpMode_ ? QStringLiteral("Stüdyoyu Kur ve Başla") : QStringLiteral("Giriş Yap");
    else
        label = signUpMode_ ? QStringLiteral("Stüdyoya Katıl ve Başla")
                            : QStringLiteral("Giriş Yap ve Stüdyoya Katıl");
    submit_->setText(label);
}

void LoginScreen::setMode(bool signUp) {
    // Switching tabs drops both the error box and the field errors before the new layout shows.
    clearError();
    clearFieldErrors();
    signUpMode_ = signUp;
    refresh();
}

void LoginScreen::clearError() {
    // Returns early when there is nothing to clear, so each keystroke connected in makeField does
    // not rebuild the texts.
    if (!errorMessage_) return;
    errorMessage_.reset();
    refresh();
}

void LoginScreen::showError(const QString& t) {
    errorMessage_ = t;
    refresh();
}

void LoginScreen::clearFieldErrors() {
    for (LabeledField* f : {name_, studio_, email_, password_, repeat_}) f->clearError();
}

bool LoginScreen::validate() {
    clearFieldErrors();
    bool ok = true;
    // Every failing field gets its message, but focus goes only to the first failure in check
    // order.
    auto fail = [&](LabeledField* f, const QString& t) {
        f->setError(t);
        if (ok) f->lineEdit()->setFocus();
        ok = false;
    };
    if (signUpMode_) {
        const QString name = name_->lineEdit()->text().trimmed();
        if (name.isEmpty()) fail(name_, QStringLiteral("Lütfen adınızı veya görünen adınızı girin"));
        else if (name.size() < 2) fail(name_, QStringLiteral("İsim en az 2 karakter olmalıdır"));
        // A studio name is required only for a sign-up without an invitation.
        if (!invitationStudio_ && studio_->lineEdit()->text().trimmed().isEmpty())
            fail(studio_, QStringLiteral("Lütfen stüdyo adını girin"));
    }
    const QString email = email_->lineEdit()->text().trimmed();
    if (email.isEmpty()) fail(email_, QStringLiteral("Lütfen e-posta adresinizi girin"));
    else if (!email.contains(u'@')) fail(email_, QStringLiteral("Geçerli bir e-posta adresi girin"));
    const QString password = password_->lineEdit()->text();
    if (password.isEmpty()) fail(password_, QStringLiteral("Lütfen şifrenizi girin"));
    else if (signUpMode_ && password.size() < 8)
        fail(password_, QStringLiteral("Şifre en az 8 karakter olmalıdır"));
    if (signUpMode_) {
        const QString repeat = repeat_->lineEdit()->text();
        if (repeat.isEmpty()) fail(repeat_, QStringLiteral("Lütfen şifrenizi onaylayın"));
        else if (repeat != password) fail(repeat_, QStringLiteral("Şifreler eşleşmiyor"));
    }
    return ok;
}

QCoro::Task<> LoginScreen::submit() {
    // Ignores clicks and Enter presses while an operation runs.
    if (submit_->isBusy()) co_return;
    // Becomes null if the screen is deleted during the await, so the error is shown only on a live
    // screen.
    QPointer<LoginScreen> self(this);
    clearError();
    if (!validate()) co_return;
    const QString email = email_->lineEdit()->text().trimmed();
    const QString password = password_->lineEdit()->text();
    const QString studioName = studio_->lineEdit()->text().trimmed();
    const QString displayName = name_->lineEdit()->text().trimmed();
    LoginActions::Result result;
    if (signUpMode_) {
        if (password != repeat_->lineEdit()->text()) {
            showError(QStringLiteral(
                "Şifreler eşleşmiyor. Lütfen her iki alana da aynı şifreyi girdiğinizden emin olun."));
            co_return;
        }
        const bool invited = invitationStudio_.has_value();
        // Arguments are built before co_await: GCC 12 destroys temporaries of a
        // conditional expression inside a co_await twice.
        const QString name = displayName.isEmpty() ? QStringLiteral("Stüdyo Üyesi") : displayName;
        // Invited sign-ups send an empty studio name with isInvited true. Otherwise a blank studio
        // name falls back to a default.
        QString studio;
        if (!invited) studio = studioName.isEmpty() ? QStringLiteral("Stüdyom") : studioName;
        result = co_await actions_.signUp(currencyCode_, name, email, invited, password, studio);
    } else {
        result = co_await actions_.signIn(email, password);
    }
    // Success needs no handling here; the screen only reports failures.
    if (self && !result.ok) showError(result.error);
}

QCoro::Task<> LoginScreen::checkInitialDeepLink() {
    QPointer<LoginScreen> self(this);
    // Read from the notifier rather than passed in, so both the timer and the change signal act on
    // the current link.
    const std::optional<QString> raw = deepLink_.link.peek();
    StartLink link = classifyStartLink(raw);
    if (link.kind == StartLink::Kind::None) co_return;
    if (link.kind == StartLink::Kind::Invitation) {
        // Cleared before any await, so the invitation is handled once.
        deepLink_.clear();
        // A session in the invitation link proves the address: keep it for completing
        // the sign-up, but do not open the shell with it.
        if (link.carriesSession && !link.email.isEmpty()) actions_.holdInvitationSession(link.email, *raw);
        // Without an e-mail, the invitation link is dropped and the screen stays as it was.
        if (!link.email.isEmpty()) co_await handleInviteDeepLink(link.email, link.invitedBy, link.studio);
        co_return;
    }
    if (link.kind == StartLink::Kind::Authentication) {
        const auto result = co_await actions_.takeSessionFromLink(*raw);
        if (!self) co_return;
        if (result.ok) {
            // The link is cleared only after the session was taken and while the screen still
            // exists.
            deepLink_.clear();
            co_return;
        }
        qWarning().noquote() << "[DeepLink] Session recovery error: " + result.error;
        // Treated as a plain link below.
        const QUrlQuery query(link.url);
        link.email = QUrl::fromPercentEncoding(
            query.queryItemValue(QStringLiteral("email"), QUrl::FullyEncoded).toUtf8());
        // Sign-up is chosen when "signup" appears in the path or is the whole host.
        link.signup = link.url.path().contains(QLatin1String("signup")) ||
                      link.url.host().toLower() == QLatin1String("signup");
    }
    // A remaining link with an e-mail only prefills the field, and a sign-up link also opens the
    // sign-up tab.
    if (!link.email.isEmpty()) {
        email_->lineEdit()->setText(link.email);
        if (link.signup) setMode(true);
    }
}

QCoro::Task<> LoginScreen::handleInviteDeepLink(QString email, QString invitedBy, QString studio) {
    QPointer<LoginScreen> self(this);
    // The backend's answer picks the mode: with a password the invitee signs in, without one they
    // set a password on the sign-up tab.
    const QJsonObject status = co_await actions_.checkUserAuthStatus(email);
    if (!self) co_return;
    const QString statusStudio = status.value(QStringLiteral("studio_name")).toString();
    // A studio name from the backend overrides the one carried in the link.
    if (!statusStudio.isEmpty()) studio = statusStudio;
    email_->lineEdit()->setText(email);
    invitationStudio_ = studio;
    invitationEmail_ = email;
    // An empty inviter is stored as none, so refresh() picks the texts that name no inviter.
    invitedBy_ = invitedBy.isEmpty() ? std::nullopt : std::optional(invitedBy);
    const bool hasPassword = status.value(QStringLiteral("has_password")).toBool(false);
    // Set directly rather than through setMode, so the error box is left as it is and only field
    // errors are cleared.
    signUpMode_ = !hasPassword;
    setPasswordMode_ = !hasPassword;
    clearFieldErrors();
    refresh();
}

void LoginScreen::showForgotPasswordDialog() {
    // Starts with the typed e-mail, deletes itself when closed, and open() shows it window-modal
    // over the screen.
    auto* dialog = new ForgotPasswordDialog(actions_, email_->lineEdit()->text().trimmed(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace nv
