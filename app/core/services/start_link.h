#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace nv {

// What the login screen makes of the link the program was started with.
struct StartLink {
    enum class Kind {
        None,           // no link, or a text that is not a URI
        Invitation,     // a studio invitation
        Authentication, // a link that carries a session
        Plain,          // anything else (may prefill the e-mail or ask for sign-up)
    };
    Kind kind = Kind::None;
    QUrl url;
    QString email;               // invitation: from "email" or the token; plain: from "email"
    QString studio;              // invitation: "studio", default "Studio"
    QString invitedBy;           // invitation: "invited_by"
    bool signup = false;         // plain: path contains or host is "signup"
    bool carriesSession = false; // "access_token" in the fragment or query
};

StartLink classifyStartLink(const std::optional<QString>& link);

// The "email" claim of the link's access token (fragment first, then query), or
// none. Failures are logged as "[DeepLink] Error extracting email from token: ".
std::optional<QString> extractEmailFromUri(const QUrl& url);

} // namespace nv
