// The screen kit in its states at 1280 px (kit_gallery), and the two dialog frames.
#include "shots.h"

#include "core/config/app_colors.h"
#include "core/config/app_palette.h"
#include "core/config/app_theme.h"
#include "core/widgets/form/date_field.h"
#include "core/widgets/form/form_dialog.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/money_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/csv_export.h"
#include "core/widgets/list/filter_bar.h"
#include "core/widgets/list/record_list_view.h"
#include "core/widgets/list/summary_card.h"
#include "core/widgets/material_icon.h"
#include "core/widgets/notice.h"
#include "core/widgets/spinner_button.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

using namespace nv;

// A plain row record for the sample table, separate from ExpenseModel. category, project and
// method hold display text, color and icon style the first column, and an empty project is shown
// as the general overhead badge.
struct Expense {
    QString id, description, category, project, method;
    QColor color;
    QString icon;
    double amount;
    QDate date;
};

// Tags the label with textStyle "overline", a dynamic property that the style can select on.
QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setProperty("textStyle", "overline");
    return l;
}

// Lays out one button of each variant in a row, including a busy spinner, a disabled button, two
// square ghost buttons and a CSV export button. Every button added through add has focus turned
// off, so no focus frame appears in the shot. The CSV button and the trailing stretch are added
// directly.
QWidget* buttonsRow(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Captures the row by reference, sets the variant only when one is given, and returns the
    // button so the caller can set it up further.
    auto add = [&](QPushButton* b, const char* variant) {
        if (variant) b->setProperty("variant", variant);
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        return b;
    };
    add(new QPushButton(QStringLiteral("Kaydet"), box), nullptr);
    auto* busy = new SpinnerButton(QStringLiteral("Kaydediliyor"), box);
    busy->setMinimumWidth(120);
    busy->setBusy(true);
    add(busy, nullptr);
    add(new QPushButton(QStringLiteral("Vazgeç"), box), "text");
    auto* outline = add(new QPushButton(QStringLiteral("Reddet"), box), "outline");
    outline->setIcon(materialIcon(QStringLiteral("close"), colors::color(colors::textBody), 18));
    add(new QPushButton(QStringLiteral("Sil"), box), "danger");
    auto* ok = add(new QPushButton(QStringLiteral("Kabul Et ve Katıl"), box), "success");
    ok->setIcon(materialIcon(QStringLiteral("check_circle"), colors::color(colors::white), 18));
    auto* off = add(new QPushButton(QStringLiteral("Devre dışı"), box), nullptr);
    off->setEnabled(false);
    // The ghost buttons are fixed at 34×34, which makes them square. The second one also gets a
    // danger tone property.
    auto* edit = add(new QPushButton(QStringLiteral("edit"), box), "ghost");
    edit->setFixedSize(34, 34);
    auto* del = add(new QPushButton(QStringLiteral("delete_outline"), box), "ghost");
    del->setProperty("tone", "danger");
    del->setFixedSize(34, 34);
    // The export button's factory returns a default CsvWriter.
    row->addWidget(makeCsvExportButton(
        QStringLiteral("giderler"), [] { return CsvWriter(); }, box));
    row->addStretch(1);
    return box;
}

// Builds a card with a two-column grid. Row 0 is a title spanning both columns, rows 1 to 4 pair
// fields in their display states (hint, focus, error, trailing action, unlisted value, disabled,
// clearable empty date), and the stretch on row 5 keeps them packed at the top.
QWidget* formColumn(QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setProperty("card", true);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(20, 18, 20, 20);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(14);
    grid->addWidget(sectionTitle(QStringLiteral("FORM ALANLARI"), card), 0, 0, 1, 2);

    auto* normal = new LabeledField(QStringLiteral("Açıklama *"), nullptr, card);
    normal->lineEdit()->setPlaceholderText(QStringLiteral("Örn. Unity Pro lisansı"));
    normal->setHint(QStringLiteral("Listede ve raporlarda görünür"));
    grid->addWidget(normal, 1, 0);
    auto* focused = new LabeledField(QStringLiteral("Odakta"), nullptr, card);
    focused->lineEdit()->setText(QStringLiteral("Steam yayın ücreti"));
    focused->setObjectName(QStringLiteral("focusedField"));
    grid->addWidget(focused, 1, 1);

    auto* money = new MoneyField;
    money->setCurrency(QStringLiteral("TRY"));
    money->setText(QStringLiteral("0"));
    auto* amount = new LabeledField(QStringLiteral("Tutar (TRY) *"), money, card);
    // The amount is set to 0 and given an error, so the field appears in its error state.
    amount->setError(QStringLiteral("Geçersiz tutar"));
    grid->addWidget(amount, 2, 0);
    auto* date = new DateField;
    date->setDisplayFormat(QStringLiteral("MMM dd, yyyy"));
    date->setDate(QDate(2025, 3, 14));
    grid->addWidget(new LabeledField(QStringLiteral("Tarih *"), date, card), 2, 1);

    auto* category = new OptionComboBox;
    // Each option is a value, a label, an icon name and a color. software is then selected by
    // value.
    category->setOptions(
        {{"software", "Yazılım ve Lisanslar", "code", colors::argb(palette::expenseCategory::software)},
         {"marketing", "Pazarlama", "campaign", colors::argb(palette::expenseCategory::marketing)}});
    category->setValue(QStringLiteral("software"));
    auto* categoryField = new LabeledField(QStringLiteral("Kategori *"), category, card);
    auto* add = new QPushButton(QStringLiteral("Ekle"), card);
    add->setProperty("variant", "link");
    add->setIcon(materialIcon(QStringLiteral("add"), colors::color(colors::accent), 16));
    // The "Ekle" link button goes into the category field's trailing slot.
    categoryField->setTrailing(add);
    grid->addWidget(categoryField, 3, 0);
    auto* method = new OptionComboBox;
    method->setOptions({{"Credit Card", "Kredi Kartı", {}, {}}});
    method->setValue(QStringLiteral("Bank Transfer")); // a stored value with no entry
    grid->addWidget(new LabeledField(QStringLiteral("Ödeme Yöntemi (eski değer korunur)"), method, card), 3,
                    1);

    auto* disabled = new LabeledField(QStringLiteral("Devre dışı"), nullptr, card);
    disabled->lineEdit()->setText(QStringLiteral("Düzenlenemez"));
    disabled->setEnabled(false);
    grid->addWidget(disabled, 4, 0);
    auto* noDate = new DateField;
    noDate->setPlaceholder(QStringLiteral("Tahmini çıkış tarihini seçin (İsteğe bağlı)"));
    noDate->setClearable(true);
    grid->addWidget(new LabeledField(QStringLiteral("Hedef Çıkış Tarihi"), noDate, card), 4, 1);
    grid->setRowStretch(5, 1);
    // Focus is deferred through a queued call until control returns to the event loop, after the
    // page has been assembled and shown. Setting it now, on a widget that is not yet visible,
    // would not show the focused state.
    QMetaObject::invokeMethod(
        focused, [focused] { focused->lineEdit()->setFocus(); }, Qt::QueuedConnection);
    return card;
}

// Stacks badges, one callout for each tone, and two notices, with a stretch at the bottom.
QWidget* sideColumn(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(sectionTitle(QStringLiteral("ROZETLER VE KUTULAR"), box));
    auto* badges = new QHBoxLayout;
    badges->setSpacing(8);
    badges->addWidget(new Badge(QStringLiteral("KURUCU"), colors::argb(palette::role::owner), box));
    badges->addWidget(new Badge(QStringLiteral("ORTAK"), colors::argb(palette::role::partner), box));
    badges->addWidget(new Badge(QStringLiteral("Geliştiriliyor"),
                                colors::argb(palette::projectStatus::inDevelopment), box));
    auto* general = new Badge(QStringLiteral("Genel Gider"), colors::color(colors::amber::s700), box);
    general->setIcon(QStringLiteral("business"));
    badges->addWidget(general);
    badges->addStretch(1);
    col->addLayout(badges);
    // Each tone string is set as the frame's "callout" property and chooses the icon and its color
    // below.
    const std::pair<const char*, const char*> callouts[] = {
        {"info", "Davetiniz hazır: şifrenizi belirleyip stüdyoya katılın."},
        {"success", "6 haneli doğrulama kodu e-posta adresinize gönderildi!"},
        {"warning", "Ocak 2025 ayı için maaşlar daha önce zaten işlenmiş görünüyor."},
        {"danger", "E-posta veya şifre hatalı. Lütfen bilgilerinizi kontrol edin."},
    };
    for (const auto& [tone, text] : callouts) {
        auto* c = new QFrame(box);
        c->setProperty("callout", tone);
        auto* row = new QHBoxLayout(c);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(10);
        // These defaults serve the "info" tone and any tone not matched below; each if then
        // replaces both the color and the icon through the comma operator.
        QRgb iconColor = colors::primary;
        QString icon = QStringLiteral("info");
        if (qstrcmp(tone, "success") == 0) iconColor = colors::success, icon = QStringLiteral("check_circle");
        if (qstrcmp(tone, "warning") == 0)
            iconColor = colors::warning, icon = QStringLiteral("warning_amber");
        if (qstrcmp(tone, "danger") == 0) iconColor = colors::danger, icon = QStringLiteral("error_outline");
        row->addWidget(new IconLabel(icon, colors::color(iconColor), 20, c), 0, Qt::AlignTop);
        auto* l = new QLabel(QString::fromUtf8(text), c);
        l->setWordWrap(true);
        row->addWidget(l, 1);
        col->addWidget(c);
    }
    col->addWidget(makeNotice(QStringLiteral("Gider başarıyla kaydedildi."), NoticeKind::Success, box));
    col->addWidget(makeNotice(QStringLiteral("Gider silinirken bir hata oluştu."), NoticeKind::Failure, box));
    col->addStretch(1);
    return box;
}

// Three summary cards in a ResponsiveRow built with the argument 800. The total shows its value in
// the danger tone, the direct card shows a plain value, and the general card is put into its
// pending state.
QWidget* summaryRow(QWidget* parent) {
    auto* row = new ResponsiveRow(800, parent);
    auto* total = new SummaryCard(QStringLiteral("Toplam Gider"), QStringLiteral("account_balance_wallet"),
                                  colors::color(colors::danger), row);
    total->setValue(QStringLiteral("USD 48.250,00"), QStringLiteral("danger"));
    total->setCaption(QStringLiteral("37 kayıtlı harcama"));
    auto* direct = new SummaryCard(QStringLiteral("Doğrudan Proje Giderleri"), QStringLiteral("folder"),
                                   colors::color(colors::accent), row);
    direct->setValue(QStringLiteral("USD 31.900,00"));
    direct->setCaption(QStringLiteral("Doğrudan oyunlara aktarılan"));
    auto* general = new SummaryCard(QStringLiteral("Genel Stüdyo Giderleri"), QStringLiteral("business"),
                                    colors::color(colors::warning), row);
    general->setPending();
    general->setCaption(QStringLiteral("Ortak stüdyo işletme maliyetleri"));
    row->addWidget(total);
    row->addWidget(direct);
    row->addWidget(general);
    return row;
}

// Each call returns a new model, owned by owner, that holds the same four rows and is keyed by id.
// listsBlock calls it four times so that each view gets a model of its own.
RecordTableModel<Expense>* expenseModel(QObject* owner) {
    auto* model = new RecordTableModel<Expense>([](const Expense& e) { return e.id; }, owner);
    using Col = RecordTableModel<Expense>::Column;
    model->setColumns({
        Col{{QStringLiteral("Açıklama")},
            [](const Expense& e) {
                RecordCell c;
                c.text = e.description;
                c.strong = true;
                c.secondary = e.date.toString(QStringLiteral("dd.MM.yyyy"));
                c.icon = e.icon;
                c.iconColor = e.color;
                c.badge = e.project.isEmpty() ? QStringLiteral("Genel Gider") : e.project;
                c.badgeColor = e.project.isEmpty() ? colors::color(colors::amber::s700)
                                                   : colors::color(colors::accentPressed);
                c.sortKey = e.date;
                return c;
            }},
        Col{{QStringLiteral("Kategori"), Qt::AlignLeft | Qt::AlignVCenter, 200},
            [](const Expense& e) { return RecordCell(e.category, e.method); }},
        Col{{QStringLiteral("Tutar"), Qt::AlignRight | Qt::AlignVCenter, 150},
            [](const Expense& e) {
                RecordCell c;
                // The amount is formatted in Turkish locale with two decimals, so 2040 becomes
                // "-USD 2.040,00" and 780.5 becomes "-USD 780,50".
                c.text = QStringLiteral("-USD ") +
                         QLocale(QLocale::Turkish, QLocale::Turkey).toString(e.amount, 'f', 2);
                c.tone = QStringLiteral("danger");
                c.strong = true;
                c.sortKey = e.amount;
                return c;
            }},
        Col{{QString(), Qt::AlignRight | Qt::AlignVCenter, 96, false},
            [](const Expense&) { return RecordCell{}; }},
    });
    using namespace palette::expenseCategory;
    // The four rows are given in date order. e3 has an empty project, so it gets the general
    // overhead badge.
    model->reset({
        {"e1", "Unity Pro yıllık lisans", "Yazılım ve Lisanslar", "Orbit Drifters", "Kredi Kartı",
         colors::argb(software), "code", 2040, QDate(2025, 3, 14)},
        {"e2", "Karakter konsept çizimleri", "Sanat ve Varlıklar", "Orbit Drifters", "Banka Havalesi",
         colors::argb(artAssets), "palette", 1250, QDate(2025, 3, 9)},
        {"e3", "Ofis kirası — Mart", "Ofis ve Genel Gider", QString(), "Banka Havalesi",
         colors::argb(officeOverhead), "business", 3200, QDate(2025, 3, 1)},
        {"e4", "Steam Next Fest tanıtım kampanyası", "Pazarlama", "Lantern Hollow", "Kredi Kartı",
         colors::argb(marketing), "campaign", 780.5, QDate(2025, 2, 24)},
    });
    return model;
}

QWidget* listsBlock(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(sectionTitle(QStringLiteral("LİSTE, FİLTRE VE DURUMLAR"), box));
    // The filter bar gets a search placeholder, a project selector, a period selector and a
    // category chip strip with software preselected.
    auto* filters = new FilterBar(box);
    filters->setSearchPlaceholder(QStringLiteral("Açıklama, kategori veya proje ara..."));
    auto* projects = new QComboBox;
    projects->addItem(QStringLiteral("Tüm Projeler ve Genel Giderler"));
    filters->addSelector(projects);
    filters->addPeriodSelector();
    ChipStrip* chips = filters->addChipStrip(QStringLiteral("Tüm Kategoriler"));
    using namespace palette::expenseCategory;
    chips->addChip("software", QStringLiteral("Yazılım"), QStringLiteral("code"), colors::argb(software));
    chips->addChip("art_assets", QStringLiteral("Sanat ve Varlıklar"), QStringLiteral("palette"),
                   colors::argb(artAssets));
    chips->addChip("marketing", QStringLiteral("Pazarlama"), QStringLiteral("campaign"),
                   colors::argb(marketing));
    chips->addChip("hardware", QStringLiteral("Donanım"), QStringLiteral("computer"), colors::argb(hardware));
    chips->addChip("salaries", QStringLiteral("Maaşlar"), QStringLiteral("payments"), colors::argb(salaries));
    chips->setSelected(QStringLiteral("software"));
    col->addWidget(filters);

    // The main list gets edit and delete row actions, and e3 is marked busy. Sorting column 0
    // descending orders by the date sortKey, giving e1 (Mar 14), e2 (Mar 9), e3 (Mar 1) and then
    // e4 (Feb 24). e2 is then selected.
    auto* list = new RecordListView(expenseModel(box), box);
    list->setRowActions(
        {{"edit", "edit", "Gideri Düzenle", {}}, {"delete", "delete_outline", "Gideri Sil", "danger"}});
    list->setBusyKeys({QStringLiteral("e3")});
    list->sortBy(0, Qt::DescendingOrder);
    list->showRows();
    list->selectKey(QStringLiteral("e2"));
    // Fixes the height at 4*64+46 = 302 px: four 64 px rows plus 46 px.
    list->setFixedHeight(4 * 64 + 46);
    col->addWidget(list);

    auto* states = new QHBoxLayout;
    states->setSpacing(16);
    // Three side-by-side views, each with its own model and each set to a different display state:
    // loading, empty and error.
    auto* loading = new RecordListView(expenseModel(box), box);
    loading->showLoading();
    auto* emptyModel = expenseModel(box);
    // Clearing this model leaves showRows with no rows, so the empty state configured below is
    // what appears.
    emptyModel->reset({});
    auto* empty = new RecordListView(emptyModel, box);
    empty->setEmptyState(QStringLiteral("receipt_long"), QStringLiteral("Henüz Kayıtlı Gider Yok"),
                         QStringLiteral("Seçili filtrelere uygun gider kaydı bulunamadı."),
                         QStringLiteral("İlk Gideri Kaydet"));
    empty->showRows();
    auto* failed = new RecordListView(expenseModel(box), box);
    failed->showError(QStringLiteral("Sunucuya ulaşılamıyor."));
    for (auto* v : {loading, empty, failed}) {
        v->setFixedHeight(250);
        states->addWidget(v, 1);
    }
    col->addLayout(states);
    return box;
}

// Builds a 1280×1640 page from top to bottom: title, buttons, the form and side columns split 3:2,
// the summary cards, and the lists block.
nv::shots::Registrar gallery("kit_gallery", [] {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("kitGallery"));
    // A plain QWidget paints a stylesheet background only with WA_StyledBackground set, so the
    // "page" surface needs it.
    page->setAttribute(Qt::WA_StyledBackground);
    page->setProperty("surface", "page");
    page->resize(1280, 1640);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(32, 28, 32, 28);
    col->setSpacing(18);
    auto* title = new QLabel(QStringLiteral("Ekran Takımı"), page);
    title->setProperty("textStyle", "display");
    col->addWidget(title);
    col->addWidget(sectionTitle(QStringLiteral("DÜĞMELER"), page));
    col->addWidget(buttonsRow(page));
    auto* middle = new QHBoxLayout;
    middle->setSpacing(20);
    middle->addWidget(formColumn(page), 3);
    middle->addWidget(sideColumn(page), 2);
    col->addLayout(middle);
    col->addWidget(sectionTitle(QStringLiteral("ÖZET KARTLARI"), page));
    col->addWidget(summaryRow(page));
    col->addWidget(listsBlock(page));
    col->addStretch(1);
    return page;
});

// A form dialog with amount and date side by side in a ResponsiveRow built with 360, a description
// field below, and a failure message shown. It is sized to 560×460.
nv::shots::Registrar formDialog("kit_form_dialog", [] {
    auto* d = new FormDialog(QStringLiteral("Yeni Gider Ekle"), QStringLiteral("receipt_long"));
    d->setSubtitle(QStringLiteral(
        "Stüdyo genel giderlerini veya projeye özel harcamaları fatura ekiyle birlikte kaydedin."));
    d->setPrimaryText(QStringLiteral("Gideri Kaydet"));
    auto* row = new ResponsiveRow(360);
    auto* money = new MoneyField;
    money->setCurrency(QStringLiteral("USD"));
    row->addWidget(new LabeledField(QStringLiteral("Tutar (USD) *"), money));
    auto* date = new DateField;
    date->setDisplayFormat(QStringLiteral("MMM dd, yyyy"));
    date->setDate(QDate(2025, 3, 14));
    row->addWidget(new LabeledField(QStringLiteral("Tarih *"), date));
    d->body()->addWidget(row);
    auto* description = new LabeledField(QStringLiteral("Açıklama *"));
    description->lineEdit()->setPlaceholderText(QStringLiteral("Örn. Unity Pro lisansı"));
    d->body()->addWidget(description);
    d->showFailure(QStringLiteral("Gider kaydedilemedi: bağlantı zaman aşımına uğradı."));
    d->resize(560, 460);
    return d;
});

// A destructive confirm dialog with a warning icon and matching title and confirm text, sized to
// 480×240.
nv::shots::Registrar confirmDialog("kit_confirm_dialog", [] {
    ConfirmDialog::Options o;
    o.title = QStringLiteral("Gideri Sil");
    o.message = QStringLiteral(
        "Bu gider kaydını (Unity Pro yıllık lisans) silmek istediğinize emin misiniz? Fatura veya "
        "fiş eki varsa bulut depolamadan da silinecektir.");
    o.confirmText = QStringLiteral("Gideri Sil");
    o.icon = QStringLiteral("warning_amber");
    o.destructive = true;
    auto* d = new ConfirmDialog(o);
    d->resize(480, 240);
    return d;
});

} // namespace
