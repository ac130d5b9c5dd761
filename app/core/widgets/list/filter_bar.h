#pragma once

#include <QComboBox>
#include <QDate>
#include <QWidget>

#include <utility>

class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace nv {

class ChipStrip;

// A period to filter dated records by; `first`/`last` are null for an open end.
class PeriodSelector : public QComboBox {
    Q_OBJECT
public:
    enum class Period { All, ThisMonth, LastMonth, Last3Months, ThisYear };

    explicit PeriodSelector(QWidget* parent = nullptr);
    Period period() const { return Period(currentData().toInt()); }
    void setPeriod(Period period);
    // The days of `period` counted from `today`, both ends included.
    static std::pair<QDate, QDate> range(Period period, QDate today = QDate::currentDate());
    static bool contains(Period period, QDate day, QDate today = QDate::currentDate());

signals:
    void periodChanged(PeriodSelector::Period period);
};

// The bar above a list: a search box (search icon, clear button), drop-downs, an
// optional period, trailing actions (such as "CSV'ye aktar") and, under them, an
// optional chip strip. It holds no filter state: the screen passes each change to its
// state and sets the shown values from it. Where one row does not fit, the drop-downs
// and actions move to a line of their own under the search box.
class FilterBar : public QWidget {
    Q_OBJECT
public:
    explicit FilterBar(QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    void setSearchPlaceholder(const QString& text);
    // Shows `text` without reporting it back as a change.
    void setSearchText(const QString& text);

    void addSelector(QWidget* selector);
    PeriodSelector* addPeriodSelector();
    void addTrailing(QWidget* widget);
    ChipStrip* addChipStrip(const QString& allText);

    // Whether the search box, drop-downs and actions share one row.
    bool isSingleRow() const { return singleRow_; }
    // The narrow arrangement's minimum: the bar may be given less than one row needs.
    QSize minimumSizeHint() const override;

signals:
    void searchChanged(const QString& text);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int singleRowWidth() const;
    int secondRowWidth() const;
    void arrange(bool singleRow);

    QLineEdit* search_;
    QHBoxLayout* row_;
    QHBoxLayout* second_;
    QHBoxLayout* trailing_;
    QVBoxLayout* column_;
    QList<QWidget*> selectors_;
    bool singleRow_ = true;
};

} // namespace nv
