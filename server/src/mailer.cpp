/*
 * Builds a two-part MIME message, plain text and HTML, each body base64-encoded, and sends it to a
 * single recipient over SMTP with libcurl. The whole message is assembled in memory first; libcurl
 * then pulls it through readCallback from a Source, which must stay alive until curl_easy_perform
 * returns. Server, sender, TLS mode and credentials come from config(), and any failure, including
 * missing SMTP settings, is thrown as std::runtime_error.
 */
#include "mailer.h"

#include <curl/curl.h>

#include <cstring>
#include <stdexcept>

#include "context.h"
#include "crypto.h"

namespace nv::server {

namespace {
struct Source {
  std::string data;
  std::size_t pos = 0;
};

// Copies as much as fits in libcurl's buffer from the current position; returning 0 once
// everything is sent ends the upload.
std::size_t readCallback(char* buf, std::size_t size, std::size_t n, void* user) {
  auto* src = static_cast<Source*>(user);
  std::size_t len = std::min(size * n, src->data.size() - src->pos);
  std::memcpy(buf, src->data.data() + src->pos, len);
  src->pos += len;
  return len;
}

// Header values must not carry line breaks (header injection).
std::string headerSafe(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

// RFC 2047 encoded word, so non-ASCII sender names and subjects survive in header fields.
std::string encodedWord(const std::string& s) { return "=?UTF-8?B?" + base64Encode(s) + "?="; }

std::string wrap76(const std::string& b64) {
  std::string out;
  // MIME limits base64 lines to 76 characters: a 100-character encoding becomes a 76-character
  // line and a 24-character line, each ending in CRLF.
  for (std::size_t i = 0; i < b64.size(); i += 76) out += b64.substr(i, 76) + "\r\n";
  return out;
}
} // namespace

void sendMail(const Mail& mail) {
  const Config& c = config();
  // A missing host or a port of 0 fails before any connection is tried.
  if (c.smtpHost.empty() || c.smtpPort == 0) throw std::runtime_error("SMTP is not configured");
  // A random boundary keeps it from colliding with text in the encoded bodies.
  std::string boundary = "nv-" + randomToken(12);
  Source src;
  src.data = "From: " + encodedWord(c.smtpSenderName) + " <" + headerSafe(c.smtpSender) + ">\r\n" + "To: <" +
             headerSafe(mail.to) + ">\r\n" + "Subject: " + encodedWord(mail.subject) + "\r\n" + "Date: " + nowIso() +
             "\r\n" + "Message-ID: <" + newUuid() + "@nortavale.local>\r\n" + "MIME-Version: 1.0\r\n" +
             "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n" + "--" + boundary +
             "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             wrap76(base64Encode(mail.text)) + "--" + boundary +
             "\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             wrap76(base64Encode(mail.html)) + "--" + boundary + "--\r\n";

  CURL* curl = curl_easy_init();
  if (!curl) throw std::runtime_error("cannot start the SMTP client");
  // "implicit" means TLS from the first byte (smtps); any other value starts in plain text.
  std::string scheme = c.smtpTls == "implicit" ? "smtps://" : "smtp://";
  std::string url = scheme + c.smtpHost + ":" + std::to_string(c.smtpPort);
  std::string from = "<" + headerSafe(c.smtpSender) + ">";
  curl_slist* rcpt = curl_slist_append(nullptr, ("<" + headerSafe(mail.to) + ">").c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, readCallback);
  curl_easy_setopt(curl, CURLOPT_READDATA, &src);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  // Fifteen-second cap on the whole transfer; NOSIGNAL keeps libcurl from using signals for
  // time-outs, which matters in threaded processes.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 15L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // With "starttls" the connection must upgrade to TLS or the send fails; other settings do not
  // require TLS.
  if (c.smtpTls == "starttls") curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
  if (!c.smtpCaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, c.smtpCaFile.c_str());
  if (!c.smtpUser.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, c.smtpUser.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, c.smtpPass.c_str());
  }
  CURLcode rc = curl_easy_perform(curl);
  // The recipient list and handle are freed before the error check, so a throw does not leak them.
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) throw std::runtime_error(std::string("Error sending email: ") + curl_easy_strerror(rc));
}

} // namespace nv::server
