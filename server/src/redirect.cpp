#include "redirect.h"

#include <optional>

#include "http.h"

namespace nv::server {

namespace {

struct UrlParts {
  std::string scheme, authority, rest; // rest: path, query and fragment
};

std::optional<UrlParts> split(const std::string& url) {
  auto colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  UrlParts p;
  p.scheme = toLower(url.substr(0, colon));
  auto start = colon + 3;
  auto end = url.find_first_of("/?#", start);
  p.authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  p.rest = end == std::string::npos ? "" : url.substr(end);
  return p;
}

// Glob over one part: `*` stops at any of `stops`, `**` at none of them but
// still never crosses `hard`. Patterns come from the configuration and hold
// a star or two; addresses are capped in length.
bool glob(const std::string& pat, const std::string& s, const std::string& stops, const std::string& hard) {
  struct Matcher {
    const std::string& pat;
    const std::string& s;
    const std::string& stops;
    const std::string& hard;
    bool run(std::size_t pi, std::size_t si) const {
      while (pi < pat.size()) {
        if (pat[pi] == '*') {
          bool dbl = pi + 1 < pat.size() && pat[pi + 1] == '*';
          std::size_t next = pi + (dbl ? 2 : 1);
          for (std::size_t k = si; k <= s.size(); ++k) {
            if (run(next, k)) return true;
            if (k == s.size()) break;
            char c = s[k];
            if (hard.find(c) != std::string::npos) break;
            if (!dbl && stops.find(c) != std::string::npos) break;
          }
          return false;
        }
        if (si >= s.size() || pat[pi] != s[si]) return false;
        ++pi;
        ++si;
      }
      return si == s.size();
    }
  };
  return Matcher{pat, s, stops, hard}.run(0, 0);
}

bool authorityIsPlain(const std::string& a) {
  if (a.empty()) return false;
  for (char c : a)
    if (c == '@' || c == '%' || c == '\\' || c == ' ') return false;
  return true;
}

bool matches(const std::string& pattern, const UrlParts& u) {
  auto p = split(pattern);
  if (!p || p->scheme != u.scheme) return false;
  // Host names compare without regard to letter case; `*` never leaves a
  // label, `**` never leaves the host and port.
  if (!glob(toLower(p->authority), toLower(u.authority), ".:@", "@/")) return false;
  // A pattern that ends in `**` right after the host ("nortavale://**") takes
  // any path as well.
  bool anyRest =
      p->rest.empty() && p->authority.size() >= 2 && p->authority.compare(p->authority.size() - 2, 2, "**") == 0;
  if (anyRest || glob(p->rest, u.rest, "./", "")) return true;
  auto hash = u.rest.find('#');
  return hash != std::string::npos && glob(p->rest, u.rest.substr(0, hash), "./", "");
}

} // namespace

bool redirectAllowed(const std::string& url, const std::string& siteUrl, const std::vector<std::string>& allowList) {
  if (url.empty() || url.size() > 2048) return false;
  for (char c : url)
    if ((unsigned char)c < 0x20 || c == 0x7f || c == '\\') return false;
  auto u = split(url);
  if (!u || !authorityIsPlain(u->authority)) return false;
  if (auto site = split(siteUrl)) {
    if (site->scheme == u->scheme && toLower(site->authority) == toLower(u->authority)) {
      // Below the site's own path (the site address itself, or deeper).
      std::string base = site->rest;
      while (!base.empty() && base.back() == '/') base.pop_back();
      if (base.empty() || u->rest == base || startsWith(u->rest, base + "/") || startsWith(u->rest, base + "?") ||
          startsWith(u->rest, base + "#"))
        return true;
    }
  }
  for (auto& p : allowList)
    if (matches(p, *u)) return true;
  return false;
}

} // namespace nv::server
