#pragma once
// Which addresses the auth interface may send a browser to after a mailed
// link: the site address, or a pattern of the allow-list.
#include <string>
#include <vector>

namespace nv::server {

// Patterns follow the hosted rules: the scheme and host are compared exactly,
// `*` matches within one label or path segment (never across `.`, `/`, `:` or
// `@`), `**` matches any run of characters of the same part (host or path).
// Addresses with user-info (`user@host`), backslashes, control characters or
// escapes in the host are never allowed.
bool redirectAllowed(const std::string& url, const std::string& siteUrl, const std::vector<std::string>& allowList);

} // namespace nv::server
