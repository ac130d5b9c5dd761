#pragma once

#include "core/widgets/form/form_dialog.h"
#include "features/workspace/domain/custom_dropdown_option.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLineEdit;

namespace nv {

class LabeledField;
class OptionComboBox;

// A round colour choice: a ring, a check mark and a soft glow when selected.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    ColorSwatch(quint32 argb, QWidget* parent = nullptr);
    quint32 argb() const { return argb_; }
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    quint32 argb_;
};

// The form for one entry of an option list (new or edited). It saves nothing: it answers
// the built option and the caller hands it to StudioDropdownOptionsNotifier. The id of
// an edited option never changes here; a new one gets an id from its label when none is
// typed.
class CustomOptionDialog : public FormDialog {
    Q_OBJECT
public:
    CustomOptionDialog(DropdownType type, std::optional<CustomDropdownOption> existing,
                       QWidget* parent = nullptr);

    // Opens the form (deleted when closed); `onAnswer` runs with the built option when
    // the user submits, not when they cancel.
    static CustomOptionDialog* show(QWidget* parent, DropdownType type,
                                    std::optional<CustomDropdownOption> existing,
                                    std::function<void(const CustomDropdownOption&)> onAnswer);

    DropdownType type() const { return type_; }
    bool isEditing() const { return existing_.has_value(); }
    std::optional<CustomDropdownOption> answer() const { return answer_; }
    // The option the form holds now (`nowMs` names an option whose label gives no id).
    CustomDropdownOption buildOption(qint64 nowMs) const;

    LabeledField* nameField() const { return name_; }
    LabeledField* idField() const { return id_; }
    LabeledField* symbolField() const { return symbol_; } // currencies only
    OptionComboBox* roleBox() const { return role_; }     // role presets only
    // The nine permission boxes in field order (role presets only).
    QList<QCheckBox*> permissionBoxes() const { return permissionBoxes_; }
    QList<ColorSwatch*> swatches() const { return swatches_; }
    QList<QAbstractButton*> iconButtons() const;
    quint32 selectedColor() const { return color_; }
    QString selectedIcon() const { return icon_; }
    void selectColor(quint32 argb);
    void selectIcon(const QString& name);

signals:
    void answered(const CustomDropdownOption& option);

protected:
    bool validate() override;

private:
    void buildNameAndId();
    void buildRoleSection(const CustomDropdownOption& start);
    void buildColours();
    void buildIcons();

    DropdownType type_;
    std::optional<CustomDropdownOption> existing_;
    std::optional<CustomDropdownOption> answer_;
    LabeledField* name_ = nullptr;
    LabeledField* id_ = nullptr;
    LabeledField* symbol_ = nullptr;
    OptionComboBox* role_ = nullptr;
    QList<QCheckBox*> permissionBoxes_;
    QList<ColorSwatch*> swatches_;
    QButtonGroup* icons_ = nullptr;
    quint32 color_;
    QString icon_;
};

} // namespace nv
