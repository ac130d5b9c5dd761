#pragma once

#include "dropdown_type.h"
#include "workspace_permissions.h"

#include <QList>
#include <QString>

namespace nv {

// An icon offered by the option dialog: the stored name and its Turkish tooltip.
struct OptionIconChoice {
    const char* name;
    const char* toolTip;
};

// The 26 icons of the option dialog's grid, in order.
const QList<OptionIconChoice>& optionIconChoices();
// The icon a new option of `type` starts with.
QString defaultOptionIconName(DropdownType type);
// The ligature the grid draws for a stored icon name ("gamepad" keeps its own glyph
// there, while lists draw it as a game controller).
QString optionGridLigature(const QString& name);

// The id of a new option: the trimmed `typedId` when given; else the label
// lower-cased, white space runs turned into "_", everything outside a-z, 0-9 and "_"
// dropped (letters with diacritics too, so "Erken Erişim" gives "erken_eriim"); when
// nothing is left, "item_" and `nowMs`.
QString optionIdFor(const QString& label, const QString& typedId, qint64 nowMs);

// "Aktif Yetkiler: Projeler, Giderler" or "Yalnızca Okuma / Gözlemci".
QString permissionSummary(const WorkspacePermissions& p);

} // namespace nv
