/*
 * Tests the list building blocks against small tables of records, under a Turkish default locale.
 * RecordListView wraps a RecordTableModel that keys rows by id. It is fed AsyncValue states
 * through follow(), which picks the face shown (loading, empty, content or error), keeps the
 * selection by key across new lists, sorts on header clicks, and draws row actions, busy spinners
 * and badges. The chip strip, filter bar, period ranges, summary cards, responsive row and CSV
 * export are checked on their own, mostly through geometry, signals and grabbed pixels.
 */
#include "core/config/app_theme.h"
#include "core/widgets/list/chips.h"
#include "core/widgets/list/csv_export.h"
#include "core/widgets/list/filter_bar.h"
#include "core/widgets/list/record_list_view.h"
#include "core/widgets/list/summary_card.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace nv;
using state::AsyncValue;

namespace {

// Plain record for the model; the defaulted equality compares all three fields.
struct Row {
    QString id;
    QString name;
    double amount;
    bool operator==(const Row&) const = default;
};

// Each column pairs a header part (title, alignment, width and a flag) with a function that turns
// a Row into a RecordCell. The name column takes the default header settings, and the amount
// column shows text but sorts by its numeric sortKey. The third is an untitled 80-pixel column
// built with the flag false and an empty cell, which the sorting test shows does not sort.
QList<RecordTableModel<Row>::Column> columns() {
    using Col = RecordTableModel<Row>::Column;
    return {
        Col{{"Ad"}, [](const Row& r) { return RecordCell(r.name); }},
        Col{{"Tutar", Qt::AlignRight | Qt::AlignVCenter, 120},
            [](const Row& r) {
                RecordCell c;
                c.text = QString::number(r.amount);
                c.sortKey = r.amount;
                return c;
            }},
        Col{{QString(), Qt::AlignRight | Qt::AlignVCenter, 80, false},
            [](const Row&) { return RecordCell{}; }},
    };
}

// Keys every row by its id, the key that selectKey, currentKey and setBusyKeys use in the tests
// below.
std::unique_ptr<RecordTableModel<Row>> makeModel() {
    auto m = std::make_unique<RecordTableModel<Row>>([](const Row& r) { return r.id; });
    m->setColumns(columns());
    return m;
}

// Delivered in the order a, b, c. The names exercise locale-aware, case-insensitive sorting, and
// the amounts sort differently as numbers than as text.
const QList<Row> kRows = {{"a", "Çizim", 300}, {"b", "abonelik", 20}, {"c", "Ses", 1000}};

// Reads column 0 row by row from the table's own model, so it sees the order shown on screen after
// sorting rather than the order of the source model.
QStringList shownNames(const RecordListView& view) {
    QStringList out;
    const QAbstractItemModel* m = view.table()->model();
    for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 0).data().toString();
    return out;
}

} // namespace

class TstListKit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey)); // as the program does
        AppTheme::apply(*qApp);
    }

    void faces_follow_the_async_list() {
        auto model = makeModel();
        RecordListView view(model.get());
        QCOMPARE(view.face(), StateView::Face::Loading); // nothing delivered yet
        view.follow(AsyncValue<QList<Row>>::data({}), *model);
        // An empty delivered list shows the empty face rather than the table.
        QCOMPARE(view.face(), StateView::Face::Empty);
        view.follow(AsyncValue<QList<Row>>::data(kRows), *model);
        QCOMPARE(view.face(), StateView::Face::Content);
        // rowCount reflects the source model, which was filled from the delivered rows.
        QCOMPARE(model->rowCount(), 3);
        // A refresh keeps the rows on screen; a first load shows the spinner.
        view.follow(AsyncValue<QList<Row>>::loading(), *model);
        QCOMPARE(view.face(), StateView::Face::Content);
        QSignalSpy retry(&view, &RecordListView::retryRequested);
        // An error replaces even loaded rows with the error face, which carries the given message.
        view.follow(AsyncValue<QList<Row>>::error("Sunucuya ulaşılamıyor."), *model);
        QCOMPARE(view.face(), StateView::Face::Error);
        QCOMPARE(view.states()->errorMessage(), QStringLiteral("Sunucuya ulaşılamıyor."));
        // Clicking the error face's retry button emits retryRequested once.
        view.states()->retryButton()->click();
        QCOMPARE(retry.count(), 1);
        // A second view that has never had rows stays on the loading face when it is told loading.
        auto fresh = makeModel();
        RecordListView second(fresh.get());
        second.follow(AsyncValue<QList<Row>>::loading(), *fresh);
        QCOMPARE(second.face(), StateView::Face::Loading);
    }

    void empty_state_action() {
        auto model = makeModel();
        RecordListView view(model.get());
        // The arguments are an icon, a title, a body text and the action button's label; clicking
        // that button emits emptyActionTriggered.
        view.setEmptyState("receipt_long", "Henüz Kayıtlı Gider Yok", "…", "İlk Gideri Kaydet");
        view.follow(AsyncValue<QList<Row>>::data({}), *model);
        QSignalSpy action(&view, &RecordListView::emptyActionTriggered);
        QCOMPARE(view.states()->emptyActionButton()->text(), QStringLiteral("İlk Gideri Kaydet"));
        view.states()->emptyActionButton()->click();
        QCOMPARE(action.count(), 1);
    }

    void sorting_by_header_and_key() {
        auto model = makeModel();
        RecordListView view(model.get());
        view.resize(600, 400);
        view.follow(AsyncValue<QList<Row>>::data(kRows), *model);
        QCOMPARE(shownNames(view), QStringList({"Çizim", "abonelik", "Ses"})); // as delivered
        QHeaderView* header = view.table()->horizontalHeader();
        // Emitting sectionClicked stands in for a header click: the first click sorts ascending
        // and the next one descending.
        emit header->sectionClicked(0);
        // Locale-aware and case-insensitive: Ç sorts after C, lower case beside upper.
        QCOMPARE(shownNames(view), QStringList({"abonelik", "Çizim", "Ses"}));
        emit header->sectionClicked(0);
        QCOMPARE(shownNames(view), QStringList({"Ses", "Çizim", "abonelik"}));
        emit header->sectionClicked(1); // numbers by value, not by text
        // Worked case: by sortKey, 20 < 300 < 1000 gives abonelik, Çizim, Ses. Sorted as text,
        // "1000" would come before "20" and "300".
        QCOMPARE(shownNames(view), QStringList({"abonelik", "Çizim", "Ses"}));
        emit header->sectionClicked(2); // the actions column does not sort
        QCOMPARE(shownNames(view), QStringList({"abonelik", "Çizim", "Ses"}));
    }

    void selection_survives_a_new_list_and_keys_work() {
        auto model = makeModel();
        RecordListView view(model.get());
        view.resize(600, 400);
        // Shown and exposed so that key presses reach the table.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.follow(AsyncValue<QList<Row>>::data(kRows), *model);
        // selectKey selects by record key, not by row number.
        view.selectKey("c");
        QCOMPARE(view.currentKey(), QStringLiteral("c"));
        // The stream delivers a new list with a row in front: "c" stays selected.
        view.follow(AsyncValue<QList<Row>>::data({{"d", "Donanım", 50}, kRows[0], kRows[1], kRows[2]}),
                    *model);
        QCOMPARE(view.currentKey(), QStringLiteral("c"));
        // Row 3, because "d" now sits in front of a, b and c.
        QCOMPARE(view.currentRow(), 3);

        QSignalSpy activated(&view, &RecordListView::activated);
        QSignalSpy deleting(&view, &RecordListView::deleteRequested);
        view.table()->setFocus();
        QTest::keyClick(view.table(), Qt::Key_Up);
        // Up moves from c on row 3 to b on row 2.
        QCOMPARE(view.currentKey(), QStringLiteral("b"));
        QTest::keyClick(view.table(), Qt::Key_Return);
        QCOMPARE(activated.count(), 1);
        // Both signals carry the row number, 2 for b in the list d, a, b, c.
        QCOMPARE(activated.first().first().toInt(), 2);
        QTest::keyClick(view.table(), Qt::Key_Delete);
        QCOMPARE(deleting.count(), 1);
        QCOMPARE(deleting.first().first().toInt(), 2);
        // The selected row is deleted elsewhere: nothing is selected, nothing crashes.
        view.follow(AsyncValue<QList<Row>>::data({kRows[0]}), *model);
        QCOMPARE(view.currentRow(), -1);
    }

    void row_actions_and_busy_rows_data() {
        QTest::addColumn<bool>("actionsFirst");
        // Runs the same checks with setRowActions called before and after setColumns.
        QTest::newRow("columns, then actions") << false;
        // Screens whose action column's width depends on the actions set them first.
        QTest::newRow("actions, then columns") << true;
    }

    void row_actions_and_busy_rows() {
        QFETCH(bool, actionsFirst);
        // A model on the stack instead of makeModel, so the order of setColumns and setRowActions
        // can be varied.
        RecordTableModel<Row> model([](const Row& r) { return r.id; });
        RecordListView view(&model);
        view.resize(600, 300);
        if (!actionsFirst) model.setColumns(columns());
        view.setRowActions({{"edit", "edit", "Düzenle", {}}, {"delete", "delete_outline", "Sil", "danger"}});
        if (actionsFirst) model.setColumns(columns());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.follow(AsyncValue<QList<Row>>::data(kRows), model);
        QSignalSpy action(&view, &RecordListView::actionTriggered);
        // The cell of row 1 ("b") in the actions column, index 2.
        const QRect cell = view.table()->visualRect(view.table()->model()->index(1, 2));
        // The last action sits at the right end of the cell.
        const QPoint deleteAt(cell.right() - 12 - RecordItemDelegate::kActionSize / 2, cell.center().y());
        QTest::mouseClick(view.table()->viewport(), Qt::LeftButton, {}, deleteAt);
        QCOMPARE(action.count(), 1);
        QCOMPARE(action.first().at(0).toString(), QStringLiteral("delete"));
        // The signal carries the action id and then the row, here 1.
        QCOMPARE(action.first().at(1).toInt(), 1);
        const QImage idle = view.table()->viewport()->grab(cell).toImage();
        // While the row's delete is on its way, its actions are replaced by a spinner and
        // do not answer.
        view.setBusyKeys({"b"});
        QTest::mouseClick(view.table()->viewport(), Qt::LeftButton, {}, deleteAt);
        QCOMPARE(action.count(), 1);
        // The busy row's cell must draw differently from the idle grab taken before.
        QVERIFY(view.table()->viewport()->grab(cell).toImage() != idle);
        // Clearing the busy keys brings the actions back, so the same click now counts a second
        // time.
        view.setBusyKeys({});
        QTest::mouseClick(view.table()->viewport(), Qt::LeftButton, {}, deleteAt);
        QCOMPARE(action.count(), 2);
    }

    // On a narrow page the stretching column keeps room for its text: fixed text columns
    // give up to half their width, amounts and the row buttons keep theirs. A badge that
    // no longer fits beside the first line goes under it, never over the icon or the text.
    void narrow_lists_keep_room_for_the_first_column() {
        struct Item {
            QString id;
            QString badge;
            bool operator==(const Item&) const = default;
        };
        RecordTableModel<Item> model([](const Item& r) { return r.id; });
        using Col = RecordTableModel<Item>::Column;
        // Four columns: a stretching first column with an icon, two lines of text and an optional
        // badge, then a 210-pixel text column, a 130-pixel amount column and a 100-pixel actions
        // column.
        model.setColumns({
            Col{{"Gider"},
                [](const Item& r) {
                    RecordCell c(QStringLiteral("Ana tema ve ortam sesleri"), QStringLiteral("Mar 12, 2025"));
                    c.icon = QStringLiteral("music_note");
                    c.badge = r.badge;
                    return c;
                }},
            Col{{"Kategori", Qt::AlignLeft | Qt::AlignVCenter, 210},
                [](const Item&) { return RecordCell("Ses ve Müzik"); }},
            Col{{"Tutar", Qt::AlignRight | Qt::AlignVCenter, 130},
                [](const Item&) { return RecordCell("-USD 3.600,00"); }},
            Col{{QString(), Qt::AlignRight | Qt::AlignVCenter, 100, false},
                [](const Item&) { return RecordCell{}; }},
        });
        RecordListView view(&model);
        view.setRowActions({{"edit", "edit", "Düzenle", {}}});
        view.follow(AsyncValue<QList<Item>>::data(
                        {{"plain", QString()}, {"badged", QStringLiteral("Lantern Hollow")}}),
                    model);
        QHeaderView* header = view.table()->horizontalHeader();

        view.resize(1000, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // At 1000 pixels every fixed column keeps its declared width; QTRY waits for the layout
        // pass after showing.
        QTRY_COMPARE(header->sectionSize(1), 210);
        QCOMPARE(header->sectionSize(2), 130);
        QCOMPARE(header->sectionSize(3), 100);

        view.resize(620, 400);
        // At 620 pixels the text column gives way, but not below half of 210, which is 105. The
        // amount and actions columns keep 130 and 100, and the first column keeps at least 200.
        QTRY_VERIFY(header->sectionSize(1) < 210);
        QVERIFY(header->sectionSize(1) >= 105);
        QCOMPARE(header->sectionSize(2), 130);
        QCOMPARE(header->sectionSize(3), 100);
        QVERIFY2(header->sectionSize(0) >= 200, qPrintable(QString::number(header->sectionSize(0))));

        // The badged row draws its first line and icon exactly as the plain row does: the
        // badge went under the first line.
        QTableView* table = view.table();
        const QRect plain = table->visualRect(table->model()->index(0, 0));
        const QRect badged = table->visualRect(table->model()->index(1, 0));
        const QImage a = table->viewport()->grab(plain).toImage();
        const QImage b = table->viewport()->grab(badged).toImage();
        // The top half of each grabbed cell. Identical halves mean the badge was not drawn beside
        // the first line or over the icon.
        const QRect firstLine(0, 0, a.width(), a.height() / 2);
        QCOMPARE(b.copy(firstLine), a.copy(firstLine));
        QVERIFY(b != a); // and it is drawn
    }

    // A badge alone in its cell has the whole cell, from the column's left edge: a renewal
    // text wider than half its column is drawn in full, and one wider than the column is
    // cut to the column, not to half of it.
    void lone_badge_uses_the_whole_cell_data() {
        // At both widths the badge is wider than half the column; at 150 it is also wider than the
        // room inside the padding, so it must be cut.
        QTest::addColumn<int>("columnWidth");
        QTest::newRow("fits") << 260;
        QTest::newRow("cut to the column") << 150;
    }

    void lone_badge_uses_the_whole_cell() {
        QFETCH(int, columnWidth);
        struct Item {
            QString id;
            bool operator==(const Item&) const = default;
        };
        const QString badge = QStringLiteral("2 gün sonra yenileniyor (17.12.2026)");
        RecordTableModel<Item> model([](const Item& r) { return r.id; });
        using Col = RecordTableModel<Item>::Column;
        model.setColumns({
            Col{{"Ad"}, [](const Item&) { return RecordCell("GitHub Team"); }},
            Col{{"Yenileme", Qt::AlignLeft | Qt::AlignVCenter, columnWidth},
                [badge](const Item&) {
                    RecordCell c;
                    c.badge = badge;
                    return c;
                }},
        });
        RecordListView view(&model);
        view.follow(AsyncValue<QList<Item>>::data({{"a"}}), model);
        view.resize(700, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTableView* table = view.table();
        const QRect cell = table->visualRect(table->model()->index(0, 1));
        QCOMPARE(cell.width(), columnWidth);
        QFont font = table->font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        // Worked size: the pill is the badge text's advance at 11 pixels demi-bold, plus 16. The
        // room is the cell width minus 12 pixels of padding on each side, so 236 at 260 and 126 at
        // 150.
        const int pill = QFontMetrics(font).horizontalAdvance(badge) + 16;
        const int room = cell.width() - 2 * 12; // the cell's padding on both sides
        QVERIFY2(pill > cell.width() / 2, "the case needs a badge wider than half the column");

        const QImage img = table->viewport()->grab(cell).toImage();
        const int y = img.height() / 2;
        // The background colour is taken near the cell's top-left corner, outside the pill.
        const QRgb background = img.pixel(0, 2);
        int left = -1, right = -1;
        // Scans the middle row for the first and last pixels that differ from the background,
        // which gives the drawn pill's extent.
        for (int x = 0; x < img.width(); ++x) {
            if (img.pixel(x, y) == background) continue;
            if (left < 0) left = x;
            right = x;
        }
        QVERIFY(left >= 0);
        const int drawn = right - left + 1;
        // A cut text ends at a whole character before its ellipsis: a few pixels short.
        const int expected = pill <= room ? pill - 2 : room - 10;
        // The drawn width may not exceed the room by more than one pixel, so a cut pill never runs
        // past the padding.
        QVERIFY2(drawn >= expected && drawn <= room + 1,
                 qPrintable(QStringLiteral("%1 drawn, %2 expected").arg(drawn).arg(expected)));
        // The pill must start at the cell's left padding (12 pixels, plus one of slack) rather
        // than at the column's middle.
        QVERIFY2(left <= 13, qPrintable(QString::number(left)));
    }

    void chip_strip_selects_and_toggles() {
        // The label given to the constructor becomes a leading "all" chip, so two added chips make
        // three.
        ChipStrip strip("Tüm Kategoriler");
        strip.addChip("software", "Yazılım");
        strip.addChip("marketing", "Pazarlama");
        QSignalSpy changed(&strip, &ChipStrip::selectionChanged);
        QList<Chip*> chips = strip.chips();
        QCOMPARE(chips.size(), 3);
        QVERIFY(chips[0]->isChecked()); // "all" while nothing is chosen
        chips[1]->click();
        QCOMPARE(strip.selected(), QStringLiteral("software"));
        QVERIFY(chips[1]->isChecked() && !chips[0]->isChecked());
        chips[1]->click(); // pressing the selected chip clears the filter
        QCOMPARE(strip.selected(), QString());
        QVERIFY(chips[0]->isChecked() && !chips[1]->isChecked());
        chips[2]->click();
        chips[0]->click();
        QCOMPARE(strip.selected(), QString());
        // Four changes: software is selected, cleared by pressing it again, marketing is selected,
        // then cleared with the "all" chip.
        QCOMPARE(changed.count(), 4);
    }

    void chip_strip_arrows_follow_the_scroll() {
        ChipStrip strip("Tümü");
        for (int i = 0; i < 12; ++i) strip.addChip(QString::number(i), QStringLiteral("Kategori %1").arg(i));
        strip.resize(400, 50);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        QScrollBar* bar = strip.scrollArea()->horizontalScrollBar();
        // Twelve chips overflow 400 pixels; QTRY waits for layout to give the scroll bar its
        // range.
        QTRY_VERIFY(bar->maximum() > 300);
        QVERIFY(!strip.leftArrow()->isEnabled());
        QVERIFY(strip.rightArrow()->isEnabled());
        strip.rightArrow()->click();
        // One arrow click scrolls by 220 pixels.
        QTRY_COMPARE(bar->value(), 220);
        QVERIFY(strip.leftArrow()->isEnabled());
        bar->setValue(bar->maximum() - 3);
        // Three pixels are left to scroll here, within the four-or-fewer range that disables the
        // right arrow.
        QVERIFY(!strip.rightArrow()->isEnabled()); // 4 pixels or fewer left
        strip.leftArrow()->click();
        // The left arrow also moves 220 pixels, from maximum − 3 back to maximum − 223.
        QTRY_COMPARE(bar->value(), bar->maximum() - 3 - 220);
    }

    // A selected chip is drawn in bold: it is sized for that from the start, so selecting
    // it neither cuts its label nor moves the chips after it.
    void chip_fits_its_bold_label_data() {
        QTest::addColumn<QString>("text");  // as given to the chip
        QTest::addColumn<QString>("shown"); // as drawn
        QTest::addColumn<QString>("icon");
        QTest::newRow("short") << "Tümü"
                               << "Tümü"
                               << "";
        QTest::newRow("long with icon") << "Yazılım Lisansları ve Bulut Hizmetleri"
                                        << "Yazılım Lisansları ve Bulut Hizmetleri"
                                        << "cloud";
        // A doubled ampersand is drawn as a single one, so the width check measures the shown
        // text.
        QTest::newRow("escaped ampersand") << "Donanım && Ekipman Kiralama"
                                           << "Donanım & Ekipman Kiralama"
                                           << "memory";
        QTest::newRow("wide capitals") << "ÇALIŞAN MAAŞLARI VE PRİMLERİ"
                                       << "ÇALIŞAN MAAŞLARI VE PRİMLERİ"
                                       << "";
    }
    void chip_fits_its_bold_label() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QString, icon);
        ChipStrip strip("Tümü");
        Chip* chip = strip.addChip("x", text, icon, icon.isEmpty() ? QColor() : QColor(Qt::darkGreen));
        Chip* next = strip.addChip("y", "Diğer");
        strip.resize(1400, 50);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        const int width = chip->width();
        const int nextLeft = next->x();
        strip.setSelected("x");
        // Lets the selection's restyle settle before the sizes are read again.
        QCoreApplication::processEvents();
        QVERIFY(chip->isChecked());
        QCOMPARE(chip->width(), width);
        QCOMPARE(next->x(), nextLeft);
        // The theme's chip: 1 px border and 14 px padding a side; an icon takes 16 px and a gap.
        QFont bold = chip->font();
        bold.setWeight(QFont::Bold);
        // Worked sum: the bold text's advance, plus 2 × (1 + 14) = 30 for border and padding, plus
        // 16 + 4 = 20 more when there is an icon.
        const int needed =
            QFontMetrics(bold).horizontalAdvance(shown) + 2 * (1 + 14) + (icon.isEmpty() ? 0 : 16 + 4);
        QVERIFY2(chip->width() >= needed,
                 qPrintable(QStringLiteral("%1 < %2").arg(chip->width()).arg(needed)));
        QVERIFY(chip->minimumSizeHint().width() >= needed); // a squeezed row scrolls rather than cutting it
    }

    void filter_bar_reports_search_but_not_its_own_echo() {
        FilterBar bar;
        QSignalSpy search(&bar, &FilterBar::searchChanged);
        // setSearchText fills the box without emitting searchChanged. A typed key then emits once
        // with the full text, "steams".
        bar.setSearchText("steam");
        QCOMPARE(search.count(), 0);
        QCOMPARE(bar.searchField()->text(), QStringLiteral("steam"));
        QTest::keyClick(bar.searchField(), Qt::Key_S);
        QCOMPARE(search.count(), 1);
        QCOMPARE(search.last().first().toString(), QStringLiteral("steams"));
        bar.searchField()->clear(); // the clear button
        QCOMPARE(search.last().first().toString(), QString());
    }

    // Where one row does not fit, the drop-downs and actions take a line of their own under
    // the search box, in their order; the bar never asks for one row's width.
    void filter_bar_wraps_when_narrow() {
        QWidget host;
        auto* col = new QVBoxLayout(&host);
        col->setContentsMargins(0, 0, 0, 0);
        auto* bar = new FilterBar(&host);
        col->addWidget(bar);
        auto* first = new QComboBox;
        first->setMinimumWidth(240);
        auto* second = new QComboBox;
        second->setMinimumWidth(200);
        bar->addSelector(first);
        bar->addSelector(second);
        auto* csv = new QPushButton("CSV'ye aktar");
        bar->addTrailing(csv);
        bar->addChipStrip("Tümü");
        // Width needed for one row: 220, the two drop-downs' minimum widths of 240 and 200, three
        // 10-pixel gaps, and the button's hint. That is 690 plus the button.
        const int oneRow = 220 + 10 + 240 + 10 + 200 + 10 + csv->sizeHint().width();
        QVERIFY(bar->minimumSizeHint().width() < oneRow);

        const int narrowest = bar->minimumSizeHint().width();
        // The widths lie on both sides of the boundary, including oneRow − 1, oneRow itself and
        // the narrowest width the bar allows. Their order makes the layout switch between one row
        // and two several times.
        for (int width : {oneRow + 100, oneRow - 1, narrowest, oneRow, 1200}) {
            host.resize(width, 300);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            QCoreApplication::processEvents();
            // The bar must be single-row exactly when the host is at least oneRow wide.
            const bool single = width >= oneRow;
            QCOMPARE(bar->isSingleRow(), single);
            QVERIFY2(bar->width() <= width, qPrintable(QString::number(bar->width())));
            const QRect search = bar->searchField()->geometry();
            // When wrapped, the first drop-down starts below the search box.
            QCOMPARE(first->geometry().top() > search.bottom(), !single);
            if (single)
                QVERIFY(qAbs(first->geometry().center().y() - search.center().y()) <=
                        1); // beside the search box
            QVERIFY(first->geometry().right() < second->geometry().left());
            QVERIFY(second->geometry().right() < csv->geometry().left());
            QCOMPARE(csv->geometry().top() > search.bottom(), !single);
            QVERIFY(csv->geometry().right() <= bar->width());
            // The chip strip stays last.
            QVERIFY(bar->findChild<ChipStrip*>()->geometry().top() > first->geometry().bottom());
        }
    }

    void period_ranges_data() {
        QTest::addColumn<int>("period");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        using P = PeriodSelector::Period;
        // All has no bounds, so both dates are invalid.
        QTest::newRow("all") << int(P::All) << QDate() << QDate();
        // With today on 2024-02-15, a leap year, February ends on the 29th.
        QTest::newRow("this month") << int(P::ThisMonth) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        QTest::newRow("last month") << int(P::LastMonth) << QDate(2024, 1, 1) << QDate(2024, 1, 31);
        // The three months include the current one: December 2023 through February 2024.
        QTest::newRow("last 3 months") << int(P::Last3Months) << QDate(2023, 12, 1) << QDate(2024, 2, 29);
        QTest::newRow("this year") << int(P::ThisYear) << QDate(2024, 1, 1) << QDate(2024, 12, 31);
    }
    void period_ranges() {
        QFETCH(int, period);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        const QDate today(2024, 2, 15);
        const auto range = PeriodSelector::range(PeriodSelector::Period(period), today);
        QCOMPARE(range.first, first);
        QCOMPARE(range.second, last);
        // For bounded periods the first day is inside, and the days just outside each end are not.
        if (first.isValid()) {
            QVERIFY(PeriodSelector::contains(PeriodSelector::Period(period), first, today));
            QVERIFY(!PeriodSelector::contains(PeriodSelector::Period(period), first.addDays(-1), today));
            QVERIFY(!PeriodSelector::contains(PeriodSelector::Period(period), last.addDays(1), today));
        }
    }

    void summary_card_and_responsive_row() {
        // 800 is the width threshold: cards sit side by side at 800 pixels and stack at 799.
        ResponsiveRow row(800);
        auto* card = new SummaryCard("Toplam Gider", "receipt_long", Qt::red);
        row.addWidget(card);
        row.addWidget(new SummaryCard("Genel", {}, {}));
        // The tone passed to setValue becomes the value label's "tone" property.
        card->setValue("USD 1.234,50", "danger");
        QCOMPARE(card->valueLabel()->property("tone").toString(), QStringLiteral("danger"));
        // setPending shows "..." in place of a value.
        card->setPending();
        QCOMPARE(card->value(), QStringLiteral("..."));
        row.resize(800, 200);
        row.show();
        QTRY_VERIFY(row.isSideBySide());
        row.resize(799, 400);
        QTRY_VERIFY(!row.isSideBySide());
    }

    void csv_export_writes_and_reports() {
        QWidget host;
        host.resize(600, 400);
        host.show();
        CsvWriter table;
        table.setHeader({"Ad"});
        table.addRow({"Çizim"});
        QTemporaryDir dir;
        const QString path = dir.filePath("giderler.csv");
        // exportCsv writes the writer's bytes to the path, returns true and posts one success
        // notice on the host.
        QVERIFY(exportCsv(&host, table, path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), table.toBytes());
        auto notices = host.findChildren<QWidget*>("notice");
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first()->property("noticeKind").toString(), QStringLiteral("success"));
        // A path inside a folder that does not exist fails: it returns false, and the newest
        // notice is a failure.
        QVERIFY(!exportCsv(&host, table, dir.filePath("no/such/folder.csv")));
        notices = host.findChildren<QWidget*>("notice");
        QCOMPARE(notices.last()->property("noticeKind").toString(), QStringLiteral("failure"));
    }
};

QTEST_MAIN(TstListKit)
#include "tst_list_kit.moc"
