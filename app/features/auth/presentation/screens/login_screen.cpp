#include "login_screen.h"

#include "core/config/app_theme.h"
#include "core/services/deep_link_notifier.h"
#include "core/services/start_link.h"
#include "core/widgets/app_logo.h"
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

QString quoted(const QString& s) { return u'"' + s + u'"'; }

QLabel* text(const QString& t, const QString& css, QWidget* parent) {
    auto* l = new QLabel(t, parent);
    l->setWordWrap(true);
    l->setStyleSheet(css);
    return l;
}

// A rounded box in a tint with a leading icon; answers the box and its row.
std::pair<QFrame*, QHBoxLayout*> tintedBox(const QString& name, const char* background, const char* border,
                                           const QString& icon, QRgb iconColor, int iconSize,
                                           QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }"
                                      "#%1 QLabel { background: transparent; }")
                           .arg(name, QLatin1String(background), QLatin1String(border)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(makeIconLabel(icon, QColor(iconColor), iconSize, box), 0, Qt::AlignTop);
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
    brand_ = buildBrandPanel();
    row->addWidget(brand_, 5);
    row->addWidget(buildFormPanel(), 6);

    connect(&actions_, &LoginActions::busyChanged, this, [this](bool busy) { submit_->setBusy(busy); });
    submit_->setBusy(actions_.isBusy());
    if (options_)
        connect(&options_->lists, &state::Observable::changed, this, &LoginScreen::refreshCurrencies);
    refreshCurrencies();
    refresh();
    // The start link is read once, after the first frame; a link that arrives later
    // (clicked while the program runs) is read the same way.
    QTimer::singleShot(0, this, [this] { checkInitialDeepLink(); });
    connect(&deepLink_.link, &state::Observable::changed, this, [this] {
        if (deepLink_.link.peek()) checkInitialDeepLink();
    });
}

QWidget* LoginScreen::buildBrandPanel() {
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("brandPanel"));
    panel->setStyleSheet(QStringLiteral(
        "#brandPanel { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #0F172A, stop:1 #111827); }"
        "#brandPanel QLabel { background: transparent; }"));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(56, 48, 56, 40);
    col->addWidget(new ContainerHeaderLogo(panel), 0, Qt::AlignLeft);
    col->addStretch(2);
    col->addWidget(text(QStringLiteral("Bağımsız oyun stüdyoları için\nfinans yönetim merkezi."),
                        QStringLiteral("color: white; font-size: 30px; font-weight: 700;"),
                        panel));
    col->addSpacing(16);
    col->addWidget(text(QStringLiteral("Çoklu proje harcamalarını, tekrarlayan abonelikleri, gelirleri ve "
                                       "stüdyonuzun nakit akışını gerçek zamanlı takip edin."),
                        QStringLiteral("color: #94A3B8; font-size: 16px;"), panel));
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
        badge->setFixedSize(36, 36);
        badge->setStyleSheet(QStringLiteral("background: rgba(99,102,241,0.16); border-radius: 10px;"));
        auto* bl = new QHBoxLayout(badge);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(makeIconLabel(QString::fromLatin1(icon), QColor(0xA5B4FC), 20, badge), 0, Qt::AlignCenter);
        line->addWidget(badge);
        line->addWidget(text(QString::fromUtf8(label), QStringLiteral("color: #E2E8F0; font-size: 15px;"), panel), 1);
        col->addLayout(line);
        col->addSpacing(12);
    }
    col->addStretch(3);
    col->addWidget(text(QStringLiteral("© %1 NortaVale. Bağımsız oyun geliştiricileri için geliştirildi.")
                            .arg(QDate::currentDate().year()),
                        QStringLiteral("color: #64748B; font-size: 12px;"), panel));
    return panel;
}

LoginScreen::Field LoginScreen::makeField(const QString& objectName, const QString& label,
                                          const QString& hint, QVBoxLayout* into) {
    Field f;
    f.box = new QWidget(this);
    auto* col = new QVBoxLayout(f.box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    f.label = new QLabel(label, f.box);
    f.label->setStyleSheet(QStringLiteral("font-weight: 600; color: #334155;"));
    f.edit = new QLineEdit(f.box);
    f.edit->setObjectName(objectName);
    f.edit->setPlaceholderText(hint);
    f.error = new QLabel(f.box);
    f.error->setObjectName(objectName + QStringLiteral("Error"));
    f.error->setProperty("fieldError", true);
    f.error->hide();
    col->addWidget(f.label);
    col->addWidget(f.edit);
    col->addWidget(f.error);
    into->addWidget(f.box);
    // Typing in any field clears the error box.
    connect(f.edit, &QLineEdit::textEdited, this, &LoginScreen::clearError);
    return f;
}

QWidget* LoginScreen::buildFormPanel() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("formPanel"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("#formPanel, #formPanel > QWidget > QWidget { background: #F8FAFC; }"));
    auto* page = new QWidget(scroll);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(24, 40, 24, 40);
    auto* form = new QWidget(page);
    form->setMaximumWidth(440);
    form->setMinimumWidth(280);
    outer->addStretch(1);
    outer->addWidget(form, 100);
    outer->addStretch(1);
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    col->addStretch(1);

    title_ = new QLabel(form);
    title_->setObjectName(QStringLiteral("loginTitle"));
    title_->setWordWrap(true);
    title_->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: 700; color: #0F172A;"));
    subtitle_ = new QLabel(form);
    subtitle_->setObjectName(QStringLiteral("loginSubtitle"));
    subtitle_->setWordWrap(true);
    subtitle_->setStyleSheet(QStringLiteral("color: #64748B; font-size: 15px;"));
    col->addWidget(title_);
    col->addWidget(subtitle_);
    col->addSpacing(6);

    // Mode switch: two tabs in a pill.
    auto* tabs = new QFrame(form);
    tabs->setObjectName(QStringLiteral("modeTabs"));
    tabs->setStyleSheet(QStringLiteral(
        "#modeTabs { background: #E2E8F0; border-radius: 12px; }"
        "#modeTabs QPushButton { background: transparent; color: #64748B; border: none; border-radius: 9px;"
        " padding: 9px 12px; font-size: 14px; font-weight: 600; }"
        "#modeTabs QPushButton:checked { background: white; color: #0F172A; }"
        "#modeTabs QPushButton:focus { border: 2px solid #A5B4FC; padding: 7px 10px; }"));
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(4, 4, 4, 4);
    tabRow->setSpacing(4);
    signInTab_ = new QPushButton(QStringLiteral("Giriş Yap"), tabs);
    signInTab_->setObjectName(QStringLiteral("signInTab"));
    signUpTab_ = new QPushButton(tabs);
    signUpTab_->setObjectName(QStringLiteral("signUpTab"));
    for (auto* b : {signInTab_, signUpTab_}) {
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        tabRow->addWidget(b, 1);
    }
    connect(signInTab_, &QPushButton::clicked, this, [this] { setMode(false); });
    connect(signUpTab_, &QPushButton::clicked, this, [this] { setMode(true); });
    col->addWidget(tabs);

    // Invitation box.
    QHBoxLayout* ib = nullptr;
    std::tie(inviteBox_, ib) = tintedBox(QStringLiteral("inviteBox"), "#EEF2FF", "#C7D2FE",
                                         QStringLiteral("mail"), 0x4F46E5, 22, form);
    auto* ibText = new QVBoxLayout;
    ibText->setSpacing(2);
    inviteTitle_ = text({}, QStringLiteral("font-weight: 700; color: #3730A3;"), inviteBox_);
    inviteTitle_->setObjectName(QStringLiteral("inviteTitle"));
    inviteText_ = text({}, QStringLiteral("color: #4338CA;"), inviteBox_);
    inviteText_->setObjectName(QStringLiteral("inviteText"));
    ibText->addWidget(inviteTitle_);
    ibText->addWidget(inviteText_);
    ib->addLayout(ibText, 1);
    col->addWidget(inviteBox_);

    // Error box.
    QHBoxLayout* eb = nullptr;
    std::tie(errorBox_, eb) = tintedBox(QStringLiteral("errorBox"), "#FEF2F2", "#FECACA",
                                        QStringLiteral("error_outline"), 0xDC2626, 20, form);
    eb->setContentsMargins(14, 10, 8, 10);
    errorText_ = text({}, QStringLiteral("color: #B91C1C;"), errorBox_);
    errorText_->setObjectName(QStringLiteral("errorText"));
    eb->addWidget(errorText_, 1);
    auto* close = new QPushButton(QStringLiteral("close"), errorBox_);
    close->setObjectName(QStringLiteral("errorClose"));
    close->setToolTip(QStringLiteral("Kapat"));
    close->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #B91C1C; font-family: 'Material Icons';"
                                        " font-size: 18px; padding: 2px; border-radius: 6px; }"
                                        "QPushButton:hover { background: #FEE2E2; }"));
    connect(close, &QPushButton::clicked, this, &LoginScreen::clearError);
    eb->addWidget(close, 0, Qt::AlignTop);
    col->addWidget(errorBox_);

    name_ = makeField(QStringLiteral("nameEdit"), QStringLiteral("Ad Soyad / Görünen Ad"),
                      QStringLiteral("Örn. Ayşe Örnek"), col);
    capitalizeWords(name_.edit);
    studio_ = makeField(QStringLiteral("studioEdit"), QStringLiteral("Stüdyo / Ekip Adı"),
                        QStringLiteral("Örn. Quietpine Games"), col);
    studio_.edit->setText(QStringLiteral("My Indie Studio"));

    currencyBox_ = new QWidget(form);
    auto* cb = new QVBoxLayout(currencyBox_);
    cb->setContentsMargins(0, 0, 0, 0);
    cb->setSpacing(6);
    auto* cl = new QLabel(QStringLiteral("Varsayılan Para Birimi"), currencyBox_);
    cl->setStyleSheet(QStringLiteral("font-weight: 600; color: #334155;"));
    currency_ = new QComboBox(currencyBox_);
    currency_->setObjectName(QStringLiteral("currencyCombo"));
    cb->addWidget(cl);
    cb->addWidget(currency_);
    connect(currency_, &QComboBox::activated, this, [this](int index) {
        clearError();
        currencyCode_ = currency_->itemData(index).toString();
    });
    col->addWidget(currencyBox_);

    QHBoxLayout* isb = nullptr;
    std::tie(invitedStudioBox_, isb) = tintedBox(QStringLiteral("invitedStudioBox"), "white", "#E2E8F0",
                                                 QStringLiteral("business"), 0x6366F1, 22, form);
    isb->setContentsMargins(14, 10, 14, 10);
    auto* isbText = new QVBoxLayout;
    isbText->setSpacing(0);
    isbText->addWidget(text(QStringLiteral("Katılacağınız Stüdyo"), QStringLiteral("color: #64748B; font-size: 12px;"), invitedStudioBox_));
    invitedStudioName_ = text({}, QStringLiteral("font-weight: 700; color: #0F172A; font-size: 15px;"), invitedStudioBox_);
    invitedStudioName_->setObjectName(QStringLiteral("invitedStudioName"));
    isbText->addWidget(invitedStudioName_);
    isb->addLayout(isbText, 1);
    auto* badge = new QLabel(QStringLiteral("Davetli"), invitedStudioBox_);
    badge->setObjectName(QStringLiteral("invitedBadge"));
    badge->setStyleSheet(QStringLiteral("background: #D1FAE5; color: #059669; font-weight: 600; font-size: 12px;"
                                        " border-radius: 8px; padding: 3px 10px;"));
    isb->addWidget(badge);
    col->addWidget(invitedStudioBox_);

    email_ = makeField(QStringLiteral("emailEdit"), QStringLiteral("E-posta Adresi"),
                       QStringLiteral("ornek@studyo.com"), col);
    email_.edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    emailLock_ = new QWidget(email_.box);
    emailLock_->setObjectName(QStringLiteral("emailLock"));
    auto* lockRow = new QHBoxLayout(emailLock_);
    lockRow->setContentsMargins(2, 0, 0, 0);
    lockRow->setSpacing(6);
    lockRow->addWidget(makeIconLabel(QStringLiteral("lock"), QColor(0x64748B), 14, emailLock_));
    lockRow->addWidget(text(QStringLiteral("Davetli E-posta"), QStringLiteral("color: #64748B; font-size: 12px;"), emailLock_));
    lockRow->addStretch(1);
    static_cast<QVBoxLayout*>(email_.box->layout())->insertWidget(2, emailLock_);

    password_ = makeField(QStringLiteral("passwordEdit"), QString(), QStringLiteral("••••••••"), col);
    // Label row with the "Şifremi unuttum" link beside it.
    auto* labelRow = new QHBoxLayout;
    labelRow->setContentsMargins(0, 0, 0, 0);
    password_.label->setObjectName(QStringLiteral("passwordLabel"));
    forgot_ = new QPushButton(QStringLiteral("Şifremi unuttum"), password_.box);
    forgot_->setObjectName(QStringLiteral("forgotLink"));
    forgot_->setProperty("variant", "text");
    forgot_->setCursor(Qt::PointingHandCursor);
    forgot_->setStyleSheet(QStringLiteral("padding: 0px 4px; font-size: 13px;"));
    connect(forgot_, &QPushButton::clicked, this, &LoginScreen::showForgotPasswordDialog);
    auto* pcol = static_cast<QVBoxLayout*>(password_.box->layout());
    pcol->removeWidget(password_.label);
    labelRow->addWidget(password_.label);
    labelRow->addStretch(1);
    labelRow->addWidget(forgot_);
    pcol->insertLayout(0, labelRow);
    addPasswordToggle(password_.edit);

    repeat_ = makeField(QStringLiteral("repeatEdit"), QStringLiteral("Şifre Tekrarı"), QStringLiteral("••••••••"), col);
    addPasswordToggle(repeat_.edit);
    repeatHint_ = new QLabel(QStringLiteral("İpucu: En az 8 karakter olmalı; harf ve rakam içermelidir."), form);
    repeatHint_->setProperty("hint", true);
    repeatHint_->setWordWrap(true);
    repeatHint_->setStyleSheet(QStringLiteral("font-size: 12px;"));
    col->addWidget(repeatHint_);

    col->addSpacing(6);
    submit_ = new SpinnerButton(QString(), form);
    submit_->setObjectName(QStringLiteral("submitButton"));
    submit_->setMinimumHeight(48);
    submit_->setDefault(true);
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    for (QLineEdit* e : {name_.edit, studio_.edit, email_.edit, password_.edit, repeat_.edit})
        connect(e, &QLineEdit::returnPressed, submit_, &QPushButton::click);
    col->addWidget(submit_);
    col->addStretch(1);

    scroll->setWidget(page);
    return scroll;
}

void LoginScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Narrow windows give the whole width to the form.
    brand_->setVisible(width() >= 760);
}

void LoginScreen::refreshCurrencies() {
    OptionList list = options_ ? options_->options(DropdownType::currency)
                               : DefaultDropdownOptions::getDefaults(DropdownType::currency);
    const QString code = currencyCode_;
    bool present = false;
    for (const auto& o : list)
        if (o.id.toUpper() == code.toUpper()) present = true;
    if (!present && !code.isEmpty()) {
        CustomDropdownOption extra;
        extra.id = code;
        extra.label = code;
        list.append(extra);
    }
    const QSignalBlocker block(currency_);
    currency_->clear();
    for (const auto& o : list) currency_->addItem(o.label, o.id);
    int index = currency_->findData(code);
    if (index < 0)
        for (int i = 0; i < currency_->count(); ++i)
            if (currency_->itemData(i).toString().toUpper() == code.toUpper()) index = i;
    currency_->setCurrentIndex(std::max(0, index));
}

void LoginScreen::refresh() {
    const bool invited = invitationStudio_.has_value();
    const QString s = invited ? quoted(*invitationStudio_) : QString();
    const QString inviter = invitedBy_.value_or(QString());
    if (!invited) {
        title_->setText(signUpMode_ ? QStringLiteral("Stüdyonuzu Kurun") : QStringLiteral("Tekrar Hoş Geldiniz"));
        subtitle_->setText(signUpMode_
                               ? QStringLiteral("Harcama ve gelirlerinizi takip etmeye başlamak için stüdyonuzu oluşturun")
                               : QStringLiteral("Stüdyo kontrol panelinize erişmek için giriş yapın"));
    } else {
        title_->setText(setPasswordMode_ ? QStringLiteral("Stüdyo Daveti: ") + *invitationStudio_
                                         : QStringLiteral("Hoş Geldiniz"));
        if (setPasswordMode_)
            subtitle_->setText(!inviter.isEmpty()
                                   ? inviter + QStringLiteral(" sizi ") + s +
                                         QStringLiteral(" stüdyosuna davet etti. Katılmak için adınızı girin ve şifrenizi belirleyin.")
                                   : s + QStringLiteral(" stüdyosuna katılmak için adınızı girin ve şifrenizi belirleyin."));
        else
            subtitle_->setText(!inviter.isEmpty()
                                   ? inviter + QStringLiteral(" sizi ") + s +
                                         QStringLiteral(" stüdyosuna davet etti. Katılmak için şifrenizle giriş yapın.")
                                   : s + QStringLiteral(" stüdyosuna katılmak için lütfen şifrenizle giriş yapın."));
    }
    signUpTab_->setText(setPasswordMode_ ? QStringLiteral("Şifre Belirle ve Katıl") : QStringLiteral("Hesap Oluştur"));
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
    errorBox_->setVisible(errorMessage_.has_value());
    errorText_->setText(errorMessage_.value_or(QString()));

    name_.box->setVisible(signUpMode_);
    studio_.box->setVisible(signUpMode_ && !invited);
    currencyBox_->setVisible(signUpMode_ && !invited);
    invitedStudioBox_->setVisible(signUpMode_ && invited);
    invitedStudioName_->setText(invitationStudio_.value_or(QString()));

    const bool locked = invitationEmail_.has_value();
    email_.edit->setReadOnly(locked);
    email_.edit->setStyleSheet(locked ? QStringLiteral("QLineEdit { background: #E2E8F0; color: #475569; }") : QString());
    emailLock_->setVisible(locked);
    if (locked && email_.edit->actions().isEmpty())
        email_.edit->addAction(materialIcon(QStringLiteral("lock"), QColor(0x64748B), 18), QLineEdit::TrailingPosition);

    password_.label->setText(setPasswordMode_ ? QStringLiteral("Hesap Şifresi Belirleyin") : QStringLiteral("Şifre"));
    forgot_->setVisible(!signUpMode_);
    repeat_.box->setVisible(signUpMode_);
    repeatHint_->setVisible(signUpMode_);

    QString label;
    if (setPasswordMode_) label = QStringLiteral("Hesabımı Oluştur ve Stüdyoya Katıl");
    else if (!invited) label = signUpMode_ ? QStringLiteral("Stüdyoyu Kur ve Başla") : QStringLiteral("Giriş Yap");
    else label = signUpMode_ ? QStringLiteral("Stüdyoya Katıl ve Başla") : QStringLiteral("Giriş Yap ve Stüdyoya Katıl");
    submit_->setText(label);
}

void LoginScreen::setMode(bool signUp) {
    clearError();
    clearFieldErrors();
    signUpMode_ = signUp;
    refresh();
}

void LoginScreen::clearError() {
    if (!errorMessage_) return;
    errorMessage_.reset();
    refresh();
}

void LoginScreen::showError(const QString& t) {
    errorMessage_ = t;
    refresh();
}

void LoginScreen::setFieldError(Field& f, const QString& t) {
    f.error->setText(t);
    f.error->setVisible(!t.isEmpty());
    AppTheme::setFieldError(f.edit, !t.isEmpty());
}

void LoginScreen::clearFieldErrors() {
    for (Field* f : {&name_, &studio_, &email_, &password_, &repeat_}) setFieldError(*f, {});
}

bool LoginScreen::validate() {
    clearFieldErrors();
    bool ok = true;
    auto fail = [&](Field& f, const QString& t) {
        setFieldError(f, t);
        if (ok) f.edit->setFocus();
        ok = false;
    };
    if (signUpMode_) {
        const QString name = name_.edit->text().trimmed();
        if (name.isEmpty()) fail(name_, QStringLiteral("Lütfen adınızı veya görünen adınızı girin"));
        else if (name.size() < 2) fail(name_, QStringLiteral("İsim en az 2 karakter olmalıdır"));
        if (!invitationStudio_ && studio_.edit->text().trimmed().isEmpty())
            fail(studio_, QStringLiteral("Lütfen stüdyo adını girin"));
    }
    const QString email = email_.edit->text().trimmed();
    if (email.isEmpty()) fail(email_, QStringLiteral("Lütfen e-posta adresinizi girin"));
    else if (!email.contains(u'@')) fail(email_, QStringLiteral("Geçerli bir e-posta adresi girin"));
    const QString password = password_.edit->text();
    if (password.isEmpty()) fail(password_, QStringLiteral("Lütfen şifrenizi girin"));
    else if (signUpMode_ && password.size() < 8) fail(password_, QStringLiteral("Şifre en az 8 karakter olmalıdır"));
    if (signUpMode_) {
        const QString repeat = repeat_.edit->text();
        if (repeat.isEmpty()) fail(repeat_, QStringLiteral("Lütfen şifrenizi onaylayın"));
        else if (repeat != password) fail(repeat_, QStringLiteral("Şifreler eşleşmiyor"));
    }
    return ok;
}

QCoro::Task<> LoginScreen::submit() {
    if (submit_->isBusy()) co_return;
    QPointer<LoginScreen> self(this);
    clearError();
    if (!validate()) co_return;
    const QString email = email_.edit->text().trimmed();
    const QString password = password_.edit->text();
    const QString studioName = studio_.edit->text().trimmed();
    const QString displayName = name_.edit->text().trimmed();
    LoginActions::Result result;
    if (signUpMode_) {
        if (password != repeat_.edit->text()) {
            showError(QStringLiteral("Şifreler eşleşmiyor. Lütfen her iki alana da aynı şifreyi girdiğinizden emin olun."));
            co_return;
        }
        const bool invited = invitationStudio_.has_value();
        // Arguments are built before co_await: GCC 12 destroys temporaries of a
        // conditional expression inside a co_await twice.
        const QString name = displayName.isEmpty() ? QStringLiteral("Stüdyo Üyesi") : displayName;
        QString studio;
        if (!invited) studio = studioName.isEmpty() ? QStringLiteral("Stüdyom") : studioName;
        result = co_await actions_.signUp(currencyCode_, name, email, invited, password, studio);
    } else {
        result = co_await actions_.signIn(email, password);
    }
    if (self && !result.ok) showError(result.error);
}

QCoro::Task<> LoginScreen::checkInitialDeepLink() {
    QPointer<LoginScreen> self(this);
    const std::optional<QString> raw = deepLink_.link.peek();
    StartLink link = classifyStartLink(raw);
    if (link.kind == StartLink::Kind::None) co_return;
    if (link.kind == StartLink::Kind::Invitation) {
        deepLink_.clear();
        // A session in the invitation link proves the address: keep it for completing
        // the sign-up, but do not open the shell with it.
        if (link.carriesSession && !link.email.isEmpty()) actions_.holdInvitationSession(link.email, *raw);
        if (!link.email.isEmpty()) co_await handleInviteDeepLink(link.email, link.invitedBy, link.studio);
        co_return;
    }
    if (link.kind == StartLink::Kind::Authentication) {
        const auto result = co_await actions_.takeSessionFromLink(*raw);
        if (!self) co_return;
        if (result.ok) {
            deepLink_.clear();
            co_return;
        }
        qWarning().noquote() << "[DeepLink] Session recovery error: " + result.error;
        // Treated as a plain link below.
        const QUrlQuery query(link.url);
        link.email = QUrl::fromPercentEncoding(query.queryItemValue(QStringLiteral("email"), QUrl::FullyEncoded).toUtf8());
        link.signup = link.url.path().contains(QLatin1String("signup")) ||
                      link.url.host().toLower() == QLatin1String("signup");
    }
    if (!link.email.isEmpty()) {
        email_.edit->setText(link.email);
        if (link.signup) setMode(true);
    }
}

QCoro::Task<> LoginScreen::handleInviteDeepLink(QString email, QString invitedBy, QString studio) {
    QPointer<LoginScreen> self(this);
    const QJsonObject status = co_await actions_.checkUserAuthStatus(email);
    if (!self) co_return;
    const QString statusStudio = status.value(QStringLiteral("studio_name")).toString();
    if (!statusStudio.isEmpty()) studio = statusStudio;
    email_.edit->setText(email);
    invitationStudio_ = studio;
    invitationEmail_ = email;
    invitedBy_ = invitedBy.isEmpty() ? std::nullopt : std::optional(invitedBy);
    const bool hasPassword = status.value(QStringLiteral("has_password")).toBool(false);
    signUpMode_ = !hasPassword;
    setPasswordMode_ = !hasPassword;
    clearFieldErrors();
    refresh();
}

void LoginScreen::showForgotPasswordDialog() {
    auto* dialog = new ForgotPasswordDialog(actions_, email_.edit->text().trimmed(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace nv
