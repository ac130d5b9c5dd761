/*
 * Builds the server settings from an optional KEY=VALUE file and the environment, where a
 * non-empty environment variable beats the file and the file beats the built-in default.
 * readKeyValueFile parses the file into a map, load looks each key up through one helper and
 * converts numbers with std::stoi, std::stol or std::stoul, which throw on text that is not a
 * number. validate is a separate step to run after load; it refuses missing required keys and a
 * short JWT secret.
 */
#include "config.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace nv::server {

// Strips spaces, tabs and line ends from both ends; an all-blank string becomes empty.
static std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// An unreadable file throws, while malformed lines are skipped silently; a key given twice keeps
// its last value.
std::map<std::string, std::string> readKeyValueFile(const std::string& path) {
  std::map<std::string, std::string> out;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read configuration file " + path);
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    // "export KEY=value" is accepted, so a shell environment file can be read as it is.
    if (line.rfind("export ", 0) == 0) line = trim(line.substr(7));
    // Splits at the first "=", so a value may itself contain "=", as in "A=b=c" giving A -> "b=c".
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(line.substr(0, eq));
    std::string value = trim(line.substr(eq + 1));
    // Strips one pair of matching outer quotes: "\"abc\"" becomes abc, while "\"abc'" and a lone
    // quote stay as written.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    out[key] = value;
  }
  return out;
}

// Comma-separated items, trimmed, with empty ones dropped: " a, ,b," gives ["a","b"].
static std::vector<std::string> splitList(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string item;
  while (std::getline(ss, item, ',')) {
    item = trim(item);
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// Any other text, including "Yes" or "ON", reads as false.
static bool truthy(const std::string& v) {
  return v == "true" || v == "1" || v == "yes" || v == "on" || v == "TRUE" || v == "True";
}

Config Config::load(const std::string& file) {
  std::map<std::string, std::string> kv;
  if (!file.empty()) kv = readKeyValueFile(file);
  // An environment variable set to the empty string is treated as unset, so it does not blank a
  // value from the file.
  auto get = [&](const char* key, const std::string& def = {}) -> std::string {
    if (const char* e = std::getenv(key); e && *e) return e;
    auto it = kv.find(key);
    return it == kv.end() ? def : it->second;
  };
  Config c;
  c.host = get("NV_SERVER_HOST", c.host);
  c.port = std::stoi(get("NV_SERVER_PORT", std::to_string(c.port)));
  c.databaseUrl = get("DATABASE_URL");
  c.authenticatorUrl = get("DB_AUTHENTICATOR_URL");
  c.jwtSecret = get("JWT_SECRET");
  c.anonKey = get("ANON_KEY");
  c.serviceRoleKey = get("SERVICE_ROLE_KEY");
  c.siteUrl = get("SITE_URL", c.siteUrl);
  // The default is built from host and port after both are read, so it follows their overrides.
  c.externalUrl = get("API_EXTERNAL_URL", "http://" + c.host + ":" + std::to_string(c.port));
  // With no allow-list configured, only addresses matching the app's own scheme pattern are
  // allowed.
  c.redirectAllowList = splitList(get("URI_ALLOW_LIST", "nortavale://**"));
  c.mailerAutoconfirm = truthy(get("MAILER_AUTOCONFIRM", "false"));
  c.mailerAutoconfirmProvesEmail = truthy(get("MAILER_AUTOCONFIRM_PROVES_EMAIL", "false"));
  c.smtpHost = get("SMTP_HOST");
  c.smtpPort = std::stoi(get("SMTP_PORT", "0"));
  c.smtpUser = get("SMTP_USER");
  c.smtpPass = get("SMTP_PASS");
  c.smtpTls = get("SMTP_TLS", c.smtpTls);
  c.smtpCaFile = get("SMTP_CA_FILE");
  c.smtpSender = get("SMTP_ADMIN_EMAIL", c.smtpSender);
  c.smtpSenderName = get("SMTP_SENDER_NAME", c.smtpSenderName);
  c.storageDir = get("STORAGE_DIR");
  c.jwtExpiry = std::stol(get("JWT_EXPIRY", std::to_string(c.jwtExpiry)));
  c.otpExpiry = std::stol(get("OTP_EXPIRY", std::to_string(c.otpExpiry)));
  c.emailRateSeconds = std::stol(get("RATE_LIMIT_EMAIL_SECONDS", std::to_string(c.emailRateSeconds)));
  c.refreshReuseSeconds = std::stol(get("REFRESH_TOKEN_REUSE_INTERVAL", std::to_string(c.refreshReuseSeconds)));
  c.maxBodyBytes = std::stoul(get("MAX_BODY_BYTES", std::to_string(c.maxBodyBytes)));
  c.maxJsonBodyBytes = std::stoul(get("MAX_JSON_BODY_BYTES", std::to_string(c.maxJsonBodyBytes)));
  c.statementTimeoutMs = std::stol(get("STATEMENT_TIMEOUT_MS", std::to_string(c.statementTimeoutMs)));
  c.maxRows = std::stol(get("MAX_ROWS", std::to_string(c.maxRows)));
  c.maxResponseBytes = std::stoul(get("MAX_RESPONSE_BYTES", std::to_string(c.maxResponseBytes)));
  c.maxConnections = std::stoi(get("MAX_CONNECTIONS", std::to_string(c.maxConnections)));
  c.maxConnectionsPerAddress =
      std::stoi(get("MAX_CONNECTIONS_PER_ADDRESS", std::to_string(c.maxConnectionsPerAddress)));
  c.idleTimeoutSeconds = std::stol(get("IDLE_TIMEOUT_SECONDS", std::to_string(c.idleTimeoutSeconds)));
  c.maxHeaderBytes = std::stoul(get("MAX_HEADER_BYTES", std::to_string(c.maxHeaderBytes)));
  c.realtimeMaxChannels = std::stoi(get("REALTIME_MAX_CHANNELS", std::to_string(c.realtimeMaxChannels)));
  c.realtimeMaxChannelsPerUser =
      std::stoi(get("REALTIME_MAX_CHANNELS_PER_USER", std::to_string(c.realtimeMaxChannelsPerUser)));
  c.realtimeMaxQueuedBytes = std::stoul(get("REALTIME_MAX_QUEUED_BYTES", std::to_string(c.realtimeMaxQueuedBytes)));
  c.signedUrlMaxSeconds = std::stol(get("SIGNED_URL_MAX_SECONDS", std::to_string(c.signedUrlMaxSeconds)));
  c.signInWindowSeconds = std::stol(get("RATE_LIMIT_SIGN_IN_WINDOW", std::to_string(c.signInWindowSeconds)));
  c.signInFailuresPerEmail = std::stoi(get("RATE_LIMIT_SIGN_IN_PER_EMAIL", std::to_string(c.signInFailuresPerEmail)));
  c.signInFailuresPerPeer = std::stoi(get("RATE_LIMIT_SIGN_IN_PER_IP", std::to_string(c.signInFailuresPerPeer)));
  c.mailSignUpWindowSeconds =
      std::stol(get("RATE_LIMIT_MAIL_SIGN_UP_WINDOW", std::to_string(c.mailSignUpWindowSeconds)));
  c.mailSignUpsPerPeer = std::stoi(get("RATE_LIMIT_MAIL_SIGN_UP_PER_IP", std::to_string(c.mailSignUpsPerPeer)));
  c.workers = std::stoi(get("NV_SERVER_WORKERS", std::to_string(c.workers)));
  c.maxRequestsPerAddress =
      std::stoi(get("MAX_REQUESTS_PER_ADDRESS", std::to_string(std::max(1, std::max(2, c.workers) / 2))));
  c.logFile = get("NV_SERVER_LOG");
  while (!c.externalUrl.empty() && c.externalUrl.back() == '/') c.externalUrl.pop_back();
  return c;
}

// Only six keys are required; smtp settings and the log file may stay empty.
void Config::validate() const {
  const std::pair<const char*, const std::string*> required[] = {
      {"DATABASE_URL", &databaseUrl}, {"DB_AUTHENTICATOR_URL", &authenticatorUrl}, {"JWT_SECRET", &jwtSecret},
      {"ANON_KEY", &anonKey},         {"SERVICE_ROLE_KEY", &serviceRoleKey},       {"STORAGE_DIR", &storageDir}};
  for (auto& [name, value] : required)
    if (value->empty()) throw std::runtime_error(std::string("missing configuration key ") + name);
  // The length is counted in bytes of the configured string.
  if (jwtSecret.size() < 32) throw std::runtime_error("JWT_SECRET must be at least 32 characters");
}

} // namespace nv::server
