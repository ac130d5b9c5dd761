#pragma once

#include "dropdown_type.h"
#include "workspace_permissions.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace nv {

// One entry of an option list. Records of other features store its `id`; forms
// show its `label`.
struct CustomDropdownOption {
    QString id;
    QString label;
    std::optional<QString> code; // currencies: the symbol
    std::optional<QString> iconName;
    std::optional<qint64> colorValue; // 0xAARRGGBB
    bool isDefault = false;
    std::optional<QString> defaultRole;              // role presets
    std::optional<WorkspacePermissions> permissions; // role presets

    // Throws MalformedRowError when "is_default" is present but not a boolean, or
    // "permissions" holds a non-boolean value: the whole list is then unreadable.
    static CustomDropdownOption fromMap(const QJsonObject& map);
    QJsonObject toMap() const;

    // The colour as 0xAARRGGBB, or the accent (palette::optionDefaults::fallback) without one
    // (QColor::fromRgba turns it into a colour in the screens).
    quint32 color() const;
    // The icon's name in the Flutter-style vocabulary ("code_rounded", ...).
    QString icon() const;
    // The ligature of the icon in the Material Icons font.
    QString iconLigature() const;

    bool operator==(const CustomDropdownOption&) const = default;
};

using OptionList = QList<CustomDropdownOption>;

// Every element that is a map becomes an option; other elements are skipped.
OptionList optionsFromJson(const QJsonArray& array);
QJsonArray optionsToJson(const OptionList& options);

// The built-in lists.
class DefaultDropdownOptions {
public:
    static OptionList getDefaults(DropdownType type);
};

// Turns "code_rounded" / "palette_outlined" into the font's ligature.
QString materialLigature(const QString& flutterName);

} // namespace nv
