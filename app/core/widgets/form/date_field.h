#pragma once

#include <QDate>
#include <QPointer>
#include <QPushButton>

class QCalendarWidget;
class QFrame;

namespace nv {

// A box that shows a date and opens a calendar picker limited to [first, last]. The
// picker starts on the field's date clamped into that range (a stored date outside the
// range would otherwise open the picker outside it); the field's date itself changes
// only when a day is picked. Dismissing the picker changes nothing.
class DateField : public QPushButton {
    Q_OBJECT
public:
    explicit DateField(QWidget* parent = nullptr);

    void setRange(QDate first, QDate last);
    QDate first() const { return first_; }
    QDate last() const { return last_; }

    // A null date means none (an optional date); the box then shows the placeholder.
    void setDate(QDate date);
    QDate date() const { return date_; }
    // Written with the tr_TR locale, e.g. "dd.MM.yyyy", "MMM dd, yyyy", "MMMM yyyy".
    void setDisplayFormat(const QString& format);
    void setPlaceholder(const QString& text);
    // Where the picker starts while no date is set (default: today).
    void setDefaultDate(QDate date) { defaultDate_ = date; }
    // Adds a small clear button while a date is set (optional dates).
    void setClearable(bool clearable);
    // The picker's selection colour: "accent" (default) or "success".
    void setPickerTone(const QString& tone) { pickerTone_ = tone; }

    // The day the picker opens on.
    QDate pickerInitialDate() const;
    static QDate clampInto(QDate date, QDate first, QDate last);

    // Opens the picker below the box (answers its calendar, for tests).
    QCalendarWidget* openPicker();
    QCalendarWidget* picker() const;

signals:
    void dateChanged(QDate date); // picked or cleared by the user

private:
    void refresh();
    void pick(QDate date);

    QDate date_;
    QDate first_{2000, 1, 1};
    QDate last_{2100, 12, 31};
    QDate defaultDate_;
    QString format_ = QStringLiteral("dd.MM.yyyy");
    QString placeholder_;
    QString pickerTone_ = QStringLiteral("accent");
    QPushButton* clear_ = nullptr;
    QPointer<QFrame> popup_;
};

} // namespace nv
