/*
 * Dialog that creates or edits a subscription, built on FormDialog. The constructor builds three
 * sections, fills them from the existing subscription or from defaults, and then installs a submit
 * coroutine. The billing cycle, the allocation mode and the chosen project ids live in cycle_,
 * shared_ and selected_. They change only through setCycle, setShared and the chip toggles, and
 * each of these calls refreshPreview to update the per-project cost line. The project chips are
 * rebuilt whenever the projects source changes, and the selection is kept across rebuilds.
 * validate is the FormDialog hook for the field checks, and input() turns the current state into
 * the SubscriptionInput passed to the save callback.
 */
#include "subscription_form_dialog.h"

#include "core/config/app_colors.h"
#include "core/config/app_theme.h"
#include "core/utils/app_formatters.h"
#include "core/widgets/form/date_field.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/money_field.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/material_icon.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace nv {

namespace {

// Makes a word-wrapped label; a null style leaves the text style unset.
QLabel* textLabel(const QString& text, const char* style, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    if (style) l->setProperty("textStyle", style);
    l->setWordWrap(true);
    return l;
}

// Makes a checkable tile button with the title above the description line; auto-default is off so
// that pressing Enter in a field does not click it.
QPushButton* tile(const QString& title, const QString& line, QWidget* parent) {
    auto* b = new QPushButton(title + QLatin1Char('\n') + line, parent);
    b->setProperty("variant", "tile");
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

} // namespace

// Function-local static list, built on the first call and shared by every dialog.
const QStringList& SubscriptionFormDialog::quickPicks() {
    static const QStringList picks{
        QStringLiteral("GitHub Team"), QStringLiteral("Adobe CC"), QStringLiteral("Rider"),
        QStringLiteral("Figma Pro"),   QStringLiteral("Notion"),   QStringLiteral("Unity Pro"),
        QStringLiteral("Midjourney"),  QStringLiteral("AWS"),
    };
    return picks;
}

SubscriptionFormDialog::SubscriptionFormDialog(Sources sources, std::optional<SubscriptionModel> existing,
                                               QWidget* parent)
    : FormDialog(existing ? QStringLiteral("Abonelik / Lisans Düzenle")
                          : QStringLiteral("Yeni Yazılım ve Lisans Ekle"),
                 QStringLiteral("autorenew"), parent),
      sources_(std::move(sources)), existing_(std::move(existing)) {
    setObjectName(QStringLiteral("subscriptionFormDialog"));
    setSubtitle(
        QStringLiteral("Düzenli yazılım giderlerini takip edin ve maliyetleri oyun projelerine paylaştırın"));
    setPrimaryText(existing_ ? QStringLiteral("Lisansı Güncelle") : QStringLiteral("Aboneliği Kaydet"));
    setFailureText(QStringLiteral("Abonelik kaydedilemedi."));
    setMaximumWidth(620);
    setMinimumWidth(600);

    // The sections must exist before the initial values below are set, because setCycle, setShared
    // and the field setters use the widgets they create.
    body()->addWidget(buildNameSection());
    body()->addWidget(buildTermsRow());
    body()->addWidget(buildAllocationBox());

    // Initial values.
    if (existing_) {
        nameEdit()->setText(existing_->name);
        amount_->setAmount(existing_->amount);
        // Any subscription that is not yearly is shown as monthly.
        setCycle(existing_->isYearly() ? QStringLiteral("yearly") : QStringLiteral("monthly"));
        startDate_->setDate(existing_->startDate.date());
        // The selection is restored before the chips are built, so a shared subscription opens
        // with its projects checked; an empty list means studio overhead.
        selected_ = existing_->sharedAcrossProjects;
        setShared(!existing_->sharedAcrossProjects.isEmpty());
    } else {
        setCycle(QStringLiteral("monthly"));
        startDate_->setDate(QDate::currentDate());
        setShared(false);
    }
    // Runs after selected_ is set, so the first chips start with the correct checks; later project
    // changes arrive through the connection below.
    refreshProjects();
    if (sources_.projects)
        connect(sources_.projects, &state::Observable::changed, this, [this] { refreshProjects(); });

    setSubmit([this]() -> QCoro::Task<bool> {
        // Without a save callback, the submit counts as failed.
        const bool ok = sources_.save ? co_await sources_.save(input()) : false;
        if (!ok) {
            const QString error = sources_.error ? sources_.error() : QString();
            // If the error source gives an empty text or does not exist, the generic failure text
            // is shown instead.
            showFailure(error.isEmpty() ? QStringLiteral("Abonelik kaydedilemedi.") : error);
        }
        co_return ok;
    });
}

QLineEdit* SubscriptionFormDialog::nameEdit() const { return name_->lineEdit(); }

QString SubscriptionFormDialog::currency() const {
    // With no studio source, or a studio with no value yet, the currency falls back to USD.
    const auto studio = sources_.studio ? sources_.studio->valueOr(std::nullopt) : std::nullopt;
    return studio ? studio->currencyCode : QStringLiteral("USD");
}

QWidget* SubscriptionFormDialog::buildNameSection() {
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    name_ = new LabeledField(QStringLiteral("Yazılım / Servis Adı *"), nullptr, box);
    name_->setObjectName(QStringLiteral("subscriptionName"));
    nameEdit()->setPlaceholderText(QStringLiteral("Örn. Adobe Creative Cloud, GitHub Team, JetBrains Rider"));
    col->addWidget(name_);

    auto* picksRow = new QHBoxLayout;
    picksRow->setSpacing(8);
    picksRow->addWidget(textLabel(QStringLiteral("Hızlı Seçim:"), "caption", box));
    auto* scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    auto* strip = new QWidget(scroll);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const QString& pick : quickPicks()) {
        auto* b = new QPushButton(pick, strip);
        b->setProperty("variant", "chip");
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        // Each pick copies its own label into the name field; the label is captured by value, so
        // every button keeps its own text.
        connect(b, &QPushButton::clicked, this, [this, pick] { nameEdit()->setText(pick); });
        quickPickButtons_ << b;
        row->addWidget(b);
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    // Vertical scrolling is off, so the strip's height is fixed to the chips plus 12 px.
    scroll->setFixedHeight(strip->sizeHint().height() + 12);
    picksRow->addWidget(scroll, 1);
    col->addLayout(picksRow);
    return box;
}

QWidget* SubscriptionFormDialog::buildTermsRow() {
    auto* row = new ResponsiveRow(480, this);
    row->setSpacing(12);

    amount_ = new MoneyField;
    amount_->setObjectName(QStringLiteral("subscriptionAmount"));
    // The field's currency is taken from the studio once, when the field is built.
    amount_->setCurrency(currency());
    amountField_ = new LabeledField(QStringLiteral("Ödeme Tutarı *"), amount_);
    // Every edit of the amount updates the cost preview.
    connect(amount_, &QLineEdit::textChanged, this, [this] { refreshPreview(); });
    row->addWidget(amountField_);

    auto* cycleBox = new QWidget;
    auto* cycleRow = new QHBoxLayout(cycleBox);
    cycleRow->setContentsMargins(0, 0, 0, 0);
    cycleRow->setSpacing(6);
    monthly_ = new QPushButton(QStringLiteral("Aylık"), cycleBox);
    yearly_ = new QPushButton(QStringLiteral("Yıllık"), cycleBox);
    // The group keeps the two cycle chips mutually exclusive; setCycle also sets both checks
    // directly for calls made from code.
    auto* group = new QButtonGroup(cycleBox);
    for (QPushButton* b : {monthly_, yearly_}) {
        b->setProperty("variant", "chip");
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(b);
        cycleRow->addWidget(b);
    }
    connect(monthly_, &QPushButton::clicked, this, [this] { setCycle(QStringLiteral("monthly")); });
    connect(yearly_, &QPushButton::clicked, this, [this] { setCycle(QStringLiteral("yearly")); });
    row->addWidget(new LabeledField(QStringLiteral("Ödeme Periyodu *"), cycleBox));

    startDate_ = new DateField;
    startDate_->setObjectName(QStringLiteral("subscriptionStartDate"));
    // The start date may be no earlier than the year 2000 and no more than 365 days after the day
    // the dialog is built.
    startDate_->setRange(QDate(2000, 1, 1), QDate::currentDate().addDays(365));
    startDate_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    row->addWidget(new LabeledField(QStringLiteral("Başlangıç Tarihi *"), startDate_));
    return row;
}

QWidget* SubscriptionFormDialog::buildAllocationBox() {
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("allocationBox"));
    box->setProperty("callout", "neutral");
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 14, 16, 16);
    col->setSpacing(10);
    col->addWidget(textLabel(QStringLiteral("Maliyet Dağıtımı ve Proje Paylaşımı"), "subheading", box));
    auto* explain =
        textLabel(QStringLiteral("Bu lisansın stüdyo genel gideri mi olacağını yoksa aktif oyunlar "
                                 "arasında mı paylaştırılacağını belirleyin."),
                  "caption", box);
    col->addWidget(explain);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    overheadTile_ =
        tile(QStringLiteral("Stüdyo Genel Gideri"), QStringLiteral("Tüm stüdyoya ortak yansıtılır"), box);
    sharedTile_ =
        tile(QStringLiteral("Oyunlara Paylaştır"), QStringLiteral("Seçilen projelere eşit dağıtılır"), box);
    overheadTile_->setIcon(materialIcon(QStringLiteral("business"), colors::color(colors::accent), 20));
    sharedTile_->setIcon(materialIcon(QStringLiteral("share"), colors::color(colors::accent), 20));
    // Grouping the two tiles keeps exactly one of them checked once either has been checked.
    auto* group = new QButtonGroup(box);
    group->addButton(overheadTile_);
    group->addButton(sharedTile_);
    connect(overheadTile_, &QPushButton::clicked, this, [this] { setShared(false); });
    connect(sharedTile_, &QPushButton::clicked, this, [this] { setShared(true); });
    tiles->addWidget(overheadTile_);
    tiles->addWidget(sharedTile_);
    col->addLayout(tiles);

    sharedPart_ = new QWidget(box);
    auto* shared = new QVBoxLayout(sharedPart_);
    shared->setContentsMargins(0, 4, 0, 0);
    shared->setSpacing(10);
    auto* line = new QFrame(sharedPart_);
    line->setFrameShape(QFrame::HLine);
    line->setProperty("divider", true);
    shared->addWidget(line);
    shared->addWidget(
        textLabel(QStringLiteral("Maliyetin paylaştırılacağı projeleri seçin:"), "label", sharedPart_));
    projectsLoading_ = new QProgressBar(sharedPart_);
    // A 0 to 0 range turns the bar into an indeterminate busy indicator.
    projectsLoading_->setRange(0, 0);
    projectsLoading_->setTextVisible(false);
    projectsLoading_->setFixedHeight(4);
    shared->addWidget(projectsLoading_);
    projectsMessage_ = textLabel(QString(), nullptr, sharedPart_);
    projectsMessage_->setObjectName(QStringLiteral("projectsMessage"));
    shared->addWidget(projectsMessage_);
    chipBox_ = new QWidget(sharedPart_);
    chipGrid_ = new QGridLayout(chipBox_);
    chipGrid_->setContentsMargins(0, 0, 0, 0);
    chipGrid_->setHorizontalSpacing(8);
    chipGrid_->setVerticalSpacing(8);
    shared->addWidget(chipBox_);
    preview_ = textLabel(QString(), nullptr, sharedPart_);
    preview_->setObjectName(QStringLiteral("costPreview"));
    preview_->setProperty("tone", "accent");
    shared->addWidget(preview_);
    col->addWidget(sharedPart_);
    return box;
}

void SubscriptionFormDialog::setCycle(const QString& cycle) {
    cycle_ = cycle;
    monthly_->setChecked(cycle == u"monthly");
    yearly_->setChecked(cycle == u"yearly");
    refreshPreview();
}

void SubscriptionFormDialog::setShared(bool shared) {
    shared_ = shared; // the selected projects stay, whichever mode is shown
    overheadTile_->setChecked(!shared);
    sharedTile_->setChecked(shared);
    // The whole project part is hidden in overhead mode; input() then sends no projects even if
    // chips are still checked.
    sharedPart_->setVisible(shared);
    refreshPreview();
}

void SubscriptionFormDialog::refreshProjects() {
    const auto value =
        sources_.projects ? sources_.projects->valueOr({}) : state::AsyncValue<QList<ProjectModel>>{};
    // Every refresh deletes and recreates all chips; their checks come back from selected_, so the
    // choice is not lost.
    qDeleteAll(projectChips_);
    projectChips_.clear();
    const QList<ProjectModel>* list = value.value();
    // The busy bar shows only while there is neither a list nor an error, that is, while loading.
    projectsLoading_->setVisible(!list && !value.hasError());
    QString message;
    if (value.hasError()) {
        message = QStringLiteral("Projeler yüklenirken hata oluştu: ") + value.errorMessage();
        AppTheme::setRole(projectsMessage_, "tone", QStringLiteral("danger"));
    } else if (list && list->isEmpty()) {
        message = QStringLiteral("Dağıtım yapılacak aktif proje bulunamadı.");
        AppTheme::setRole(projectsMessage_, "tone", QStringLiteral("secondary"));
    }
    projectsMessage_->setText(message);
    projectsMessage_->setVisible(!message.isEmpty());
    if (list) {
        int i = 0;
        for (const ProjectModel& p : *list) {
            auto* chip = new Chip(p.name, QStringLiteral("folder"), colors::color(colors::accent), chipBox_);
            chip->setProperty("chipId", p.id);
            chip->setAutoDefault(false);
            // Ids in selected_ that match no listed project stay in the selection; the chips only
            // reflect ids that are listed.
            chip->setChecked(selected_.contains(p.id));
            connect(chip, &QPushButton::toggled, this, [this, id = p.id](bool on) {
                // An id is appended only when absent, so selected_ holds no duplicates and the
                // project count in the preview stays correct.
                if (on && !selected_.contains(id)) selected_.append(id);
                if (!on) selected_.removeAll(id);
                refreshPreview();
            });
            // Three chips per row: chip i goes to row i / 3 and column i % 3, so the fifth chip (i
            // = 4) lands in row 1, column 1.
            chipGrid_->addWidget(chip, i / 3, i % 3);
            projectChips_ << chip;
            ++i;
        }
    }
    chipBox_->setVisible(!projectChips_.isEmpty());
    refreshPreview();
}

void SubscriptionFormDialog::refreshPreview() {
    // The amount field is connected while buildTermsRow runs, before buildAllocationBox creates
    // this label; calls made before then are ignored.
    if (!preview_) return;
    // An empty or unparseable amount counts as 0, which hides the preview.
    const double amount = MoneyField::parseAmount(amount_->text().trimmed()).value_or(0);
    const int n = int(selected_.size());
    const bool show = shared_ && amount > 0 && n > 0;
    if (show) {
        // A yearly amount is shown per month. For example, 1200 yearly across 3 projects gives 100
        // a month and 33.33 per project.
        const double m = cycle_ == u"yearly" ? amount / 12 : amount;
        const auto money = AppFormatters::currency(currency(), 2);
        preview_->setText(
            QStringLiteral("Maliyet Dağıtımı: Aylık %1 tutarındaki gider %2 projeye eşit bölünür "
                           "(proje başına ayda %3).")
                .arg(money.format(m))
                .arg(n)
                .arg(money.format(m / n)));
    }
    // The label is hidden in overhead mode, with no positive amount, or with no project chosen;
    // its previous text is then left in place.
    preview_->setVisible(show);
}

// The name and amount field errors are both checked and shown together; only when both pass do the
// amount and project checks run, each stopping at its own failure message.
bool SubscriptionFormDialog::validate() {
    bool ok = true;
    if (nameEdit()->text().trimmed().isEmpty()) {
        name_->setError(QStringLiteral("Lütfen yazılım veya servis adını girin"));
        ok = false;
    }
    const QString amountError =
        amount_->validate(QStringLiteral("Tutar girin"), QStringLiteral("0'dan büyük olmalı"));
    amountField_->setError(amountError);
    if (!amountError.isEmpty()) ok = false;
    if (!ok) return false;
    // A second parse stops a save when the text passes the field check but does not parse to a
    // positive amount.
    const auto amount = MoneyField::parseAmount(amount_->text().trimmed());
    if (!amount || *amount <= 0) {
        showFailure(QStringLiteral("Lütfen 0'dan büyük geçerli bir tutar girin."));
        return false;
    }
    // Shared mode needs at least one project, since the cost is split among the chosen projects.
    if (shared_ && selected_.isEmpty()) {
        showFailure(QStringLiteral("Lütfen en az bir proje seçin veya Genel Stüdyo Gideri'ni tercih edin."));
        return false;
    }
    return true;
}

SubscriptionInput SubscriptionFormDialog::input() const {
    SubscriptionInput in;
    // An unparseable amount is sent as 0; validate rejects that case before a save.
    in.amount = MoneyField::parseAmount(amount_->text().trimmed()).value_or(0);
    in.billingCycle = cycle_;
    in.name = nameEdit()->text(); // the controller trims it
    // In overhead mode the project list is sent empty even if projects are still selected, so an
    // empty list stands for studio overhead.
    in.sharedAcrossProjects = shared_ ? selected_ : QStringList();
    // The chosen day is sent as the start of that day in local time.
    in.startDate = startDate_->date().startOfDay();
    return in;
}

} // namespace nv
