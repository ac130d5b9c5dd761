#pragma once
#include <map>
#include <string>
#include <vector>

namespace nv::server {

// Settings come from a KEY=VALUE file (--config) and the environment; the
// environment wins. Nothing secret has a built-in default.
struct Config {
  std::string host = "127.0.0.1";
  int port = 54321;
  std::string databaseUrl;       // privileged: auth tables, storage internals, change feed
  std::string authenticatorUrl;  // role "authenticator": every request under the caller's role
  std::string jwtSecret;
  std::string anonKey;
  std::string serviceRoleKey;
  std::string siteUrl = "http://127.0.0.1:3000";
  std::string externalUrl;  // base address clients use, e.g. http://127.0.0.1:54321
  std::vector<std::string> redirectAllowList;
  bool mailerAutoconfirm = true;
  std::string smtpHost;
  int smtpPort = 0;
  std::string smtpUser;
  std::string smtpPass;
  std::string smtpTls = "implicit";  // implicit | starttls | none
  std::string smtpCaFile;
  std::string smtpSender = "noreply@nortavale.local";
  std::string smtpSenderName = "NortaVale";
  std::string storageDir;
  long jwtExpiry = 3600;
  long otpExpiry = 3600;
  long emailRateSeconds = 60;
  long refreshReuseSeconds = 10;  // a rotated token still works this long (lost answers, parallel tabs)
  std::size_t maxBodyBytes = 50u * 1024u * 1024u;
  std::size_t maxJsonBodyBytes = 1024u * 1024u;
  int workers = 8;
  std::string logFile;

  static Config load(const std::string& file);
  // Throws std::runtime_error naming the first missing required key.
  void validate() const;
};

std::map<std::string, std::string> readKeyValueFile(const std::string& path);

}  // namespace nv::server
