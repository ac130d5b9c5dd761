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
  std::string databaseUrl;      // privileged: auth tables, storage internals, change feed
  std::string authenticatorUrl; // role "authenticator": every request under the caller's role
  std::string jwtSecret;
  std::string anonKey;
  std::string serviceRoleKey;
  std::string siteUrl = "http://127.0.0.1:3000";
  std::string externalUrl; // base address clients use, e.g. http://127.0.0.1:54321
  std::vector<std::string> redirectAllowList;
  bool mailerAutoconfirm = false;
  // Development and test instances only: an auto-confirmed sign-up counts as
  // a proven address (invitations can be accepted without a mail round trip).
  bool mailerAutoconfirmProvesEmail = false;
  std::string smtpHost;
  int smtpPort = 0;
  std::string smtpUser;
  std::string smtpPass;
  std::string smtpTls = "implicit"; // implicit | starttls | none
  std::string smtpCaFile;
  std::string smtpSender = "noreply@nortavale.local";
  std::string smtpSenderName = "NortaVale";
  std::string storageDir;
  long jwtExpiry = 3600;
  long otpExpiry = 3600;
  long emailRateSeconds = 60;
  long refreshReuseSeconds = 10; // a rotated token still works this long (lost answers, parallel tabs)
  // Object uploads: the receipts bucket's 10 MiB and room for multipart framing.
  std::size_t maxBodyBytes = 10u * 1024u * 1024u + 64u * 1024u;
  std::size_t maxJsonBodyBytes = 1024u * 1024u;
  // Per request transaction (SET LOCAL): a runaway statement is cancelled.
  long statementTimeoutMs = 8000;
  // Rows in one answer (main table and each to-many embedding) and its size.
  long maxRows = 1000;
  std::size_t maxResponseBytes = 16u * 1024u * 1024u;
  // Connections: how many at once, how long an idle keep-alive one stays.
  int maxConnections = 512;
  // Of those, from one client address (IPv6: one /64 network); 0 or less: no such cap.
  int maxConnectionsPerAddress = 64;
  long idleTimeoutSeconds = 30;
  std::size_t maxHeaderBytes = 64u * 1024u;
  // Realtime: channels one socket may join, bytes queued for a slow reader.
  int realtimeMaxChannels = 100;
  // Channels one user may hold over all their sockets; 0 or less: no such cap.
  int realtimeMaxChannelsPerUser = 200;
  std::size_t realtimeMaxQueuedBytes = 4u * 1024u * 1024u;
  // Signed storage addresses live at most this long.
  long signedUrlMaxSeconds = 7L * 24 * 3600;
  // Wrong passwords within the window, per address and per client address.
  long signInWindowSeconds = 300;
  int signInFailuresPerEmail = 10;
  int signInFailuresPerPeer = 100;
  // Requests that mail or create an account (sign-up, one-time code,
  // recovery), per client address within the window; 0 or less: no such cap.
  long mailSignUpWindowSeconds = 3600;
  int mailSignUpsPerPeer = 30;
  int workers = 8;
  // Requests of one client address running or waiting in the worker pool at
  // once; 0 or less: no such cap. Defaults to half the workers.
  int maxRequestsPerAddress = 4;
  std::string logFile;

  static Config load(const std::string& file);
  // Throws std::runtime_error naming the first missing required key.
  void validate() const;
};

std::map<std::string, std::string> readKeyValueFile(const std::string& path);

} // namespace nv::server
