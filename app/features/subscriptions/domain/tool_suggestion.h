#pragma once

#include <QList>
#include <QString>

namespace nv {

// How a subscription is drawn, classified by its name.
struct ToolSuggestion {
    QString name;     // empty for a keyword result
    QString category; // English
    QString icon;     // Material Icons ligature
    quint32 color;    // 0xAARRGGBB

    // The Turkish text of the category (compared lower-cased).
    QString categoryTr() const;

    // The twelve named tools in order.
    static const QList<ToolSuggestion>& all();
    // A named tool (its first word in the name, or the name inside the tool's name), else
    // the first keyword rule that applies, else "Software License" / "Subscription".
    static ToolSuggestion findForName(const QString& name);

    bool operator==(const ToolSuggestion&) const = default;
};

} // namespace nv
