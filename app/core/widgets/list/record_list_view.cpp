/*
 * Builds a record list in which the source model feeds a QSortFilterProxyModel sorting by
 * recordrole::Sort, the proxy feeds a QTableView drawn by RecordItemDelegate, and a StateView
 * holds the table as its content face beside the loading, empty and error faces. Every row that
 * leaves through a signal or a getter is mapped back to the source model's order by toModelRow, so
 * callers never handle proxy rows. On each model reset the current key is saved before and
 * reselected after, column modes and widths are reapplied, and the face is refreshed. An event
 * filter on the table and its viewport handles Enter, Delete, action clicks and resizes, and a 40
 * ms timer turns the busy spinner.
 */
#include "record_list_view.h"

#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace nv {

RecordListView::RecordListView(RecordTableModelBase* model, QWidget* parent)
    : QWidget(parent), model_(model), proxy_(new QSortFilterProxyModel(this)), spin_(new QTimer(this)) {
    setObjectName(QStringLiteral("recordList"));
    proxy_->setSourceModel(model_);
    // recordrole::Sort is the cell's sortKey, or its text when none is set, so a column with a
    // numeric sortKey sorts by number rather than by its formatted string.
    proxy_->setSortRole(recordrole::Sort);
    proxy_->setSortLocaleAware(true);
    proxy_->setSortCaseSensitivity(Qt::CaseInsensitive);
    // Dynamic sorting keeps the chosen order after every reset without another sort() call.
    proxy_->setDynamicSortFilter(true);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("recordListCard"));
    card->setProperty("card", true);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(1, 1, 1, 1);

    // The table gets no parent here; StateView inserts it into its stack as the content page,
    // which reparents it.
    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("recordTable"));
    table_->setModel(proxy_);
    delegate_ = new RecordItemDelegate(table_);
    table_->setItemDelegate(delegate_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    // Mouse tracking is needed for MouseMove events to reach the filter without a button held.
    table_->setMouseTracking(true);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(64);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setSortIndicatorShown(false);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Built-in sorting stays off so header clicks go through the sectionClicked handler, which can
    // refuse unsortable columns and keep the indicator hidden until a sort is chosen.
    table_->setSortingEnabled(false);
    // Key presses arrive at the table itself, while mouse and resize events arrive at its
    // viewport, so both need the filter.
    table_->installEventFilter(this);
    table_->viewport()->installEventFilter(this);

    states_ = new StateView(table_, card);
    inner->addWidget(states_);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(card);

    auto applyColumns = [this] {
        // The actions sit in the last column, whichever the screen set first: its
        // columns or its actions.
        if (!delegate_->actions().isEmpty())
            delegate_->setActions(delegate_->actions(), model_->columnCount() - 1);
        // A positive spec width makes the column Fixed and width 0 makes it Stretch; fitColumns
        // then sets the fixed widths for the current viewport.
        QHeaderView* h = table_->horizontalHeader();
        for (int c = 0; c < model_->columnCount(); ++c)
            h->setSectionResizeMode(c, model_->columnSpec(c).width > 0 ? QHeaderView::Fixed
                                                                       : QHeaderView::Stretch);
        fitColumns();
    };
    applyColumns();
    // A new list: keep the selected record selected (by key) when it is still there.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { keptKey_ = currentKey(); });
    // applyColumns runs on every reset because setColumns on the model also resets, and the column
    // count may have changed.
    connect(model_, &QAbstractItemModel::modelReset, this, [this, applyColumns] {
        applyColumns();
        if (!keptKey_.isEmpty()) selectKey(keptKey_);
        // Only content and empty swap with each other here; a loading or error face stays until
        // the owner calls showRows or follow.
        if (states_->face() == StateView::Face::Content || states_->face() == StateView::Face::Empty)
            showRows();
    });
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (!model_->columnSpec(column).sortable) return;
        QHeaderView* h = table_->horizontalHeader();
        // Clicking the column already sorted ascending sorts it descending; the first click, a
        // click on another column or a click on a descending column sorts ascending.
        const bool same = h->isSortIndicatorShown() && h->sortIndicatorSection() == column;
        const Qt::SortOrder order =
            same && h->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        sortBy(column, order);
    });
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click on the action column does not open the record, so a quick double press on
        // a row button only fires the action.
        if (index.column() != delegate_->actionColumn()) emit activated(toModelRow(index));
    });
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { emit currentChanged(toModelRow(current)); });
    connect(states_, &StateView::retryRequested, this, &RecordListView::retryRequested);
    connect(states_, &StateView::emptyActionTriggered, this, &RecordListView::emptyActionTriggered);

    // Each 40 ms tick adds 24 degrees, so one full turn takes 15 ticks, or 600 ms.
    spin_->setInterval(40);
    connect(spin_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 24) % 360;
        delegate_->setPhase(phase_);
        table_->viewport()->update();
    });
    // The list starts on the loading face until rows or an error arrive.
    states_->showLoading();
}

void RecordListView::setRowActions(const QList<RowAction>& actions) {
    // An empty list sets the action column to -1, so no cell is treated as an action cell and
    // double clicks open from any column.
    delegate_->setActions(actions, actions.isEmpty() ? -1 : model_->columnCount() - 1);
    table_->viewport()->update();
}

void RecordListView::setBusyKeys(const QSet<QString>& keys) {
    delegate_->setBusyKeys(keys);
    // The timer runs only while at least one key is busy, so an idle list does not repaint every
    // 40 ms.
    if (keys.isEmpty()) spin_->stop();
    else spin_->start();
    table_->viewport()->update();
}

void RecordListView::setEmptyState(const QString& icon, const QString& heading, const QString& text,
                                   const QString& actionText) {
    states_->setEmptyState(icon, heading, text, actionText);
}

void RecordListView::sortBy(int column, Qt::SortOrder order) {
    QHeaderView* h = table_->horizontalHeader();
    // A negative column hides the indicator and sort(-1) returns the proxy to the model's own
    // order.
    if (column < 0) {
        h->setSortIndicatorShown(false);
        proxy_->sort(-1);
        return;
    }
    h->setSortIndicatorShown(true);
    h->setSortIndicator(column, order);
    proxy_->sort(column, order);
}

void RecordListView::showRows() {
    // Counts the source model's rows.
    if (model_->rowCount() == 0) states_->showEmpty();
    else states_->showContent();
}

int RecordListView::toModelRow(const QModelIndex& index) const {
    // An invalid index gives -1, which the signals pass on as no row.
    return index.isValid() ? proxy_->mapToSource(index).row() : -1;
}

int RecordListView::currentRow() const { return toModelRow(table_->currentIndex()); }

QString RecordListView::currentKey() const {
    const int row = currentRow();
    return row >= 0 ? model_->keyAt(row) : QString();
}

void RecordListView::selectKey(const QString& key) {
    const int row = model_->rowOfKey(key);
    // An unknown key, or an empty one, since rowOfKey returns -1 for it, clears both the selection
    // and the current index.
    if (row < 0) {
        table_->selectionModel()->clear(); // selection and current row
        return;
    }
    // The model row must be mapped to the proxy's row, because after sorting the view's row
    // differs.
    const QModelIndex at = proxy_->mapFromSource(model_->index(row, 0));
    table_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
    table_->scrollTo(at);
}

// A stretching column keeps at least kMinStretch pixels on a narrow page: the fixed
// text columns give up to half of their width for it. Amounts (right-aligned) and the
// row buttons keep theirs, so figures and buttons are never cut.
void RecordListView::fitColumns() {
    // Example: viewport 800, one stretching column, a left-aligned fixed column of 300, a
    // right-aligned amount of 140 and an action column of 120. Then kept is 260, shrinking 300,
    // and room is 800 - 260 - 280 = 260, so scale is 260/300 and the text column becomes 260 px.
    // At 500 px, room is -40, which clamps to 0, and scale stops at 0.5, giving 150 px.
    constexpr int kMinStretch = 280;
    constexpr double kMinScale = 0.5;
    const int n = model_->columnCount();
    auto shrinks = [this](int c, const auto& column) {
        return column.width > 0 && c != delegate_->actionColumn() && !(column.alignment & Qt::AlignRight);
    };
    int shrinking = 0, kept = 0, stretching = 0;
    for (int c = 0; c < n; ++c) {
        const auto column = model_->columnSpec(c);
        if (column.width <= 0) ++stretching;
        else if (shrinks(c, column)) shrinking += column.width;
        else kept += column.width;
    }
    double scale = 1.0;
    const int room = table_->viewport()->width() - kept - stretching * kMinStretch;
    if (stretching > 0 && shrinking > 0 && room < shrinking)
        scale = std::max(kMinScale, double(std::max(room, 0)) / shrinking);
    QHeaderView* h = table_->horizontalHeader();
    for (int c = 0; c < n; ++c) {
        const auto column = model_->columnSpec(c);
        if (column.width > 0)
            h->resizeSection(c, shrinks(c, column) ? int(column.width * scale) : column.width);
    }
}

bool RecordListView::eventFilter(QObject* watched, QEvent* e) {
    // A viewport resize refits the fixed columns to the new width.
    if (watched == table_->viewport() && e->type() == QEvent::Resize) fitColumns();
    if (watched == table_ && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        const int row = currentRow();
        // Return and Enter are consumed only when a row is current; otherwise the table handles
        // them as usual.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && row >= 0) {
            emit activated(row);
            return true;
        }
        if (key->key() == Qt::Key_Delete && row >= 0) {
            emit deleteRequested(row);
            return true;
        }
    }
    if (watched == table_->viewport() && e->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(e);
        const QModelIndex index = table_->indexAt(mouse->position().toPoint());
        if (index.isValid() && index.column() == delegate_->actionColumn() &&
            mouse->button() == Qt::LeftButton) {
            const int row = toModelRow(index);
            // A click on a busy row is swallowed, so its actions cannot fire while its spinner
            // shows.
            if (delegate_->isBusy(model_->keyAt(row))) return true;
            // actionAt needs only the cell rectangle, so an option carrying just rect is enough.
            QStyleOptionViewItem option;
            option.rect = table_->visualRect(index);
            const int action = delegate_->actionAt(option, mouse->position().toPoint());
            if (action >= 0) {
                emit actionTriggered(delegate_->actions().at(action).id, row);
                return true;
            }
        }
    }
    // Every pointer move repaints the viewport, so the delegate redraws with the new pointer
    // position.
    if (watched == table_->viewport() && e->type() == QEvent::MouseMove) table_->viewport()->update();
    return QWidget::eventFilter(watched, e);
}

} // namespace nv
