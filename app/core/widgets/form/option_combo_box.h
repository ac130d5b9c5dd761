#pragma once

#include <QColor>
#include <QComboBox>

#include <functional>

namespace nv {

// One entry of a choice list: what is stored (`id`) and what is shown (`label`, an
// optional Material icon in a colour).
struct OptionEntry {
    QString id;
    QString label;
    QString icon; // ligature; empty for none
    QColor color; // the icon's colour
    bool operator==(const OptionEntry&) const = default;
};

// A drop-down over one of the studio's option lists that shows labels and stores ids.
// A stored value that matches no entry (compared case-insensitively) is kept as a
// temporary entry at the end, so a record keeps a deleted option, an old role or a
// departed member and saves it unchanged. A value that matches an entry only in case
// selects that entry and is saved as stored until the user picks another.
class OptionComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit OptionComboBox(QWidget* parent = nullptr);

    // Replaces the entries (the list is live: it may change while the form is open).
    void setOptions(const QList<OptionEntry>& options);
    QList<OptionEntry> options() const { return options_; }

    void setValue(const QString& value);
    QString value() const { return value_; }

    // The label of a temporary entry (default: the value itself).
    void setUnmatchedLabel(std::function<QString(const QString&)> label);
    bool hasTemporaryEntry() const { return temporary_; }

signals:
    void valueChanged(const QString& value); // the user picked an entry

private:
    void rebuild();

    QList<OptionEntry> options_;
    QString value_;
    bool temporary_ = false;
    std::function<QString(const QString&)> unmatchedLabel_;
};

} // namespace nv
