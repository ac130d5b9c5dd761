/*
 * A drop-down that shows labels but stores ids, keeping the stored value in `value_` separately
 * from the shown list. setOptions, setValue and setUnmatchedLabel each store their argument and
 * rebuild the whole list. rebuild selects the first entry whose id matches the value ignoring
 * case; if none matches, it appends a temporary entry for the value. A user pick updates `value_`
 * and emits valueChanged, unless the picked id equals the stored value ignoring case.
 */
#include "option_combo_box.h"

#include "core/widgets/material_icon.h"

namespace nv {

OptionComboBox::OptionComboBox(QWidget* parent) : QComboBox(parent) {
    setIconSize(QSize(18, 18));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString picked = itemData(index).toString();
        if (picked.compare(value_, Qt::CaseInsensitive) == 0) return; // the same entry: kept as stored
        value_ = picked;
        emit valueChanged(value_);
    });
}

void OptionComboBox::setOptions(const QList<OptionEntry>& options) {
    options_ = options;
    rebuild();
}

void OptionComboBox::setValue(const QString& value) {
    value_ = value;
    rebuild();
}

void OptionComboBox::setUnmatchedLabel(std::function<QString(const QString&)> label) {
    unmatchedLabel_ = std::move(label);
    rebuild();
}

void OptionComboBox::rebuild() {
    // Blocks the combo's own signals while clear, addItem and setCurrentIndex run, so a rebuild
    // reports no index changes.
    const QSignalBlocker block(this);
    clear();
    int selected = -1;
    for (const OptionEntry& o : options_) {
        if (o.icon.isEmpty()) addItem(o.label, o.id);
        else addItem(materialIcon(o.icon, o.color, 18), o.label, o.id);
        // Duplicate ids select only the first; an empty value never matches, so it leaves no item
        // selected.
        if (selected < 0 && !value_.isEmpty() && o.id.compare(value_, Qt::CaseInsensitive) == 0)
            selected = count() - 1;
    }
    temporary_ = selected < 0 && !value_.isEmpty();
    if (temporary_) {
        addItem(unmatchedLabel_ ? unmatchedLabel_(value_) : value_, value_);
        selected = count() - 1;
    }
    setCurrentIndex(selected);
}

} // namespace nv
