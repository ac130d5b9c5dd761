/*
 * Tests the custom dropdown option parts of the workspace feature: id generation, permission
 * summaries, the CustomOptionDialog for each option kind, and the management tab over an in-memory
 * StudioDropdownOptionsNotifier. Dialog tests build the dialog directly, fill its fields, and call
 * submit or buildOption with a fixed stamp before comparing the resulting CustomDropdownOption.
 * Tab tests build a fresh Lists each time, so the tab starts on the default options. They drive
 * add, delete, reset and edit through the dialogs the tab returns, then poll until the notifier's
 * list changes.
 */
#include "core/widgets/form/form_dialog.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/spinner_button.h"
#include "features/workspace/domain/option_choices.h"
#include "features/workspace/presentation/studio_dropdown_options_notifier.h"
#include "features/workspace/presentation/widgets/custom_option_dialog.h"
#include "features/workspace/presentation/widgets/dropdown_options_management_tab.h"

#include <nv_test/wait.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace nv;
using nv_test::wait;

namespace {

// The option lists of one studio kept in memory (no backend, no preference file).
struct Lists {
    // options is declared after studioId and repository, so both exist when it is built from them.
    // repository keeps its default value.
    state::Value<QString> studioId{QStringLiteral("w1")};
    state::Value<std::shared_ptr<DropdownOptionsRepository>> repository;
    StudioDropdownOptionsNotifier options{studioId, repository};
};

// Reads the optionId property of each row frame, in the order the tab shows them.
QStringList rowIds(const DropdownOptionsManagementTab& tab) {
    QStringList out;
    for (QFrame* r : tab.rows()) out << r->property("optionId").toString();
    return out;
}

// Collects notices whether hidden or not, and skips any notice that has no noticeText label.
QStringList noticeTexts(QWidget* window) {
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("notice")))
        if (auto* l = w->findChild<QLabel*>(QStringLiteral("noticeText"))) out << l->text();
    return out;
}

QStringList ids(const OptionList& list) {
    QStringList out;
    for (const auto& o : list) out << o.id;
    return out;
}

} // namespace

class TstOptionLists : public QObject {
    Q_OBJECT
private slots:
    // With nothing typed, the id comes from the label: it is lower-cased, runs of white space
    // become one underscore, letters outside ASCII are dropped (Erişim gives eriim), and digits
    // and underscores stay. A label with no usable character gives item_ followed by the stamp. A
    // typed id is trimmed and kept in its own case.
    void generatedIds_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("id");
        QTest::newRow("words") << "Sunucu Gideri"
                               << ""
                               << "sunucu_gideri";
        QTest::newRow("diacritics dropped") << "Erken Erişim"
                                            << ""
                                            << "erken_eriim";
        QTest::newRow("white space runs") << "Steam \t  Deck"
                                          << ""
                                          << "steam_deck";
        QTest::newRow("digits and underscore") << "Q3_Fon 2025"
                                               << ""
                                               << "q3_fon_2025";
        QTest::newRow("symbols only") << "?!%"
                                      << ""
                                      << "item_1700000000000";
        QTest::newRow("typed id wins") << "Patreon"
                                       << "  PATREON_id "
                                       << "PATREON_id";
    }
    void generatedIds() {
        QFETCH(QString, label);
        QFETCH(QString, typed);
        QFETCH(QString, id);
        // The free function and the dialog's buildOption must give the same id for the same input
        // and stamp.
        QCOMPARE(optionIdFor(label, typed, 1700000000000), id);
        CustomOptionDialog d(DropdownType::expenseCategory, std::nullopt);
        d.nameField()->lineEdit()->setText(label);
        d.idField()->lineEdit()->setText(typed);
        QCOMPARE(d.buildOption(1700000000000).id, id);
    }

    // Only some rights appear in the summary. An edit right alone lists Projeler, while delete
    // rights alone still read as read-only.
    void permissionSummaries_data() {
        QTest::addColumn<WorkspacePermissions>("permissions");
        QTest::addColumn<QString>("text");
        QTest::newRow("read-only") << WorkspacePermissions::readOnly()
                                   << "Aktif Yetkiler: Giderler, Gelirler";
        QTest::newRow("none") << WorkspacePermissions{} << "Yalnızca Okuma / Gözlemci";
        QTest::newRow("full") << WorkspacePermissions::full()
                              << "Aktif Yetkiler: Projeler, Giderler, Gelirler, Ekip Yönetimi";
        QTest::newRow("edit projects only")
            << WorkspacePermissions{}.copyWith({.editProject = true}) << "Aktif Yetkiler: Projeler";
        QTest::newRow("delete rights alone")
            << WorkspacePermissions{}.copyWith({.deleteProject = true, .deleteExpense = true})
            << "Yalnızca Okuma / Gözlemci";
    }
    void permissionSummaries() {
        QFETCH(WorkspacePermissions, permissions);
        QFETCH(QString, text);
        QCOMPARE(permissionSummary(permissions), text);
    }

    void dialogTexts() {
        // Texts, extra fields and default icon and colour depend on the kind. A currency gets a
        // symbol field and an ISO code label, a role preset gets a role box set to member and nine
        // permission boxes, and other kinds get neither.
        CustomOptionDialog currency(DropdownType::currency, std::nullopt);
        QCOMPARE(currency.titleLabel()->text(), QString("Yeni Seçenek / Şablon Ekle"));
        QCOMPARE(currency.primaryButton()->text(), QString("Ekle"));
        QCOMPARE(currency.cancelButton()->text(), QString("İptal"));
        QCOMPARE(currency.nameField()->label()->text(), QString("Para Birimi Adı / Tanımı *"));
        QCOMPARE(currency.idField()->label()->text(), QString("Para Birimi Kodu (ISO) *"));
        QCOMPARE(currency.idField()->lineEdit()->placeholderText(), QString("Örn. CHF"));
        QVERIFY(currency.symbolField());
        QCOMPARE(currency.selectedIcon(), QString("attach_money"));
        // The default colour for a currency is the first entry of the palette checked in
        // coloursAndIcons.
        QCOMPARE(currency.selectedColor(), 0xFF6366F1u);

        CustomOptionDialog preset(DropdownType::rolePermissionPreset, std::nullopt);
        QCOMPARE(preset.nameField()->label()->text(), QString("Şablon Adı / Başlığı *"));
        QVERIFY(preset.roleBox());
        QCOMPARE(preset.roleBox()->value(), QString("member"));
        QCOMPARE(preset.permissionBoxes().size(), 9);

        CustomOptionDialog other(DropdownType::revenueSource, std::nullopt);
        QCOMPARE(other.nameField()->label()->text(), QString("Görünen İsim / Etiket *"));
        QCOMPARE(other.idField()->label()->text(), QString("Kimlik / Değer (ID)"));
        QVERIFY(!other.symbolField() && !other.roleBox());
        QCOMPARE(other.selectedIcon(), QString("gamepad"));
    }

    void currencyNeedsCode() {
        CustomOptionDialog d(DropdownType::currency, std::nullopt);
        // An empty submit fails with both field errors and emits nothing. After filling, the
        // trimmed code becomes the id and the trimmed name the label, and answered fires once.
        QSignalSpy answered(&d, &CustomOptionDialog::answered);
        QVERIFY(!wait(d.submit()));
        QCOMPARE(d.nameField()->error(), QString("İsim alanı zorunludur"));
        QCOMPARE(d.idField()->error(), QString("Para birimi kodu zorunludur"));
        d.nameField()->lineEdit()->setText(" İsviçre Frangı ");
        d.idField()->lineEdit()->setText(" CHF ");
        QVERIFY(wait(d.submit()));
        QCOMPARE(answered.size(), 1);
        const CustomDropdownOption o = *d.answer();
        QCOMPARE(o.id, QString("CHF"));
        QCOMPARE(o.label, QString("İsviçre Frangı"));
        QVERIFY(!o.code); // the symbol is optional
        QVERIFY(!o.isDefault);
        QVERIFY(!o.defaultRole && !o.permissions);
    }

    void presetPermissions() {
        // A preset without permissions shows the basic set ticked.
        CustomDropdownOption existing;
        existing.id = "lead";
        existing.label = "Lead";
        existing.isDefault = true;
        existing.defaultRole = "lead-role";
        // Editing an option disables the id field. With no stored permissions, the boxes show the
        // basic set, boxes 3 and 4.
        CustomOptionDialog d(DropdownType::rolePermissionPreset, existing);
        QCOMPARE(d.titleLabel()->text(), QString("Seçeneği / Şablonu Düzenle"));
        QCOMPARE(d.primaryButton()->text(), QString("Kaydet"));
        QVERIFY(!d.idField()->lineEdit()->isEnabled());
        QList<bool> ticked;
        for (QCheckBox* b : d.permissionBoxes()) ticked << b->isChecked();
        QCOMPARE(ticked, (QList<bool>{false, false, false, true, true, false, false, false, false}));
        // A stored role outside the three stays selected.
        QCOMPARE(d.roleBox()->value(), QString("lead-role"));
        d.permissionBoxes().at(7)->click(); // addRevenue
        d.permissionBoxes().at(3)->click(); // viewExpenses off
        d.nameField()->lineEdit()->setText("Lead Designer");
        // Box i maps to field i of WorkspacePermissions, so after turning 7 on and 3 off only
        // fields 4 and 7 are true. The id, default mark and stored role carry over from the edited
        // option; the stamp does not replace the id.
        const CustomDropdownOption o = d.buildOption(1);
        QCOMPARE(o.id, QString("lead")); // never changes when editing
        QVERIFY(o.isDefault);
        QCOMPARE(o.defaultRole, std::optional<QString>("lead-role"));
        QCOMPARE(*o.permissions,
                 (WorkspacePermissions{false, false, false, false, true, false, false, true, false}));
    }

    void coloursAndIcons() {
        CustomOptionDialog d(DropdownType::expenseCategory, std::nullopt);
        // Thirteen swatches in this order, the first checked on a new dialog.
        const QList<quint32> palette{0xFF6366F1, 0xFF3B82F6, 0xFF0EA5E9, 0xFF06B6D4, 0xFF10B981,
                                     0xFF0D9488, 0xFFF59E0B, 0xFFF97316, 0xFFEF4444, 0xFFEC4899,
                                     0xFF8B5CF6, 0xFF1E293B, 0xFF64748B};
        QList<quint32> shown;
        for (ColorSwatch* s : d.swatches()) shown << s->argb();
        QCOMPARE(shown, palette);
        QVERIFY(d.swatches().first()->isChecked());
        // The swatches act as one exclusive group: after index 9 is clicked exactly one is
        // checked, and the selected colour follows it.
        d.swatches().at(9)->click();
        QCOMPARE(d.selectedColor(), 0xFFEC4899u);
        int checked = 0;
        for (ColorSwatch* s : d.swatches()) checked += s->isChecked();
        QCOMPARE(checked, 1);

        const auto buttons = d.iconButtons();
        // Twenty-six icon buttons. A button's text is its glyph name, which can differ from its
        // iconName, as music showing music_note does.
        QCOMPARE(buttons.size(), 26);
        QCOMPARE(buttons.first()->toolTip(), QString("Yazılım"));
        QCOMPARE(buttons.last()->property("iconName").toString(), QString("admin_panel_settings"));
        for (QAbstractButton* b : buttons) {
            if (b->property("iconName") == "gamepad") QCOMPARE(b->text(), QString("gamepad"));
            if (b->property("iconName") == "music") QCOMPARE(b->text(), QString("music_note"));
        }
        // Index 5 is gamepad; clicking it moves the check, and buildOption then stores the chosen
        // icon and colour.
        buttons.at(5)->click();
        QCOMPARE(d.selectedIcon(), QString("gamepad"));
        QVERIFY(buttons.at(5)->isChecked());
        QVERIFY(!buttons.at(1)->isChecked());
        d.nameField()->lineEdit()->setText("Patreon");
        const CustomDropdownOption o = d.buildOption(1);
        QCOMPARE(o.iconName, std::optional<QString>("gamepad"));
        QCOMPARE(o.colorValue, std::optional<qint64>(0xFFEC4899));

        // A stored colour outside the palette stays chosen with no swatch marked.
        CustomDropdownOption odd;
        odd.id = "x";
        odd.label = "X";
        odd.colorValue = 0xFF123456;
        // A stored colour outside the palette is kept by buildOption even though no swatch shows
        // it as checked.
        CustomOptionDialog e(DropdownType::expenseCategory, odd);
        for (ColorSwatch* s : e.swatches()) QVERIFY(!s->isChecked());
        QCOMPARE(e.buildOption(1).colorValue, std::optional<qint64>(0xFF123456));
        QCOMPARE(e.selectedIcon(), QString("code")); // no stored icon: the kind's default
    }

    void readOnlyTab() {
        Lists l;
        // false makes the tab read-only: a note appears and there are no add, reset, edit or
        // delete buttons. It opens on projectStatus, the first of eight type chips, and shows that
        // type's defaults with a count badge.
        DropdownOptionsManagementTab tab(l.options, false);
        QVERIFY(tab.readOnlyNote());
        QVERIFY(!tab.addButton() && !tab.resetButton());
        QVERIFY(tab.findChildren<QPushButton*>("editOption").isEmpty());
        QVERIFY(tab.findChildren<QPushButton*>("deleteOption").isEmpty());
        QCOMPARE(tab.typeChips().size(), 8);
        QCOMPARE(tab.selectedType(), DropdownType::projectStatus);
        QCOMPARE(rowIds(tab), ids(DefaultDropdownOptions::getDefaults(DropdownType::projectStatus)));
        QCOMPARE(tab.countBadge()->text(),
                 QString::number(DefaultDropdownOptions::getDefaults(DropdownType::projectStatus).size()) +
                     " eleman");
        // Chip 7 is rolePermissionPreset. Selecting it unchecks chip 0 and lists the preset
        // defaults, whose rows carry a permissions label.
        tab.typeChips().at(7)->click();
        QCOMPARE(tab.selectedType(), DropdownType::rolePermissionPreset);
        QVERIFY(tab.typeChips().at(7)->isChecked() && !tab.typeChips().at(0)->isChecked());
        QCOMPARE(rowIds(tab), ids(DefaultDropdownOptions::getDefaults(DropdownType::rolePermissionPreset)));
        // Presets show their rights in words.
        QVERIFY(!tab.findChildren<QLabel*>("optionPermissions").isEmpty());
    }

    void managerActions() {
        Lists l;
        QWidget window;
        window.resize(900, 700);
        // The tab is parented to a shown window, so the notices it raises can be found under that
        // window.
        auto* tab = new DropdownOptionsManagementTab(l.options, true, &window);
        window.show();
        QVERIFY(!tab->readOnlyNote());
        QVERIFY(tab->addButton() && tab->resetButton());
        tab->selectType(DropdownType::expenseCategory);
        const QStringList defaults = rowIds(*tab);

        // Add through the dialog.
        CustomOptionDialog* add = tab->openAdd();
        add->nameField()->lineEdit()->setText("Sunucu Gideri");
        // The id sunucu_gideri is generated from the label, as in generatedIds. Saving completes
        // later, so the row and the notice are polled for up to two seconds.
        QVERIFY(wait(add->submit()));
        QVERIFY(QTest::qWaitFor([&] { return rowIds(*tab).contains("sunucu_gideri"); }, 2000));
        QVERIFY(noticeTexts(&window).contains("‘Sunucu Gideri’ seçeneği başarıyla eklendi."));

        // Delete asks first, with both paragraphs.
        const CustomDropdownOption first = l.options.options(DropdownType::expenseCategory).first();
        ConfirmDialog* del = tab->confirmDelete(first);
        QCOMPARE(del->titleLabel()->text(), QString("Seçeneği Sil"));
        QCOMPARE(del->messageLabel()->text(),
                 "‘" + first.label +
                     "’ seçeneğini açılır listeden silmek istediğinize emin misiniz?\n\nMevcut kayıtlardaki "
                     "eski veriler "
                     "korunacak, ancak yeni kayıtlarda bu seçenek listelenmeyecektir.");
        del->primaryButton()->click();
        // Clicking the primary button of the confirm dialog performs the deletion, and the row is
        // polled until it disappears.
        QVERIFY(QTest::qWaitFor([&] { return !rowIds(*tab).contains(first.id); }, 2000));

        // Reset brings the defaults back.
        ConfirmDialog* reset = tab->confirmReset();
        QCOMPARE(reset->titleLabel()->text(), QString("Varsayılanlara Sıfırla"));
        QCOMPARE(reset->primaryButton()->text(), QString("Sıfırla"));
        // The reset confirmation uses the caution variant. After confirming, the rows return to
        // exactly the defaults recorded before the add, in the same order.
        QCOMPARE(reset->primaryButton()->property("variant").toString(), QString("caution"));
        QVERIFY(reset->messageLabel()->text().startsWith("Gider Kategorisi listesini orijinal sistem"));
        reset->primaryButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return rowIds(*tab) == defaults; }, 2000));
        QVERIFY(noticeTexts(&window).contains("Gider Kategorisi varsayılan elemanlara sıfırlandı."));

        // Editing a default keeps its id and its default mark.
        const CustomDropdownOption def = l.options.options(DropdownType::expenseCategory).first();
        // Renaming a default option keeps its id and its isDefault mark. The new label is polled
        // on the notifier, not on the tab.
        CustomOptionDialog* edit = tab->openEdit(def);
        edit->nameField()->lineEdit()->setText("Yazılım Araçları");
        QVERIFY(wait(edit->submit()));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return l.options.options(DropdownType::expenseCategory).first().label == "Yazılım Araçları";
            },
            2000));
        const CustomDropdownOption changed = l.options.options(DropdownType::expenseCategory).first();
        QCOMPARE(changed.id, def.id);
        QVERIFY(changed.isDefault);
    }
};

QTEST_MAIN(TstOptionLists)
#include "tst_option_lists.moc"
