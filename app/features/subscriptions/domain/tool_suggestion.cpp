/*
 * Classifies a subscription by its name into a display category, icon and colour, and gives the
 * Turkish label for each category. findForName tries the fixed table of named tools first, then a
 * short list of keyword rules, then a generic fallback. categoryTr accepts both the table's
 * category texts and the shorter ones the keyword rules produce, so either kind of result gets a
 * label.
 */
#include "tool_suggestion.h"

#include "core/config/app_palette.h"

namespace nv {

const QList<ToolSuggestion>& ToolSuggestion::all() {
    namespace c = palette::tool;
    // A function-local static, so the table is built once, on the first call. Its order matters,
    // because findForName returns the first entry that matches.
    static const QList<ToolSuggestion> table = {
        {"GitHub Team & Copilot", "Developer Tools", "code", c::github},
        {"JetBrains All Products / Rider", "Developer Tools", "terminal", c::jetbrains},
        {"Adobe Creative Cloud", "Art & Design", "palette", c::adobe},
        {"Figma Professional", "Art & Design", "design_services", c::figma},
        {"Unity Pro / Plus", "Game Engine", "sports_esports", c::unity},
        {"Unreal Engine / Fab Marketplace", "Game Engine", "bolt", c::unreal},
        {"Notion Workspace / ClickUp", "Project Management", "assignment", c::notion},
        {"Midjourney / AI Generation", "Art & AI", "auto_awesome", c::midjourney},
        {"AWS / Cloud Hosting & Servers", "Cloud & Infrastructure", "cloud", c::aws},
        {"Google Workspace / Email", "Productivity", "mail", c::google},
        {"Soundly / Audio Library", "Audio & Music", "headphones", c::soundly},
        {"Spine 2D Animation", "Animation", "animation", c::spine},
    };
    return table;
}

ToolSuggestion ToolSuggestion::findForName(const QString& name) {
    // Matching ignores case and outer spaces in the given name. Table names are only lower-cased.
    const QString q = name.toLower().trimmed();
    for (const ToolSuggestion& t : all()) {
        const QString n = t.name.toLower();
        const QString firstWord = n.section(u' ', 0, 0);
        // Both tests match substrings, so a table entry matches whenever its first word appears
        // anywhere in the name. An entry also matches when the whole name appears inside the
        // entry's name.
        if (q.contains(firstWord) || n.contains(q)) return t;
    }
    namespace c = palette::tool;
    // Returns true as soon as any listed word occurs as a substring of q. Because of this, "video
    // editor" contains "ide" and falls under the developer rule.
    const auto any = [&q](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (q.contains(QLatin1String(w))) return true;
        return false;
    };
    // Rules are tried in this order and the first hit wins. For example, "Sound effects pack"
    // matches no table entry and none of the first three rules, so it becomes "Audio". Keyword
    // results carry an empty name.
    if (any({"git", "code", "ide", "rider"})) return {"", "Developer Tools", "code", c::developerTools};
    if (any({"adobe", "art", "draw", "figma"})) return {"", "Art & Design", "palette", c::artDesign};
    if (any({"cloud", "server", "host", "aws"})) return {"", "Infrastructure", "cloud", c::infrastructure};
    if (any({"audio", "sound", "music"})) return {"", "Audio", "headphones", c::audio};
    return {"Software License", "Subscription", "autorenew", c::subscription};
}

QString ToolSuggestion::categoryTr() const {
    const QString c = category.toLower();
    if (c == u"developer tools") return QStringLiteral("Geliştirici Araçları");
    if (c == u"art & design") return QStringLiteral("Tasarım ve Çizim");
    if (c == u"game engine") return QStringLiteral("Oyun Motoru");
    if (c == u"project management") return QStringLiteral("Proje Yönetimi");
    if (c == u"art & ai") return QStringLiteral("Tasarım ve Yapay Zeka");
    // The keyword rules produce "Infrastructure" and "Audio", while the table uses "Cloud &
    // Infrastructure" and "Audio & Music". Each pair maps to the same label.
    if (c == u"cloud & infrastructure" || c == u"infrastructure") return QStringLiteral("Bulut ve Altyapı");
    if (c == u"productivity") return QStringLiteral("Ofis ve Üretkenlik");
    if (c == u"audio & music" || c == u"audio") return QStringLiteral("Ses ve Müzik");
    if (c == u"animation") return QStringLiteral("Animasyon");
    // Any category not listed here, including the fallback "Subscription", gets the generic label.
    return QStringLiteral("Yazılım Aboneliği");
}

} // namespace nv
