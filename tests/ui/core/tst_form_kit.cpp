/*
 * Exercises the form building blocks: theme fonts loaded from resources, a labelled field whose
 * error clears on input, the money field's typing and paste rules, the date field and its picker,
 * an option drop-down that keeps stored values it has no option for, and the form and confirm
 * dialogs. Gate lets a test hold a dialog's asynchronous submit open. Its coroutine counts each
 * call and, unless the gate is already open, suspends on the released signal until open() sets the
 * answer. redEdge and findNotice read results back from the screen: a red left border, and a
 * visible notice widget in the window.
 */
#include "core/config/app_theme.h"
#include "core/widgets/form/date_field.h"
#include "core/widgets/form/form_dialog.h"
#include "core/widgets/form/labeled_field.h"
#include "core/widgets/form/money_field.h"
#include "core/widgets/form/option_combo_box.h"
#include "core/widgets/spinner_button.h"

#include <QCoro/QCoroSignal>

#include <QApplication>
#include <QCalendarWidget>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace nv;

namespace {

// Holds a submit in flight until the test opens it.
class Gate : public QObject {
    Q_OBJECT
public:
    // Number of submit coroutines started. A dialog that ignores a press leaves it unchanged,
    // which is how the tests tell that nothing was submitted.
    int calls = 0;
    // The value every submit returns once it may finish. Changing it after open() only affects
    // later submits, because those no longer wait.
    bool answer = true;
    // Once true, later submits return at once without suspending. Tests set it up front when they
    // need no hold.
    bool opened = false;
    // Stores the answer before emitting released, so a coroutine that is resumed by the signal
    // reads the new value.
    void open(bool result) {
        answer = result;
        opened = true;
        emit released();
    }
    // Returns a coroutine factory that captures this, so the Gate must outlive any submit that is
    // still suspended on it.
    FormDialog::Submit submit() {
        return [this]() -> QCoro::Task<bool> {
            ++calls;
            if (!opened) co_await qCoro(this, &Gate::released);
            co_return answer;
        };
    }
signals:
    void released();
};

// Grabs the widget and tests its left edge at half height with the same strong-red rule the theme
// check uses: red above 200, green under 120.
bool redEdge(QWidget* w) {
    const QImage img = w->grab().toImage();
    const QColor edge = img.pixelColor(0, img.height() / 2);
    return edge.red() > 200 && edge.green() < 120;
}

// Searches the whole top-level window, not just host, for children named "notice" and returns the
// first visible one, or null when none is showing.
QWidget* findNotice(QWidget* host) {
    for (QWidget* w : host->window()->findChildren<QWidget*>(QStringLiteral("notice")))
        if (w->isVisible()) return w;
    return nullptr;
}

} // namespace

class TstFormKit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppTheme::apply(*qApp); }

    // ---- fonts ------------------------------------------------------------------------

    void fonts_come_from_the_resources() {
        // loadFonts returns the family names it registered; both the text family and the icon
        // family must be among them.
        const QStringList loaded = AppTheme::loadFonts();
        QVERIFY2(loaded.contains("Inter"), qPrintable(loaded.join(',')));
        QVERIFY2(loaded.contains("Material Icons"), qPrintable(loaded.join(',')));
        // Each file is read from the program itself, not from the system's font folders.
        QStringList families;
        // Each resource path is opened with QFile and parsed as a raw font at 20 pixels. A failed
        // open or an invalid font puts the file's path in the failure message.
        for (const QString& file : AppTheme::fontResources()) {
            QFile f(file);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(file));
            const QRawFont raw(f.readAll(), 20);
            QVERIFY2(raw.isValid(), qPrintable(file));
            families << raw.familyName();
        }
        QVERIFY(families.contains("Inter"));
        QVERIFY(families.contains("Material Icons"));
        // Ligatures work: "dashboard" is one glyph, not nine letters.
        QFont icons(AppTheme::iconFamily());
        icons.setPixelSize(24);
        // A limit of 30 pixels at a 24-pixel size leaves room for one icon glyph, but not for nine
        // letters laid side by side.
        QVERIFY(QFontMetrics(icons).horizontalAdvance(QStringLiteral("dashboard")) <= 30);
    }

    // ---- labelled field ---------------------------------------------------------------

    void field_error_line_and_border_clear_on_typing() {
        LabeledField field(QStringLiteral("E-posta Adresi"));
        field.setHint(QStringLiteral("İş adresiniz"));
        field.resize(320, 120);
        field.show();
        // Waits until the field is on screen so the grabs in redEdge show the styled, laid-out
        // widget.
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QLineEdit* edit = field.lineEdit();
        QVERIFY(edit);
        QVERIFY(!redEdge(edit));
        // Relies on the error line being the last QLabel child of the field.
        auto* errorLine = field.findChildren<QLabel*>().last();

        field.setError(QStringLiteral("Geçerli bir e-posta adresi girin"));
        QVERIFY(field.hasError());
        QVERIFY(errorLine->isVisible());
        QCOMPARE(errorLine->text(), QStringLiteral("Geçerli bir e-posta adresi girin"));
        QVERIFY(redEdge(edit));
        QVERIFY(edit->property("error").toBool());

        // A single keystroke is enough to clear the message, hide the line and drop the red
        // border.
        QTest::keyClick(edit, Qt::Key_A);
        QVERIFY(!field.hasError());
        QVERIFY(!errorLine->isVisible());
        QVERIFY(!redEdge(edit));
    }

    void field_other_inputs_clear_their_error() {
        LabeledField combo(QStringLiteral("Kategori *"), new OptionComboBox);
        // input() returns the widget that was passed to the constructor, so the cast matches what
        // was given.
        auto* box = static_cast<OptionComboBox*>(combo.input());
        // Each option holds a value, a label, an icon name and a colour, the last two empty here;
        // index 1 is the "b" entry.
        box->setOptions({{"a", "A", {}, {}}, {"b", "B", {}, {}}});
        combo.setError(QStringLiteral("Seçin"));
        // Emitting activated stands in for a user's pick, and a pick alone clears the error.
        emit box->activated(1);
        QVERIFY(!combo.hasError());

        LabeledField notes(QStringLiteral("Not"), new QPlainTextEdit);
        notes.setError(QStringLiteral("Uzun"));
        // For a plain text editor, changing its text clears the error, just as typing does in a
        // line edit.
        static_cast<QPlainTextEdit*>(notes.input())->setPlainText(QStringLiteral("x"));
        QVERIFY(!notes.hasError());
    }

    // ---- money field ------------------------------------------------------------------

    void money_input_rule_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");   // key by key
        QTest::addColumn<QString>("pasted"); // the whole text at once
        QTest::addColumn<double>("amount");  // of the kept text; -1: none
        // The rows show how typing and pasting differ. A refused key is dropped and typing goes
        // on, while sanitize stops at the first refused character. So "12a3" types as "123" but
        // pastes as "12", and "-5" types as "5" but pastes as nothing.
        QTest::newRow("two decimals at most") << "12,345"
                                              << "12,34"
                                              << "12,34" << 12.34;
        QTest::newRow("letters") << "abc"
                                 << ""
                                 << "" << -1.0;
        // Typed key by key, the second dot is refused and the 3 still lands as a second decimal,
        // giving "1.23". Pasted, the text stops at the refused dot and keeps "1.2".
        QTest::newRow("one separator") << "1.2.3"
                                       << "1.23"
                                       << "1.2" << 1.23;
        QTest::newRow("comma decimal") << "0,5"
                                       << "0,5"
                                       << "0,5" << 0.5;
        QTest::newRow("dot decimal") << "1500.75"
                                     << "1500.75"
                                     << "1500.75" << 1500.75;
        QTest::newRow("a letter inside") << "12a3"
                                         << "123"
                                         << "12" << 123.0;
        QTest::newRow("leading separator") << ",5"
                                           << ",5"
                                           << ",5" << 0.5;
        // A lone separator is kept as text but yields no amount.
        QTest::newRow("separator alone") << "."
                                         << "."
                                         << "." << -1.0;
        QTest::newRow("no minus") << "-5"
                                  << "5"
                                  << "" << 5.0;
        // Typing "1.234,56": after "1.23" the third decimal digit, the comma and the remaining
        // digits are all refused, so the text stays "1.23".
        QTest::newRow("grouping refused") << "1.234,56"
                                          << "1.23"
                                          << "1.23" << 1.23;
        // Digits from another script are refused entirely, so nothing is kept either way.
        QTest::newRow("other digits") << "١٢"
                                      << ""
                                      << "" << -1.0;
    }
    void money_input_rule() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, pasted);
        QFETCH(double, amount);
        MoneyField field;
        // Key by key, with the typed text in each event (keyClicks knows Latin-1 keys only).
        for (QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, &field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        // The text left after every key event must match the kept column exactly.
        QCOMPARE(field.text(), kept);
        // sanitize is static and is checked on the whole typed string at once, as a paste would
        // deliver it.
        QCOMPARE(MoneyField::sanitize(typed), pasted);
        const auto parsed = field.amount();
        // A negative amount in the data row means amount() must return no value.
        if (amount < 0) QVERIFY(!parsed.has_value());
        else QCOMPARE(*parsed, amount);
    }

    void money_validation_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // validate returns whichever of its two given keys applies, or an empty string when the
        // amount is positive. Whitespace alone counts as blank, while zero and a lone separator
        // count as not positive.
        QTest::newRow("empty") << ""
                               << "blank";
        QTest::newRow("blank") << "   "
                               << "blank";
        QTest::newRow("zero") << "0"
                              << "notPositive";
        QTest::newRow("zero decimals") << "0,00"
                                       << "notPositive";
        QTest::newRow("separator alone") << ","
                                         << "notPositive";
        QTest::newRow("half") << "0,5"
                              << "";
        QTest::newRow("whole") << "250"
                               << "";
    }
    void money_validation() {
        QFETCH(QString, text);
        QFETCH(QString, error);
        MoneyField field;
        field.setText(text);
        QCOMPARE(field.validate("blank", "notPositive"), error);
    }

    void money_prefix_and_prefill() {
        MoneyField field;
        field.setCurrency(QStringLiteral("TRY"));
        // The placeholder uses a comma as the decimal mark, while setAmount writes a dot with two
        // decimals: 1500 becomes "1500.00".
        QCOMPARE(field.placeholderText(), QStringLiteral("0,00"));
        field.setAmount(1500);
        QCOMPARE(field.text(), QStringLiteral("1500.00"));
        QVERIFY(field.textMargins().left() > 0); // the code sits before the amount
    }

    // ---- date field -------------------------------------------------------------------

    void date_picker_clamps_only_its_start_data() {
        // Each row pairs a stored date and a range with the date the picker must open on, which is
        // the stored date clamped into the range. For example, 2019-05-01 with 2020–2035 opens on
        // 2020-01-01, and 2040-02-02 opens on 2035-01-01.
        QTest::addColumn<QDate>("stored");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QDate>("start");
        const QDate y2020(2020, 1, 1), y2035(2035, 1, 1);
        QTest::newRow("before the range") << QDate(2019, 5, 1) << y2020 << y2035 << y2020;
        QTest::newRow("after the range") << QDate(2040, 2, 2) << y2020 << y2035 << y2035;
        QTest::newRow("inside") << QDate(2025, 6, 15) << y2020 << y2035 << QDate(2025, 6, 15);
        QTest::newRow("on the last day") << y2035 << y2020 << y2035 << y2035;
        const QDate today = QDate::currentDate();
        // Built from today so the row always holds: a date 400 days ahead, with a range ending at
        // today + 365, opens on that last day.
        QTest::newRow("future beyond today+365")
            << today.addDays(400) << QDate(2000, 1, 1) << today.addDays(365) << today.addDays(365);
    }
    void date_picker_clamps_only_its_start() {
        QFETCH(QDate, stored);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QDate, start);
        QWidget host;
        auto* field = new DateField(&host);
        field->setRange(first, last);
        field->setDate(stored);
        host.show();
        // Created after setDate, so only changes caused by the picker are counted.
        QSignalSpy changed(field, &DateField::dateChanged);
        // pickerInitialDate reports the clamped start without opening anything. openPicker then
        // returns the calendar, whose selection and bounds must match the start and the range.
        QCOMPARE(field->pickerInitialDate(), start);
        QCalendarWidget* calendar = field->openPicker();
        QCOMPARE(calendar->selectedDate(), start);
        QCOMPARE(calendar->minimumDate(), first);
        QCOMPARE(calendar->maximumDate(), last);
        // Dismissed: the stored date stays as it was.
        QTest::keyClick(calendar, Qt::Key_Escape);
        // The picker may close only after events are processed, so QTRY waits until picker()
        // returns null.
        QTRY_VERIFY(!field->picker());
        // Clamping only moves where the picker opens; the stored date is kept, even when it lies
        // outside the range.
        QCOMPARE(field->date(), stored);
        QCOMPARE(changed.count(), 0);
    }

    void date_picked_day_replaces_the_date() {
        QWidget host;
        auto* field = new DateField(&host);
        field->setRange(QDate(2020, 1, 1), QDate(2035, 1, 1));
        field->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        field->setDate(QDate(2024, 3, 9));
        host.show();
        QCOMPARE(field->text(), QStringLiteral("09.03.2024"));
        QSignalSpy changed(field, &DateField::dateChanged);
        QCalendarWidget* calendar = field->openPicker();
        // Emitting clicked stands in for a user choosing a day on the calendar.
        emit calendar->clicked(QDate(2024, 6, 1));
        QCOMPARE(field->date(), QDate(2024, 6, 1));
        // One pick gives one dateChanged and closes the picker.
        QCOMPARE(changed.count(), 1);
        QTRY_VERIFY(!field->picker());
        field->setDisplayFormat(QStringLiteral("MMMM yyyy"));
        // The text follows a display format set after the pick; the expected text uses the Turkish
        // name for June.
        QCOMPARE(field->text(), QStringLiteral("Haziran 2024"));
    }

    void date_optional_shows_placeholder_and_clears() {
        QWidget host;
        auto* field = new DateField(&host);
        field->setPlaceholder(QStringLiteral("Tahmini çıkış tarihini seçin (İsteğe bağlı)"));
        field->setClearable(true);
        const QDate today = QDate::currentDate();
        field->setDefaultDate(today.addDays(180));
        field->setRange(QDate(2020, 1, 1), QDate(2035, 1, 1));
        host.show();
        // With no date set, the field shows the placeholder instead of a date.
        QCOMPARE(field->text(), QStringLiteral("Tahmini çıkış tarihini seçin (İsteğe bağlı)"));
        // The picker opens on the default date clamped into the range, computed here with
        // clampInto itself so the check holds on any day.
        QCOMPARE(field->pickerInitialDate(),
                 DateField::clampInto(today.addDays(180), field->first(), field->last()));
        // The clear button is found by its object name and stays hidden until a date is set.
        auto* clear = field->findChild<QPushButton*>(QStringLiteral("dateFieldClear"));
        QVERIFY(clear && clear->isHidden());
        field->setDate(QDate(2026, 1, 1));
        QVERIFY(!clear->isHidden());
        QSignalSpy changed(field, &DateField::dateChanged);
        clear->click();
        QVERIFY(!field->date().isValid());
        // Clearing leaves an invalid date, emits dateChanged once and sets the "empty" property.
        QCOMPARE(changed.count(), 1);
        QVERIFY(field->property("empty").toBool());
    }

    // ---- option drop-down ---------------------------------------------------------------

    void option_temporary_entry_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("temporary");
        QTest::addColumn<QString>("shown");
        // Matching is case-insensitive: "SOFTWARE" selects the "software" option without adding a
        // temporary entry.
        QTest::newRow("exact") << "software" << false << "Yazılım";
        QTest::newRow("other case") << "SOFTWARE" << false << "Yazılım";
        // A value that matches no option is added as a temporary extra entry that shows the raw
        // value.
        QTest::newRow("deleted option") << "legacy_tool" << true << "legacy_tool";
        QTest::newRow("departed member id") << "a1b2-c3" << true << "a1b2-c3";
        // An empty value selects nothing (index −1) and adds no entry.
        QTest::newRow("empty") << "" << false << "";
    }
    void option_temporary_entry() {
        QFETCH(QString, stored);
        QFETCH(bool, temporary);
        QFETCH(QString, shown);
        OptionComboBox box;
        box.setOptions(
            {{"software", "Yazılım", "code", QColor(Qt::blue)}, {"marketing", "Pazarlama", {}, {}}});
        box.setValue(stored);
        QCOMPARE(box.hasTemporaryEntry(), temporary);
        // That is two options, plus one temporary entry when the value matched neither.
        QCOMPARE(box.count(), temporary ? 3 : 2);
        QCOMPARE(box.currentText(), shown);
        QCOMPARE(box.currentIndex() < 0, stored.isEmpty());
        // Saved unchanged while the user picks nothing.
        QCOMPARE(box.value(), stored);
    }

    void option_user_pick_and_live_list() {
        OptionComboBox box;
        // The unmatched-label function sets the temporary entry's text, so "kickstarter" shows as
        // "Eski: kickstarter".
        box.setUnmatchedLabel([](const QString& v) { return QStringLiteral("Eski: ") + v; });
        box.setOptions({{"steam", "Steam", {}, {}}, {"grants", "Hibeler", {}, {}}});
        box.setValue(QStringLiteral("kickstarter"));
        QCOMPARE(box.currentText(), QStringLiteral("Eski: kickstarter"));
        QSignalSpy changed(&box, &OptionComboBox::valueChanged);
        // Re-picking the same entry keeps the stored spelling and says nothing.
        emit box.activated(box.currentIndex());
        QCOMPARE(changed.count(), 0);
        // Selecting index 1 and then emitting activated mimics a user's pick of "grants". The
        // value becomes that option's key, and valueChanged fires once.
        box.setCurrentIndex(1);
        emit box.activated(1);
        QCOMPARE(box.value(), QStringLiteral("grants"));
        QCOMPARE(changed.count(), 1);
        // The list changes while the form is open: the choice stays.
        box.setOptions({{"grants", "Destek ve Hibeler", {}, {}}});
        // The new list still holds "grants", so the choice stays, now shown with its new label,
        // and no temporary entry is needed.
        QCOMPARE(box.currentText(), QStringLiteral("Destek ve Hibeler"));
        QVERIFY(!box.hasTemporaryEntry());
        // A value that becomes an entry loses its temporary entry.
        box.setValue(QStringLiteral("KICKSTARTER"));
        QVERIFY(box.hasTemporaryEntry());
        // The new option matches case-insensitively, so the temporary entry goes away while
        // value() keeps the stored upper-case spelling.
        box.setOptions({{"kickstarter", "Kickstarter", {}, {}}});
        QVERIFY(!box.hasTemporaryEntry());
        QCOMPARE(box.currentText(), QStringLiteral("Kickstarter"));
        QCOMPARE(box.value(), QStringLiteral("KICKSTARTER"));
    }

    // ---- form dialog ----------------------------------------------------------------------

    void dialog_busy_then_failure_stays() {
        QWidget host;
        host.resize(800, 600);
        host.show();
        Gate gate;
        // Parented to host, so the success notice can later be found in host's window.
        auto* dialog = new FormDialog(QStringLiteral("Yeni Gelir"), QStringLiteral("trending_up"), &host);
        dialog->setSubmit(gate.submit());
        dialog->setFailureText(QStringLiteral("Gelir kaydedilemedi."));
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // The gate is still closed, so the submit coroutine starts and suspends, leaving the
        // dialog busy with a spinner on the primary button.
        dialog->primaryButton()->click();
        QCOMPARE(gate.calls, 1);
        QVERIFY(dialog->isBusy());
        QVERIFY(dialog->primaryButton()->isBusy());
        QVERIFY(!dialog->cancelButton()->isEnabled());
        // Calling submit() directly while busy must not start a second coroutine, so calls stays
        // at 1.
        dialog->submit(); // a second press while busy does nothing
        QCOMPARE(gate.calls, 1);
        // open(false) resumes the suspended submit with a failure. The dialog stays open, shows
        // the failure text in its failure frame and re-enables cancel.
        gate.open(false);
        QTRY_VERIFY(!dialog->isBusy());
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->failure(), QStringLiteral("Gelir kaydedilemedi."));
        QVERIFY(dialog->findChild<QFrame*>(QStringLiteral("formDialogFailure"))->isVisible());
        QVERIFY(dialog->cancelButton()->isEnabled());
        // Trying again clears the failure first; success closes and shows the notice.
        dialog->setSuccessNotice(QStringLiteral("Gelir kaydedildi."));
        // The gate is already open, so the next submit returns true at once, without waiting.
        gate.answer = true;
        QSignalSpy succeeded(dialog, &FormDialog::succeeded);
        dialog->primaryButton()->click();
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(succeeded.count(), 1);
        // The success notice is looked up in the host's window after the dialog has closed.
        QVERIFY(findNotice(&host));
        QCOMPARE(findNotice(&host)->property("noticeKind").toString(), QStringLiteral("success"));
    }

    void dialog_validation_stops_before_submit() {
        Gate gate;
        // Opened up front, so a submit that does start finishes immediately.
        gate.opened = true;
        FormDialog dialog(QStringLiteral("Form"), QStringLiteral("edit"));
        bool valid = false;
        dialog.setValidator([&] { return valid; });
        dialog.setSubmit(gate.submit());
        dialog.show();
        dialog.primaryButton()->click();
        // While the validator returns false, the submit never starts and no dialog-level failure
        // is set.
        QCOMPARE(gate.calls, 0);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.failure().isEmpty()); // field errors are the validator's to show
        valid = true;
        dialog.primaryButton()->click();
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(gate.calls, 1);
    }

    void dialog_keys_data() {
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("submits");
        QTest::addColumn<bool>("open");
        // Enter or keypad Enter in a single-line input submits and closes the dialog. In a
        // multi-line editor Return stays text input, so nothing is submitted. Escape closes
        // without submitting.
        QTest::newRow("Enter in a line") << false << int(Qt::Key_Return) << 1 << false;
        QTest::newRow("keypad Enter") << false << int(Qt::Key_Enter) << 1 << false;
        QTest::newRow("Enter in notes") << true << int(Qt::Key_Return) << 0 << true;
        QTest::newRow("Escape") << false << int(Qt::Key_Escape) << 0 << false;
    }
    void dialog_keys() {
        QFETCH(bool, multiLine);
        QFETCH(int, key);
        QFETCH(int, submits);
        QFETCH(bool, open);
        Gate gate;
        gate.opened = true;
        FormDialog dialog(QStringLiteral("Form"), QStringLiteral("edit"));
        // The cast gives both branches of the conditional the same pointer type.
        QWidget* input = multiLine ? static_cast<QWidget*>(new QPlainTextEdit) : new QLineEdit;
        dialog.body()->addWidget(input);
        dialog.setSubmit(gate.submit());
        dialog.show();
        // Focus and key delivery need the dialog to be active, not just exposed.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        input->setFocus();
        QTest::keyClick(input, Qt::Key(key));
        // QTRY lets a submit complete through the event loop before the visibility is compared.
        QTRY_COMPARE(dialog.isVisible(), open);
        QCOMPARE(gate.calls, submits);
        // Escape must reject the dialog rather than accept it.
        if (key == Qt::Key_Escape) QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void dialog_closed_while_busy_drops_the_outcome() {
        QWidget host;
        host.show();
        Gate gate;
        auto* dialog = new FormDialog(QStringLiteral("Form"), QStringLiteral("edit"), &host);
        dialog->setSubmit(gate.submit());
        dialog->setSuccessNotice(QStringLiteral("Kaydedildi"));
        dialog->show();
        // The gate is closed, so the submit suspends and the dialog is busy when Escape arrives.
        dialog->primaryButton()->click();
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        // Resumes the submit with success after the dialog has closed. The short wait lets the
        // coroutine finish, and no success notice may appear.
        gate.open(true);
        QTest::qWait(20);
        QVERIFY(!findNotice(&host));
    }

    void confirm_destructive_is_red() {
        ConfirmDialog::Options o;
        o.title = QStringLiteral("Seçeneği Sil");
        o.message = QStringLiteral("‘Steam’ seçeneğini açılır listeden silmek istediğinize emin misiniz?");
        o.confirmText = QStringLiteral("Sil");
        o.icon = QStringLiteral("delete_outline");
        // Destructive gives the primary button the "danger" variant, which the grab below checks
        // as a red fill.
        o.destructive = true;
        ConfirmDialog dialog(o);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.primaryButton()->text(), QStringLiteral("Sil"));
        QCOMPARE(dialog.primaryButton()->property("variant").toString(), QStringLiteral("danger"));
        const QImage button = dialog.primaryButton()->grab().toImage();
        // Samples six pixels in from the left at half height, inside the fill; red must be above
        // 180 and blue under 80.
        const QColor fill = button.pixelColor(6, button.height() / 2);
        QVERIFY2(fill.red() > 180 && fill.blue() < 80, qPrintable(fill.name()));
        QCOMPARE(dialog.messageLabel()->text(), o.message);
        // Without an action, confirming just accepts.
        dialog.primaryButton()->click();
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // Brace-initialised with only a title, a message and the confirm text. Without
        // destructive, the button gets no variant property at all.
        ConfirmDialog plain(
            {QStringLiteral("Ayrıl"), QStringLiteral("Emin misiniz?"), QStringLiteral("Ayrıl")});
        QVERIFY(!plain.primaryButton()->property("variant").isValid());
    }
};

QTEST_MAIN(TstFormKit)
#include "tst_form_kit.moc"
