#pragma once
#include <string>

namespace nv::server {

struct Mail {
  std::string to;
  std::string subject;
  std::string text;
  std::string html;
};

// Sends over SMTP (implicit TLS, STARTTLS or plain, with AUTH when a user is
// configured). Throws std::runtime_error with the SMTP client's message.
void sendMail(const Mail& mail);

} // namespace nv::server
